#include "video/VideoJobEnvironment.h"

#include "platform/GuardedValue.h"

namespace {
GuardedValue<VideoJobEnvironment::HighDensity>& highDensity()
{
    static GuardedValue<VideoJobEnvironment::HighDensity> provider;
    return provider;
}

GuardedValue<VideoJobEnvironment::ThumbnailStore>& thumbnailStore()
{
    static GuardedValue<VideoJobEnvironment::ThumbnailStore> store;
    return store;
}
} // namespace

void VideoJobEnvironment::setMainScreenIsHighDensity(HighDensity provider)
{
    highDensity().set(std::move(provider));
}

void VideoJobEnvironment::setThumbnailStore(ThumbnailStore store)
{
    thumbnailStore().set(std::move(store));
}

bool VideoJobEnvironment::mainScreenIsHighDensity()
{
    const HighDensity provider = highDensity().get();
    return provider && provider();
}

void VideoJobEnvironment::keepThumbnail(const QImage& image, const QString& key)
{
    if (const ThumbnailStore store = thumbnailStore().get())
        store(image, key);
}
