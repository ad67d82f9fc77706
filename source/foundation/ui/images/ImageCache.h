#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>

// The process-wide in-memory store of pictures by key: a drop's folder id for
// the drop's own picture, or the absolute address an image was downloaded from.
// Entries cost the bytes of their image; past the cost limit the least
// recently used leave first. Nothing goes to disk. Any thread may use it.
class ImageCache
{
public:
    static constexpr qsizetype DefaultCostLimit = 64 * 1024 * 1024;

    explicit ImageCache(qsizetype costLimit = DefaultCostLimit);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The single instance, made on first use and kept to the end of the process.
    static ImageCache& shared();

    // The image stored under the key, or a null image.
    QImage getImageForKey(const QString& key);
    // Stores the image under the key, replacing what was there. A null image or
    // a null key is ignored; the empty key "" is a key like any other. An image
    // costlier than the whole limit is not kept.
    void setImage(const QImage& image, const QString& key);
    // Removes the entry of the key when it still holds that image (the same
    // QImage::cacheKey()); one stored since under the key stays.
    void removeImage(const QString& key, qint64 imageCacheKey);

    qsizetype costLimit() const { return m_costLimit; }
    qsizetype totalCost() const;

private:
    const qsizetype m_costLimit;
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_images;
};
