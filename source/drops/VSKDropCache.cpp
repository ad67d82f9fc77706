// The part of the drop record that knows where the drop's local file lives,
// whether it is there and intact, and that asks for a download when it is not.
#include "drops/VSKDrop.h"

#include "drops/ConfinedPath.h"
#include "drops/DropCacheServices.h"
#include "drops/MediaDuration.h"
#include "foundation/URLs.h"
#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {
// Works out where a drop's file belongs on disk, checks that it is there and matches the etag, and
// requests a download when it does not. prepareCacheURL supplies the path that the validity check,
// the tidying and the duration reading build on, and it may create the drop's folder as it does
// so. downloadToCache queues the validation, which tidies the folder, compares checksums, then
// either announces the cached file or hands the record to the download service. Moves and
// deletions pass a ConfinedPath check first, and the kept values are read and written under
// m_lock.
const QString MissingName = QStringLiteral("dropNameMising");

// downloadToCache and waitForCacheValidations both get their queue here; they must keep sharing
// it, or the wait would not cover the queued validations.
SerialQueue& validationQueue()
{
    return DropCacheServices::validationQueue();
}

// An etag may arrive wrapped in double quotes, while the checksum is compared bare: "abc123" with
// its quotes becomes abc123. Both callers of checksumMatches strip it first.
QString strippedEtag(const QString& etag)
{
    QString stripped = etag;
    return stripped.remove(u'"');
}

// Anything that prevents a comparison counts as a mismatch: an empty etag, no service, or no
// checksum for the file. A drop without an etag therefore never has a valid cache.
bool checksumMatches(const QString& path, const QString& etag)
{
    if (etag.isEmpty())
        return false;
    const auto services = DropCacheServices::shared();
    if (!services) {
        Log::error(QStringLiteral("[Files] no checksum service, cannot validate %1").arg(path));
        return false;
    }
    const auto checksum = services->fileMD5(QUrl::fromLocalFile(path), etag);
    return checksum && *checksum == etag;
}

// Moves `from` (inside `fromFolder`) to `to` (inside `toFolder`), both
// checked on canonical paths.
bool moveInside(const QString& from, const QString& fromFolder, const QString& to, const QString& toFolder,
                QString* error)
{
    if (!ConfinedPath::isEntryInside(from, fromFolder) || !ConfinedPath::isEntryInside(to, toFolder)) {
        *error = QStringLiteral("refused to move %1 to %2: outside the cache").arg(from, to);
        return false;
    }
    // QFile::rename does not overwrite: if the target already exists, the move fails and both
    // files stay.
    QFile file(from);
    if (!file.rename(to)) {
        *error = file.errorString();
        return false;
    }
    return true;
}
} // namespace

// ---- Kept values

QUrl VSKDrop::localURL() const
{
    QMutexLocker locker(&m_lock);
    return m_localURL;
}

void VSKDrop::setLocalURL(const QUrl& value)
{
    {
        // The inner scope releases the lock before the duration is refreshed, because that step
        // goes through the record's own accessors and reads the disk; other threads should not
        // wait on it.
        QMutexLocker locker(&m_lock);
        m_localURL = value;
    }
    updateVideoDuration();
}

bool VSKDrop::isDownloading() const
{
    QMutexLocker locker(&m_lock);
    return m_downloading;
}

void VSKDrop::setDownloading(bool value)
{
    QMutexLocker locker(&m_lock);
    m_downloading = value;
}

bool VSKDrop::shouldShowNotificationWhenCacheFinish() const
{
    QMutexLocker locker(&m_lock);
    return m_shouldShowNotificationWhenCacheFinish;
}

void VSKDrop::setShouldShowNotificationWhenCacheFinish(bool value)
{
    QMutexLocker locker(&m_lock);
    m_shouldShowNotificationWhenCacheFinish = value;
}

// ---- Where the file lives

