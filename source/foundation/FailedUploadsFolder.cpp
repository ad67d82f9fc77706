/*
 * Finds or creates the failed-uploads folder and removes a deleted drop's entry from it. The
 * removal goes to the installed function when there is one, else to removeUuidFolder. That
 * function is shared by the whole process and guarded by g_lock, so it can be replaced while
 * another thread removes entries.
 */
#include "foundation/FailedUploadsFolder.h"

#include "foundation/VeskPath.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex g_lock;
FailedUploadsFolder::RemoveEntry g_removeEntry;

// The entry folder of a uuid, only when the uuid is one plain name and the
// folder (links resolved) lies directly inside the failed-uploads folder.
void removeUuidFolder(const QString& uuid)
{
    if (uuid.isEmpty() || uuid == QLatin1String(".") || uuid == QLatin1String("..") ||
        uuid.contains(QLatin1Char('/')) || uuid.contains(QChar(0)))
        return;
    // Resolved first, so that a link in the folder's own path does not make the comparison of the
    // entry's path fail.
    const QString folder = QFileInfo(FailedUploadsFolder::path()).canonicalFilePath();
    if (folder.isEmpty())
        return;
    const QFileInfo entry(QDir(folder).filePath(uuid));
    if (!entry.isDir() || entry.isSymLink() || entry.canonicalFilePath() != QDir(folder).filePath(uuid))
        return;
    if (!QDir(entry.filePath()).removeRecursively())
        Log::error(QStringLiteral("[fu] could not remove %1").arg(entry.filePath()));
}
} // namespace

QString FailedUploadsFolder::path()
{
    const QString path = VeskPath::failedUploadsDirectory();
    if (QFileInfo::exists(path))
        return path;
    if (!QDir().mkpath(path)) {
        Log::error(QStringLiteral("error creating failed uploads directory: %1").arg(path));
        return VeskPath::applicationSupportDirectory();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

void FailedUploadsFolder::removeEntry(const QString& uuid, const QString& name)
{
    RemoveEntry removeEntry;
    {
        // Copied under the lock and called after it is released: the mutex is not recursive, so a
        // removal that calls installRemoveEntry would otherwise deadlock.
        QMutexLocker locker(&g_lock);
        removeEntry = g_removeEntry;
    }
    if (removeEntry)
        removeEntry(uuid, name);
    else
        removeUuidFolder(uuid);
}

void FailedUploadsFolder::installRemoveEntry(RemoveEntry removeEntry)
{
    QMutexLocker locker(&g_lock);
    g_removeEntry = std::move(removeEntry);
}
