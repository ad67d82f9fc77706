// Renaming and deleting cached files, and cleaning the cache.
#include "dropsui/client/VeskSaveToDiskController.h"

#include "drops/ConfinedPath.h"
#include "dropsui/client/VerifiedEtagStore.h"
#include "foundation/URLs.h"
#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <QTimeZone>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace {
// removeFileFromDisk deletes only below one of these, so adding a folder here opens its contents
// to deletion.
QStringList managedFolders()
{
    return {VeskPath::draggingCacheDirectory(), VeskPath::failedUploadsDirectory(),
            VeskPath::tempRecordingDirectory()};
}

// Deletes a file, a link or (recursively, links removed and never followed) a
// folder.
bool removeEntry(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder needs the second test; it then goes to
    // QFile::remove, which deletes the link and leaves its target. `reason` must not be null: it
    // is written without a check.
    if (info.isDir() && !info.isSymLink()) {
        if (QDir(path).removeRecursively())
            return true;
        *reason = QStringLiteral("cannot remove the folder");
        return false;
    }
    QFile file(path);
    if (file.remove())
        return true;
    *reason = file.errorString();
    return false;
}

// The modification time of the entry itself (a link is not followed).
std::optional<QDateTime> modificationTime(const QString& path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // Whole milliseconds: 12 s and 345678901 ns become 12345 ms. The cast comes before the
    // multiplication, so that it is done in 64 bits.
    return QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

bool isWellFormedIdentifier(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // The first character must be a letter or digit, and neither pattern allows a dot or slash, so
    // an accepted text names one entry directly below the folder it is joined to and never "..".
    static const QRegularExpression slug(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$"));
    return uuid.match(text).hasMatch() || slug.match(text).hasMatch();
}
} // namespace

void VeskSaveToDiskController::renameDrop(const VSKDropRef& drop, const QString& oldName)
{
    const QUrl cacheURL = drop ? drop->prepareCacheURL() : QUrl();
    if (cacheURL.isEmpty())
        return;
    const QString newPath = cacheURL.toLocalFile();
    const QString folder = QFileInfo(newPath).path();
    // The old name takes the same steps as in saveDrop, the m3u8 replacement included, so it leads
    // to the name the file was saved under.
    QString oldFileName = VSKDrop::safePathComponent(oldName);
    if (URLs::pathExtension(oldFileName) == QStringLiteral("m3u8"))
        oldFileName = VSKDrop::replaceExtensionWithMP4(oldFileName);
    if (oldFileName.isEmpty()) {
        Log::warning(
            QStringLiteral("[VeskUploadController] Old file not found at %1").arg(folder + u'/' + oldName));
        return;
    }
    const QString oldPath = folder + u'/' + oldFileName;
    // Needed before the removal below: with equal paths, clearing the destination would delete the
    // very file to be renamed.
    if (oldPath == newPath)
        return;
    if (!QFileInfo::exists(oldPath)) {
        Log::warning(QStringLiteral("[VeskUploadController] Old file not found at %1").arg(oldPath));
        return;
    }
    if (!ConfinedPath::isEntryInside(oldPath, folder) || !ConfinedPath::isEntryInside(newPath, folder)) {
        Log::error(QStringLiteral("[VeskUploadController] Rename failed %1 -> %2: outside the cache")
                       .arg(oldPath, newPath));
        return;
    }
    // exists() is false for a link whose target is gone, hence the second test. The destination
    // must be cleared first because QFile::rename does not replace an existing file.
    if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink()) {
        QString reason;
        if (!removeEntry(newPath, &reason)) {
            Log::error(QStringLiteral("[VeskUploadController] Could not remove existing destination %1: %2")
                           .arg(newPath, reason));
            return;
        }
    }
    QFile file(oldPath);
    if (file.rename(newPath))
        Log::info(
            QStringLiteral("[VeskUploadController] Renamed %1 -> %2").arg(oldFileName, cacheURL.fileName()));
    else
        Log::error(QStringLiteral("[VeskUploadController] Rename failed %1 -> %2: %3")
                       .arg(oldPath, newPath, file.errorString()));
}

