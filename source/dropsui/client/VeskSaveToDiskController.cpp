/*
 * Brings drop files to the local disk, either into the dragging cache or into a folder the caller
 * names. saveDropToCache marks the drop, announces the start and queues cacheDrop; cacheDrop calls
 * saveDrop, then sets or clears the drop's local URL before it posts the end. saveDrop does the
 * work for both destinations: it looks for a usable cached file, fixes the target path, checks
 * that path against the destination and only then copies or downloads to it. Failures travel back
 * as false with a text.
 */
#include "dropsui/client/VeskSaveToDiskController.h"

#include "drops/ConfinedPath.h"
#include "dropsui/client/DropFileDownload.h"
#include "dropsui/client/SaveToDiskCacheServices.h"
#include "dropsui/client/StreamedFileCopy.h"
#include "dropsui/client/VeskFileMD5.h"
#include "foundation/URLs.h"
#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VeskAccountController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {
// Drop records reach the cache through the installed services; linking this
// file is enough to connect them.
const bool servicesInstalled = [] {
    SaveToDiskCacheServices::installIfMissing();
    return true;
}();

void postOnMain(const QString& name, const VSKDropRef& drop)
{
    NotificationCenter::defaultCenter().postOnMainThread(name, QVariant::fromValue(drop));
}

// An address for the log: no query (it may carry a signature) and no user.
QString loggable(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

// Always returns false, so callers can set the reason and leave in one statement. A null `error`
// drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Edits a copy, so the drop keeps its ETag. The quotes must go because the checksum pattern of
// VeskFileMD5 refuses them.
QString strippedEtag(const VSKDrop& drop)
{
    QString etag = drop.etag();
    return etag.remove(u'"');
}
} // namespace

VeskSaveToDiskController& VeskSaveToDiskController::sharedController()
{
    static VeskSaveToDiskController controller;
    return controller;
}

VeskSaveToDiskController::VeskSaveToDiskController()
    : m_cacheQueue(QStringLiteral("VeskSaveToDiskController.cache"), 2),
      m_updateQueue(QStringLiteral("VeskSaveToDiskController.update"), 1)
{
    Q_UNUSED(servicesInstalled);
    SaveToDiskCacheServices::installIfMissing();
}

// ---- The local cache

void VeskSaveToDiskController::saveDropToCache(const VSKDropRef& drop)
{
    if (!drop)
        return;
    const QString operation = drop->downloadURL().toString(QUrl::FullyEncoded);
    drop->setDownloading(true);
    // This test decides only about the log line; addUnlessPresent is what keeps a second operation
    // for the same address out.
    if (!m_cacheQueue.contains(operation))
        Log::info(QStringLiteral("[Cache] No valid cache for %1, requesting download").arg(drop->name()));
    // "Started" goes out before the operation can post its end.
    postOnMain(VeskCachingStartedNotification, drop);
    m_cacheQueue.addUnlessPresent(operation, [this, drop] { cacheDrop(drop); });
}

void VeskSaveToDiskController::cacheDrop(const VSKDropRef& drop)
{
    QElapsedTimer started;
    started.start();
    Log::info(QStringLiteral("[Cache] Starting download of %1 from %2")
                  .arg(drop->name(), loggable(drop->downloadURL())));
    QString error;
    const bool saved =
        saveDrop(drop, QUrl::fromLocalFile(VeskPath::draggingCacheDirectory()), drop->name(), true, &error);
    // saveDrop clears this flag only on success, so it is cleared here for its failures too.
    drop->setDownloading(false);
    if (!saved) {
        Log::error(QStringLiteral("[Cache] Cannot download %1. Error: %2").arg(drop->name(), error));
        drop->setLocalURL(QUrl());
        postOnMain(VeskCachingFinishedWithErrorNotification, drop);
        return;
    }
    const QUrl cacheURL = drop->prepareCacheURL();
    drop->setLocalURL(cacheURL);
    const QFileInfo file(cacheURL.toLocalFile());
    Log::info(QStringLiteral("[Cache] Finished caching %1 (%2 bytes, %3s)")
                  .arg(drop->name())
                  .arg(file.exists() ? file.size() : 0)
                  .arg(double(started.elapsed()) / 1000.0, 0, 'f', 2));
    postOnMain(VeskCachingFinishedNotification, drop);
}

void VeskSaveToDiskController::cancelCachingDrops()
{
    // Waiting downloads go first: aborting a running one frees a place in the queue, which a
    // waiting one could otherwise take.
    m_cacheQueue.cancelWaiting();
    DropFileDownload::abortRunning();
}

bool VeskSaveToDiskController::waitForCaching(int timeoutMs)
{
    return m_cacheQueue.waitForDone(timeoutMs);
}

