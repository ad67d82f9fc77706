/*
 * Makes a drop's picture from a local file and stores it under the folder id. A request passes the
 * filters in cacheThumbnail, is decoded on a worker thread, and returns to the main thread to be
 * stored, trimmed and announced. The three static collections have no lock, so everything that
 * touches them must stay on that thread.
 */
#include "dropsui/client/LocalThumbnailCache.h"

#include "dropsui/client/KivraThumbnailGenerator.h"
#include "foundation/ui/images/ImageCache.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include "foundation/URLs.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QSet>

namespace {
// Main thread only.
QSet<QString>& making()
{
    static QSet<QString> folders;
    return folders;
}

// The pictures stored, oldest first: folder id and the picture's cache key.
QList<QPair<QString, qint64>>& kept()
{
    static QList<QPair<QString, qint64>> pictures;
    return pictures;
}

// Holds paths, not folder ids, so a different file for the same drop can still be tried.
QSet<QString>& gaveNone()
{
    static QSet<QString> files;
    return files;
}

// A file whose name says it holds a picture or a video; others give none.
bool mayHavePicture(const QString& path)
{
    const QString extension = URLs::pathExtension(path).toLower();
    if (extension.isEmpty())
        return false;
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return URLs::isVideoExtension(extension) || formats.contains(extension.toLatin1());
}
} // namespace

void LocalThumbnailCache::cacheThumbnail(const QUrl& file, const VSKDropRef& drop)
{
    if (!drop || !file.isLocalFile() || !QCoreApplication::instance())
        return;
    const QString folderId = drop->folderId();
    const QString path = file.toLocalFile();
    if (folderId.isEmpty() || making().contains(folderId) || gaveNone().contains(path) ||
        !mayHavePicture(path))
        return;
    // Marked before the work starts, so a second request for the folder id is turned away until
    // the completion runs.
    making().insert(folderId);
    KivraThumbnailGenerator::thumbnailFromAsync(
        file, QCoreApplication::instance(), [folderId, path](const QImage& thumbnail) {
            // Comes before the null check, because a failed attempt must free the folder id as
            // well.
            making().remove(folderId);
            if (thumbnail.isNull()) {
                gaveNone().insert(path);
                Log::info(QStringLiteral("[thumbnail] no local picture for %1").arg(folderId));
                return;
            }
            ImageCache::shared().setImage(thumbnail, folderId);
            // A folder id can appear twice if its picture was made again; the cache key records
            // which picture the entry stands for.
            kept().append({folderId, thumbnail.cacheKey()});
            // With a limit of 4, storing a fifth picture removes the first.
            while (kept().size() > MaxKept) {
                const auto [oldest, picture] = kept().takeFirst();
                ImageCache::shared().removeImage(oldest, picture);
            }
            // Posted after storing, so an observer can take the picture from the cache at once.
            NotificationCenter::defaultCenter().post(ReadyNotification, folderId);
        });
}

bool LocalThumbnailCache::isMaking(const QString& folderId)
{
    return making().contains(folderId);
}
