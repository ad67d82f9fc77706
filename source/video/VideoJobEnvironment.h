#pragma once

#include <QImage>
#include <QString>

#include <functional>

// What the video jobs learn from the interface layer, which they do not
// include: where a video drop's first frame is kept (the shared image cache the
// drops list reads). The application sets it at start-up; until then frames are
// not kept. (Whether the main screen is a high-density one, which the GIF job
// doubles its width for, is MainScreenDensity's.) Safe on any thread: the jobs
// run on their queues' threads.
class VideoJobEnvironment
{
public:
    VideoJobEnvironment() = delete;

    using ThumbnailStore = std::function<void(const QImage& image, const QString& key)>;

    // An empty function restores the default.
    static void setThumbnailStore(ThumbnailStore store);

    static void keepThumbnail(const QImage& image, const QString& key);
};