bool VeskSaveToDiskController::saveDrop(const VSKDropRef& drop, const QUrl& destination, const QString& name,
                                        bool forceOverwrite, QString* error)
{
    const QUrl download = drop ? drop->downloadURL() : QUrl();
    if (download.isEmpty() || download.toString().isEmpty())
        return fail(error, QStringLiteral("the drop has no download address"));
    if (!VeskAccountController::hasValidAccount())
        return fail(error, QStringLiteral("no signed-in account"));
    const QUrl cacheURL = drop->prepareCacheURL();
    if (cacheURL.isEmpty())
        return fail(error, QStringLiteral("the drop has no cache file"));
    const QString cachePath = cacheURL.toLocalFile();
    const QString cacheFolder = QFileInfo(cachePath).path();

    // freeName ends up as the opposite of forceOverwrite in each branch: an existing target is
    // either replaced or avoided by a number. fromCache chooses between copying the cached file
    // and downloading.
    bool freeName = false;
    bool fromCache = false;
    const bool cached = QFileInfo(cachePath).isFile();
    if (cached && !forceOverwrite) {
        fromCache = true;
        freeName = true;
    } else {
        if (!cached) {
            // The file may lie in the drop's folder under another name.
            const QString etag = strippedEtag(*drop);
            const QFileInfoList entries =
                QDir(cacheFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
            for (const QFileInfo& entry : entries) {
                // Without an ETag there is nothing to compare, so each entry is passed over.
                // QDir::Files also lists links to files, and a link must not become the cache
                // file.
                if (etag.isEmpty() || entry.fileName().contains(QStringLiteral(".DS_Store")) ||
                    entry.isSymLink())
                    continue;
                // A candidate that cannot be read gives no checksum and so does not match. The
                // search stops at the first match even when the rename is not made; the test after
                // the loop then finds no cache file and the drop is downloaded.
                if (VeskFileMD5::fileMD5(QUrl::fromLocalFile(entry.filePath()), etag) == etag) {
                    if (ConfinedPath::isEntryInside(entry.filePath(), cacheFolder))
                        QFile::rename(entry.filePath(), cachePath);
                    break;
                }
            }
            freeName = !forceOverwrite;
        }
        // Tested again because the search may just have put the file in place. A file that is
        // there but not valid is downloaded anew.
        fromCache = QFileInfo(cachePath).isFile() && drop->isValidCache();
    }

    // The file name: one component, never a path.
    QString fileName = name.isEmpty() ? cacheURL.fileName() : VSKDrop::safePathComponent(name);
    if (fileName.isEmpty())
        return fail(error, QStringLiteral("refused file name \"%1\"").arg(name));
    if (URLs::pathExtension(fileName) == QStringLiteral("m3u8"))
        fileName = VSKDrop::replaceExtensionWithMP4(fileName);

    const QString folder = destination.toLocalFile();
    const QString dragging = VeskPath::draggingCacheDirectory();
    // With the dragging cache D as destination, folder id "ab12" and name "a.png", the target is
    // D/ab12/a.png. For a destination outside D the inner path fails the test and the file goes
    // straight into the destination.
    const QString inDropFolder = folder + u'/' + drop->folderId() + u'/' + fileName;
    QString target = !drop->folderId().isEmpty() && ConfinedPath::isInside(inDropFolder, dragging)
                         ? inDropFolder
                         : folder + u'/' + fileName;
    const QString targetFolder = QFileInfo(target).path();
    // Only folders in the dragging cache are created here; a missing destination elsewhere is left
    // missing.
    if (!QFileInfo::exists(targetFolder) && ConfinedPath::isInsideOrEqual(targetFolder, dragging) &&
        !QDir().mkpath(targetFolder))
        return fail(error, QStringLiteral("cannot create %1").arg(targetFolder));
    if (freeName && QFileInfo::exists(target))
        target = prepareFileURL(fileName, QUrl::fromLocalFile(targetFolder)).toLocalFile();
    // This comes after the last change of the target, so a numbered name is checked too. Both the
    // entry and its folder must lie within the destination before a byte is written.
    if (!ConfinedPath::isEntryInside(target, folder) ||
        !ConfinedPath::isInsideOrEqual(targetFolder, folder)) {
        Log::error(QStringLiteral("[Cache] Cannot save file to URL: %1.").arg(target));
        return fail(error, QStringLiteral("refused %1: outside %2").arg(target, folder));
    }

    QString reason;
    if (fromCache) {
        // When the target is the cache file itself, as can happen in a call from cacheDrop, there
        // is nothing to copy and the call succeeds.
        if (!ConfinedPath::isSame(cachePath, target) && !StreamedFileCopy::copy(cachePath, target, &reason)) {
            Log::error(QStringLiteral("[Cache] Cannot save file to URL: %1.").arg(target));
            Log::error(QStringLiteral("[Cache] Error: %1").arg(reason));
            return fail(error, reason);
        }
    } else {
        Log::info(QStringLiteral("[Cache] Download: %1 from URL: %2").arg(drop->name(), loggable(download)));
        const DropFileDownload::Result result = DropFileDownload::toFile(download, target);
        if (!result.ok && result.writeFailed) {
            Log::error(QStringLiteral("[Cache] Cannot save file to URL: %1.").arg(target));
            Log::error(QStringLiteral("[Cache] Error: %1").arg(result.error));
            return fail(error, result.error);
        }
        if (!result.ok) {
            Log::error(
                QStringLiteral("[Cache] Cannot load file %1. Error: %2").arg(drop->name(), result.error));
            return fail(error, result.error);
        }
        Log::info(QStringLiteral("[Cache] Downloaded: %1 (%2 bytes)").arg(drop->name()).arg(result.bytes));
    }
    // Reached only on success; each failure above returns with the flag as it was.
    drop->setDownloading(false);
    drop->updateVideoDuration();
    return true;
}
