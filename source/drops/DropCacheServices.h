#pragma once

#include "drops/VSKDrop.h"

class SerialQueue;

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// What the drop record's local cache needs from the drops client above it:
// the checksum of a cached file and the download of a drop's file. The client
// installs the implementation when its save-to-disk controller is first used;
// without one no cache validates and no download starts (both are logged).
class DropCacheServices
{
public:
    // Posted on the main thread with the drop (VSKDropRef) as object.
    static inline const QString VeskCachingStartedNotification =
        QStringLiteral("VeskCachingStartedNotification");
    static inline const QString VeskCachingFinishedNotification =
        QStringLiteral("VeskCachingFinishedNotification");
    static inline const QString VeskCachingFinishedWithErrorNotification =
        QStringLiteral("VeskCachingFinishedWithErrorNotification");

    virtual ~DropCacheServices() = default;

    // The file's checksum in the form of the etag (quotes already removed), or
    // nothing when the file cannot be read or the etag is unusable.
    virtual std::optional<QString> fileMD5(const QUrl& file, const QString& etag) const = 0;
    // Queues a download of the drop's file into its cache file.
    virtual void saveDropToCache(const VSKDropRef& drop) const = 0;
    // Copies a file whole (the caller's thread; it may be large): false, with
    // the reason, when it could not.
    virtual bool copyFile(const QString& from, const QString& to, QString* error) const = 0;
    // Records that the file, as it is now, has the etag as its checksum: it
    // holds what this machine uploaded, so it needs no reading to prove it.
    virtual void rememberChecksum(const QUrl& file, const QString& etag) const = 0;

    // The one queue on which caches are checked and files of new uploads kept,
    // in order: a check never runs on a cache file being put in place.
    static SerialQueue& validationQueue();

    // The installed services, or nullptr.
    static std::shared_ptr<const DropCacheServices> shared();
    // Replaces them; nullptr removes them.
    static void install(std::shared_ptr<const DropCacheServices> services);
};
