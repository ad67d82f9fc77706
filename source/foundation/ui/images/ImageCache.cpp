#include "foundation/ui/images/ImageCache.h"

#include <QMutexLocker>

ImageCache::ImageCache(qsizetype costLimit) : m_costLimit(costLimit), m_images(costLimit) {}

ImageCache& ImageCache::shared()
{
    // Never destroyed: downloads may still finish on worker threads while the
    // process exits.
    static ImageCache* const instance = new ImageCache();
    return *instance;
}

QImage ImageCache::getImageForKey(const QString& key)
{
    const QMutexLocker lock(&m_mutex);
    const QImage* image = m_images.object(key);
    return image ? *image : QImage();
}

void ImageCache::setImage(const QImage& image, const QString& key)
{
    if (image.isNull() || key.isNull())
        return;
    const qsizetype cost = std::max<qsizetype>(image.sizeInBytes(), 1);
    const QMutexLocker lock(&m_mutex);
    // A replaced entry's cost is given back before the new one is counted.
    m_images.remove(key);
    m_images.insert(key, new QImage(image), cost);
}

void ImageCache::removeImage(const QString& key, qint64 imageCacheKey)
{
    const QMutexLocker lock(&m_mutex);
    if (const QImage* stored = m_images.object(key); stored && stored->cacheKey() == imageCacheKey)
        m_images.remove(key);
}

qsizetype ImageCache::totalCost() const
{
    const QMutexLocker lock(&m_mutex);
    return m_images.totalCost();
}
