#pragma once

#include "video/VeskVideoConversionManager.h"
#include "video/VeskVideoJobCompletion.h"

#include <QUrl>

// Schedules MP4 to GIF conversions (VeskConvertMp4ToGifJob) on its own queue.
class VeskConvertMp4ToGifManager final : public VeskVideoConversionManager
{
public:
    // The GIF goes beside the movie (rec.mp4 gives rec.gif). Returns at once;
    // the completion gets the GIF or an empty URL, once, on a background thread.
    void processVideo(const QUrl& inputVideo, qint64 inputWidth, bool isFullscreen,
                      VeskVideoJobCompletion completion);
};