QUrl VSKDrop::prepareCacheURL() const
{
    const QString folderId = this->folderId();
    if (folderId.isEmpty()) {
        Log::error(QStringLiteral("[Files] self.folderId: null"));
        return {};
    }
    const QString name = this->name();
    QString fileName = name.isEmpty() ? MissingName : safePathComponent(name);
    if (fileName.isEmpty()) {
        Log::error(QStringLiteral("[Files] refused cache file name: %1").arg(name));
        return {};
    }
    if (URLs::pathExtension(fileName) == QStringLiteral("m3u8"))
        fileName = replaceExtensionWithMP4(fileName);

    // The failed-upload flag selects the base folder, so changing it changes the path this method
    // returns for the same drop.
    const QString base =
        isFailedUpload() ? VeskPath::failedUploadsDirectory() : VeskPath::draggingCacheDirectory();
    const QString folder = base + u'/' + folderId;
    // Checked before mkpath, so that no folder is ever created outside the base.
    if (!ConfinedPath::isInside(folder, base)) {
        Log::error(QStringLiteral("[Files] refused cache folder outside %1: %2").arg(base, folder));
        return {};
    }
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        Log::error(QStringLiteral("[Files] create slug directory error: cannot create %1").arg(folder));
    return QUrl::fromLocalFile(folder + u'/' + fileName);
}

bool VSKDrop::isCached() const
{
    const QUrl local = localURL();
    // A set localURL decides alone: if its file is gone the answer is false, without trying the
    // cache path. Only presence is tested here, not the checksum.
    const QUrl file = local.isEmpty() ? prepareCacheURL() : local;
    return !file.isEmpty() && QFileInfo(file.toLocalFile()).isFile();
}

// ---- Whether it is intact

bool VSKDrop::isValidCache() const
{
    // Must come before prepareCacheURL: tidying may move the right file into place, and it decides
    // between moving and deleting an earlier copy by whether the drop's folder exists, which
    // prepareCacheURL would create.
    cleanFolderFile();
    const QUrl file = prepareCacheURL();
    if (file.isEmpty() || !QFileInfo::exists(file.toLocalFile()))
        return false;
    const QString etag = strippedEtag(this->etag());
    if (checksumMatches(file.toLocalFile(), etag))
        return true;
    Log::info(QStringLiteral("MD5 doesn't match: %1").arg(name()));
    return false;
}

// Runs in two stages: first a file lying directly in the dragging cache is deleted or moved into
// the drop's folder, then, if the cache file is still missing, the folder is searched for a file
// with the right checksum. Failures are logged, not returned; isValidCache finds out by testing
// the cache file afterwards.
void VSKDrop::cleanFolderFile() const
{
    const QString cache = VeskPath::draggingCacheDirectory();
    const QString folderId = this->folderId();
    const QString name = safePathComponent(this->name());
    if (folderId.isEmpty())
        return;
    const QString folder = cache + u'/' + folderId;
    if (!ConfinedPath::isInside(folder, cache)) {
        Log::error(QStringLiteral("[Files] create slug directory: refused folder outside the cache: %1")
                       .arg(folder));
        return;
    }

    if (!name.isEmpty()) {
        const QString earlier = cache + u'/' + name;
        const bool earlierIsFile = QFileInfo(earlier).isFile();
        if (earlierIsFile && QFileInfo(folder).isDir()) {
            // The drop's folder already holds its file: the earlier copy goes.
            if (!ConfinedPath::isEntryInside(earlier, cache) || !QFile::remove(earlier))
                Log::error(QStringLiteral("[Files] create slug directory: cannot delete %1").arg(earlier));
        }
        // The disk is asked again because the block above may have deleted the file. If so,
        // control falls through to the checksum search.
        if (QFileInfo(earlier).isFile()) {
            const QString target = folder + u'/' + name;
            // Renaming does not create directories, so the drop's folder has to exist before the
            // move.
            if (!QFileInfo::exists(target) && !QDir().mkpath(folder))
                Log::error(QStringLiteral("[Files] create slug directory: cannot create %1").arg(folder));
            QString error;
            if (!moveInside(earlier, cache, target, cache, &error))
                Log::error(QStringLiteral("[Files] create slug directory: %1").arg(error));
            return;
        }
    }

    // Asked for only now, since this call can create the folder whose existence was tested above.
    const QUrl cacheURL = prepareCacheURL();
    if (cacheURL.isEmpty() || QFileInfo::exists(cacheURL.toLocalFile()))
        return;

    // The file may lie under an earlier name (the drop was renamed): adopt the
    // one whose checksum is the drop's.
    const QString etag = strippedEtag(this->etag());
    if (etag.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QDir dir(folder);
    // Sorted by name, so that with several matching files the choice is the same on each run.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // isFile follows symbolic links, so links need their own test to keep them from being
        // adopted as the drop's file.
        if (!entry.isFile() || entry.isSymLink())
            continue;
        if (!checksumMatches(entry.filePath(), etag))
            continue;
        const QString target = cacheURL.toLocalFile();
        const QString base = isFailedUpload() ? VeskPath::failedUploadsDirectory() : cache;
        QString error;
        if (!moveInside(entry.filePath(), cache, target, base, &error))
            Log::error(QStringLiteral("[Files] move file into directory error: %1").arg(error));
        // Ends the search at the first match, even when its move failed.
        return;
    }
}

