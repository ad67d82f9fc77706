#pragma once

#include <QImage>
#include <QString>

#include <functional>

// What the video jobs learn from the interface layer, which they do not
// include: whether the main screen is a high-density one (the GIF job doubles
// its width there) and where a video drop's first frame is kept (the shared
// image cache the drops list reads). The application sets both at start-up;
// until then the screen counts as standard density and frames are not kept.
// Safe on any thread: the jobs run on their queues' threads.
class VideoJobEnvironment
{
public:
    VideoJobEnvironment() = delete;

    using HighDensity = std::function<bool()>;
    using ThumbnailStore = std::function<void(const QImage& image, const QString& key)>;

    // Empty functions restore the defaults.
    static void setMainScreenIsHighDensity(HighDensity highDensity);
    static void setThumbnailStore(ThumbnailStore store);

    static bool mainScreenIsHighDensity();
    static void keepThumbnail(const QImage& image, const QString& key);
};
