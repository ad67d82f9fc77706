#pragma once

#include "drops/DropCacheServices.h"
#include "drops/VSKDrop.h"
#include "dropsui/client/OperationQueue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

// The files the application keeps for drops on the local disk: the local
// cache of drop files (one folder per drop in the dragging cache, downloads
// two at a time, announced by the caching notifications), copies of uploaded
// files, the autosave copy, recovery copies of earlier versions, temporary
// upload data, renaming and deleting them, and cleaning the cache.
//
// Every path it creates, moves, replaces or deletes is checked on its
// canonical form to lie inside the folder it belongs to; names and ids from the
// service are reduced to one file name first. Files are copied and downloaded
// in pieces, never held whole in memory.
class VeskSaveToDiskController
{
public:
    static inline const QString& VeskCachingStartedNotification =
        DropCacheServices::VeskCachingStartedNotification;
    static inline const QString& VeskCachingFinishedNotification =
        DropCacheServices::VeskCachingFinishedNotification;
    static inline const QString& VeskCachingFinishedWithErrorNotification =
        DropCacheServices::VeskCachingFinishedWithErrorNotification;
    // Cache entries untouched for this long are deleted at launch.
    static constexpr qint64 OlderDropsSeconds = 864000;

    // Made on first use (which also connects the drop records' cache to it)
    // and kept until the process ends.
    static VeskSaveToDiskController& sharedController();

    VeskSaveToDiskController(const VeskSaveToDiskController&) = delete;
    VeskSaveToDiskController& operator=(const VeskSaveToDiskController&) = delete;

    // ---- Names
    // The name, or "<base>_<n>.<extension>" with the first n from 1 that is
    // free in the folder (a name without extension keeps a trailing ".").
    static QUrl prepareFileURL(const QString& name, const QUrl& folder);
    // "<base>_<n>.<extension>" with n one more than the highest number of the
    // folder's recovery copies of that base (1 when there are none).
    static QUrl prepareFileURLRecovery(const QString& name, const QUrl& folder);

    // ---- The local cache
    // From any thread: marks the drop as downloading, posts
    // "VeskCachingStartedNotification" and queues one download per download
    // address; the end posts "VeskCachingFinishedNotification" (localURL set)
    // or "VeskCachingFinishedWithErrorNotification" (localURL cleared).
    void saveDropToCache(const VSKDropRef& drop);
    // Drops the downloads not yet started.
    void cancelCachingDrops();
    // Brings the drop's file into the folder under the name: from the cache
    // when the cached file is valid, else downloaded. With `forceOverwrite` an
    // existing file is replaced, else a numbered name is taken. Blocks while
    // downloading: call it off the main thread. False (with the reason in
    // `error`) when no file was written, also when there is nothing to download
    // or no signed-in account.
    bool saveDrop(const VSKDropRef& drop, const QUrl& destination, const QString& name, bool forceOverwrite,
                  QString* error = nullptr);
    OperationQueue& cacheQueue() { return m_cacheQueue; }
    // The download of application updates, one at a time.
    OperationQueue& updateQueue() { return m_updateQueue; }

    // ---- Copies
    // Copies the file into the dragging cache (into the folder named by the
    // slug, when one is given) under the name or the file's own name; nothing
    // when that fails.
    std::optional<QUrl> saveFileToDiskWith(const QUrl& file, bool forceOverwrite, const QString& name,
                                           const QString& slug);
    // Writes the data to a temporary file of that name; nothing when the write
    // fails.
    std::optional<QUrl> saveUploadData(const QByteArray& data, const QString& name);
    // The autosave copy of an uploaded file (paid plans, when autosave is on
    // and a folder is set); a failure is shown as "Saving file failed".
    void saveFileToDisk(const QUrl& file, const QString& filename);
    // Asks for the autosave folder in a folder dialog on the window; a chosen
    // folder is stored (which turns autosave on) and the completion runs.
    void chooseSaveDestinationFolder(QWidget* window, std::function<void()> completion);
    // A numbered copy "<slug>_<n>.<extension>" in the recovery folder, unless
    // one of the slug's copies has the same MD5.
    std::optional<QUrl> saveRecoveryFileToDiskWith(const QUrl& file, const QString& slug);
    // The recovery copies whose names contain the name without extension.
    QList<QUrl> getRecoveryFilesFor(const QString& name) const;

    // ---- Renaming and deleting
    // Renames the cached file from the old name to the drop's name, replacing a
    // file of the new name.
    void renameDrop(const VSKDropRef& drop, const QString& oldName);
    // Deletes a file or folder strictly inside the dragging cache, the
    // failed-uploads folder or the temporary recording folder, then its folder
    // when that is left empty (or holds only ".DS_Store"); never a managed
    // folder itself.
    void removeFileFromDisk(const QUrl& url);
    // Deletes the drop's folder in the temporary recording folder; only for a
    // well-formed uuid or slug.
    void removeTempRecordingFor(const VSKDropRef& drop);
    // Cancels the waiting downloads and empties the dragging cache.
    void clearDraggingCache();
    // On a background thread: deletes cache files last changed more than ten
    // days ago, and the folders that leaves empty.
    void clearOlderDrops();
    // The same, now, for a given moment.
    void removeCacheEntriesOlderThan(const QDateTime& cutoff);

    // Test and shutdown aid: waits for the cache downloads queued so far.
    bool waitForCaching(int timeoutMs);

private:
    VeskSaveToDiskController();

    void cacheDrop(const VSKDropRef& drop);

    OperationQueue m_cacheQueue;
    OperationQueue m_updateQueue;
};
