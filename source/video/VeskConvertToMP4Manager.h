#pragma once

#include "video/VeskVideoConversionManager.h"
#include "video/VeskVideoJobCompletion.h"

#include <QUrl>

// Schedules playlist to MP4 conversions (VeskConvertToMP4Job) on its own queue.
class VeskConvertToMP4Manager final : public VeskVideoConversionManager
{
public:
    // An empty output puts the MP4 beside the playlist. Returns at once; the
    // completion gets the MP4 or an empty URL, once, on a background thread.
    void processVideo(const QUrl& playlist, const QUrl& outputVideo, bool mixAudio,
                      VeskVideoJobCompletion completion);
};
