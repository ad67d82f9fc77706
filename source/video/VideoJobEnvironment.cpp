/*
 * Keeps one process-wide thumbnail function behind a guard, set by one side and called by the
 * jobs.
 */
#include "video/VideoJobEnvironment.h"

#include "platform/GuardedValue.h"

namespace {
GuardedValue<VideoJobEnvironment::ThumbnailStore>& thumbnailStore()
{
    static GuardedValue<VideoJobEnvironment::ThumbnailStore> store;
    return store;
}
} // namespace

void VideoJobEnvironment::setThumbnailStore(ThumbnailStore store)
{
    thumbnailStore().set(std::move(store));
}

void VideoJobEnvironment::keepThumbnail(const QImage& image, const QString& key)
{
    // Calls a local copy, so a store replaced meanwhile stays callable here; an empty one drops
    // the frame.
    if (const ThumbnailStore store = thumbnailStore().get())
        store(image, key);
}
