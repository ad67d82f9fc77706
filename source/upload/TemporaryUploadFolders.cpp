/*
 * Names the per-upload folders under the temporary "uploads" folder and clears out old ones. At
 * launch removeEndedInBackground() collects the uuids in use from the two upload controllers, then
 * a background task passes them to removeEnded(). That goes through the folders under the root and
 * deletes one only when it is not in use, not staged as failed and old enough by newestTime().
 */
#include "upload/TemporaryUploadFolders.h"

#include "drops/VSKDrop.h"
#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "upload/VeskFailedUploadController.h"
#include "upload/VeskUploadController.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The newest modification time of the folder and of what it holds; a file
// still being written keeps its folder young.
QDateTime newestTime(const QFileInfo& folder)
{
    QDateTime newest = folder.lastModified();
    // Direct entries count, hidden ones too, but not what lies deeper. Links are left out, so the
    // time of a link's target plays no part.
    const QFileInfoList entries = QDir(folder.filePath())
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                     QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.lastModified();
        if (modified > newest)
            newest = modified;
    }
    return newest;
}
} // namespace

QString TemporaryUploadFolders::root()
{
    // The temporary folder always ends in "/".
    return VeskPath::temporaryDirectory() + QStringLiteral("uploads");
}

QString TemporaryUploadFolders::folderForUpload(const QString& uuid)
{
    const QString name = VSKDrop::safePathComponent(uuid);
    return name.isEmpty() ? QString() : QDir(root()).filePath(name);
}

QSet<QString> TemporaryUploadFolders::uuidsInUse()
{
    QSet<QString> uuids;
    for (const VeskUploadRef& upload : VeskUploadController::sharedController().uploads())
        uuids.insert(upload->uuid());
    for (const VeskUploadRef& upload : VeskFailedUploadController::sharedController().failedUploadQueue())
        uuids.insert(upload->uuid());
    // An upload without a uuid would add an empty name, which stands for no folder.
    uuids.remove(QString());
    return uuids;
}

int TemporaryUploadFolders::removeEnded(const QString& root, const QString& failedUploadsFolder,
                                        const QSet<QString>& inUse, const QDateTime& now,
                                        qint64 maxAgeSeconds)
{
    // An empty or relative root would resolve against the working directory, and the recursive
    // removal below would then work there.
    if (root.isEmpty() || QDir::isRelativePath(root))
        return 0;
    // With the default of 86400 s, a folder whose newest entry is 23 hours old stays and one of 25
    // hours may go.
    const QDateTime cutoff = now.addSecs(-maxAgeSeconds);
    const QDir failed(failedUploadsFolder);
    int removed = 0;
    const QFileInfoList folders =
        QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        const QString uuid = folder.fileName();
        if (inUse.contains(uuid))
            continue;
        if (!failedUploadsFolder.isEmpty() && QFileInfo::exists(failed.filePath(uuid)))
            continue;
        if (newestTime(folder) >= cutoff)
            continue;
        if (QDir(folder.filePath()).removeRecursively())
            ++removed;
        else
            Log::warning(
                QStringLiteral("[upload] could not remove the old upload folder %1").arg(folder.filePath()));
    }
    return removed;
}

void TemporaryUploadFolders::removeEndedInBackground()
{
    // Taken before the background work, as uuidsInUse() belongs to the main thread. A folder made
    // after this copy is not in the set, but its fresh time keeps it from removal.
    const QSet<QString> inUse = uuidsInUse();
    Dispatch::background([inUse] {
        const QString folder = root();
        if (!QFileInfo(folder).isDir())
            return;
        const int removed = removeEnded(folder, VeskFailedUploadController::failedUploadsFolderPath(), inUse,
                                        QDateTime::currentDateTimeUtc());
        Log::info(
            QStringLiteral("[launch] %1 ended upload folder(s) removed from %2").arg(removed).arg(folder));
    });
}
