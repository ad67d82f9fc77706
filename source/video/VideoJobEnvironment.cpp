#include "VideoJobEnvironment.h"

#include <QMutex>

namespace {
struct Environment
{
    QMutex lock;
    VideoJobEnvironment::HighDensity highDensity;
    VideoJobEnvironment::ThumbnailStore store;
};

Environment& environment()
{
    static Environment shared;
    return shared;
}
} // namespace

void VideoJobEnvironment::setMainScreenIsHighDensity(HighDensity highDensity)
{
    QMutexLocker locker(&environment().lock);
    environment().highDensity = std::move(highDensity);
}

void VideoJobEnvironment::setThumbnailStore(ThumbnailStore store)
{
    QMutexLocker locker(&environment().lock);
    environment().store = std::move(store);
}

bool VideoJobEnvironment::mainScreenIsHighDensity()
{
    HighDensity highDensity;
    {
        QMutexLocker locker(&environment().lock);
        highDensity = environment().highDensity;
    }
    return highDensity && highDensity();
}

void VideoJobEnvironment::keepThumbnail(const QImage& image, const QString& key)
{
    ThumbnailStore store;
    {
        QMutexLocker locker(&environment().lock);
        store = environment().store;
    }
    if (store)
        store(image, key);
}