void VeskSaveToDiskController::removeFileFromDisk(const QUrl& url)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return;
    const QStringList managed = managedFolders();
    const auto home = std::find_if(managed.begin(), managed.end(), [&](const QString& folder) {
        return ConfinedPath::isEntryInside(path, folder);
    });
    if (home == managed.end()) {
        Log::error(QStringLiteral("Failed to delete: %1").arg(path));
        return;
    }
    const QFileInfo info(path);
    QString reason;
    // A missing entry is no error: the code goes on, so that a folder left empty earlier is still
    // removed. After a failed deletion, the entry that remains keeps the parent from counting as
    // empty.
    if ((info.exists() || info.isSymLink()) && !removeEntry(path, &reason))
        Log::error(QStringLiteral("Failed to delete: %1 error: %2").arg(path, reason));

    // Then the folder it leaves empty, never a managed folder itself.
    const QString parent = info.path();
    // Compared with all managed folders, not just `home`, so that one lying inside another is kept
    // too.
    for (const QString& folder : managed)
        if (ConfinedPath::isSame(parent, folder))
            return;
    if (!ConfinedPath::isInside(parent, *home))
        return;
    const QDir dir(parent);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // With only ".DS_Store" left, it is removed and the folder goes; with ".DS_Store" and "a.png"
    // the count is 2 and the folder stays. Should the removal fail, rmdir fails as well, because
    // it removes only empty folders.
    if (entries.size() == 1 && entries.first().contains(QStringLiteral(".DS_Store")))
        QFile::remove(dir.filePath(entries.first()));
    else if (!entries.isEmpty())
        return;
    QDir().rmdir(parent);
}

void VeskSaveToDiskController::removeTempRecordingFor(const VSKDropRef& drop)
{
    const QString uuid = drop ? drop->uuid() : QString();
    if (uuid.isEmpty())
        return;
    if (!isWellFormedIdentifier(uuid)) {
        Log::error(QStringLiteral("[Files] refused to delete a temporary recording named \"%1\"").arg(uuid));
        return;
    }
    const QString folder = VeskPath::tempRecordingDirectory();
    const QString path = folder + u'/' + uuid;
    const QFileInfo info(path);
    if ((!info.exists() && !info.isSymLink()) || !ConfinedPath::isEntryInside(path, folder))
        return;
    QString reason;
    removeEntry(path, &reason);
}

void VeskSaveToDiskController::clearDraggingCache()
{
    // Downloads are stopped first, so that waiting ones do not put files back into the emptied
    // folder.
    cancelCachingDrops();
    VeskPath::clearDraggingCacheDirectory();
}

void VeskSaveToDiskController::clearOlderDrops()
{
    // 864000 seconds are ten days of 86400. The cutoff is worked out when the background work
    // runs, not when it is queued.
    Dispatch::background(
        [this] { removeCacheEntriesOlderThan(QDateTime::currentDateTimeUtc().addSecs(-OlderDropsSeconds)); });
}

void VeskSaveToDiskController::removeCacheEntriesOlderThan(const QDateTime& cutoff)
{
    const QString cache = VeskPath::draggingCacheDirectory();
    // Folders with their own age, taken before deleting files inside changes it.
    QList<std::pair<QString, QDateTime>> folders;
    // Hidden and system entries are included, so broken links are seen too. Without the
    // FollowSymlinks flag the walk does not enter linked folders.
    QDirIterator entries(cache, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const auto changed = modificationTime(path);
        if (!changed)
            continue; // no attributes: left alone
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
            folders.append({path, *changed});
            continue;
        }
        // A file changed exactly at the cutoff stays; one a millisecond older goes. For a link its
        // own time counts, as modificationTime uses lstat.
        if (*changed >= cutoff || !ConfinedPath::isEntryInside(path, cache))
            continue;
        if (!QFile::remove(path))
            Log::error(QStringLiteral("Error: cannot delete %1").arg(path));
    }
    // Deepest first, so a folder emptied above can go too.
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    // A folder's path is longer than that of any folder holding it, so "/c/a/b" (6 characters)
    // comes before "/c/a" (4) and can leave it empty.
    for (const auto& [folder, changed] : folders) {
        if (changed >= cutoff ||
            !QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            continue;
        if (!QDir().rmdir(folder))
            Log::error(QStringLiteral("Error: cannot delete %1").arg(folder));
    }
    // The same cutoff goes to the store that VeskFileMD5 reads remembered ETags from.
    VerifiedEtagStore::pruneSideFiles(cutoff);
}
