#pragma once

#include "foundation/AnalyticsReporter.h"
#include "platform/JobError.h"

#include <QString>

// The errors of the ffmpeg jobs: domain "Kivra.VideoConversionError.<case>",
// the case's code, no user information.
class VideoConversionError
{
public:
    enum Case
    {
        m3u8toMP4 = 1001,
        trim = 1002,
        MP4toGif = 1003,
        trimNoInput = 1004,
        ffmpeg = 1005,
    };

    VideoConversionError() = delete;

    static QString caseName(Case value);
    static QString domain(Case value);
    static JobError jobError(Case value);
    static AnalyticsReporter::ErrorReport report(Case value);
};