// ---- Download request

void VSKDrop::downloadToCache()
{
    const QUrl download = downloadURL();
    if (directURL().isEmpty() || download.isEmpty() ||
        URLs::pathExtension(download.path()) == QStringLiteral("m3u8"))
        return;
    // Keeps the record alive until the queued work has run. The record must already be owned by a
    // VSKDropRef, as those from create() are; otherwise shared_from_this throws.
    const VSKDropRef drop = shared_from_this();
    validationQueue().async([drop] {
        if (drop->isValidCache()) {
            // The link and the downloading flag are set before the notification is posted, so
            // observers find the record already up to date.
            drop->setLocalURL(drop->prepareCacheURL());
            drop->setDownloading(false);
            NotificationCenter::defaultCenter().postOnMainThread(
                DropCacheServices::VeskCachingFinishedNotification, QVariant::fromValue(drop));
            return;
        }
        // Tested after the validation, so a drop that is uploading or failed can still have a
        // valid cache file announced; it just never starts a download.
        if (drop->isFailedUpload() || drop->uploading())
            return;
        const auto services = DropCacheServices::shared();
        if (!services) {
            Log::error(QStringLiteral("[Cache] no download service for %1").arg(drop->name()));
            return;
        }
        services->saveDropToCache(drop);
    });
}

bool VSKDrop::waitForCacheValidations(int timeoutMs)
{
    return validationQueue().waitForDone(timeoutMs);
}

// ---- Removal and video duration

bool VSKDrop::removeFromCache(const QUrl& file)
{
    const QString path = file.toLocalFile();
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the second test lets such a link
    // still be deleted. A link that is not a local file gives an empty path and counts as already
    // gone.
    if (!info.exists() && !info.isSymLink())
        return true;
    const bool inside = ConfinedPath::isEntryInside(path, VeskPath::draggingCacheDirectory()) ||
                        ConfinedPath::isEntryInside(path, VeskPath::failedUploadsDirectory());
    if (!inside) {
        Log::error(QStringLiteral("[removeFromCache] error: refused, outside the cache: %1").arg(path));
        return false;
    }
    QFile target(path);
    if (!target.remove()) {
        Log::error(QStringLiteral("[removeFromCache] error: %1").arg(target.errorString()));
        return false;
    }
    // Locked only after the disk work. Clearing the link makes isCached fall back to the path from
    // prepareCacheURL.
    QMutexLocker locker(&m_lock);
    m_localURL = QUrl();
    return true;
}

void VSKDrop::updateVideoDuration()
{
    if (!isVideo())
        return;
    const QUrl file = prepareCacheURL();
    if (file.isEmpty() || !QFileInfo(file.toLocalFile()).isFile())
        return;
    if (const auto seconds = MediaDuration::secondsOfFile(file.toLocalFile()))
        setVideoDuration(float(std::trunc(*seconds)));
}
