#pragma once

#include <QtGlobal>

// Numbers every part of a recording agrees on.
class VeskRecordConstants
{
public:
    VeskRecordConstants() = delete;

    // Seconds of the countdown before a recording starts (when the countdown
    // setting is on).
    static constexpr int countDownSeconds = 3;
    // The recording window is never smaller than this, in points.
    static constexpr int minimumWindowSize = 300;

    // Frames per second of a GIF recording, from "recordQuality": 0 → 12,
    // 1 → 6, 2 → 3, 3 → 12, anything else → 3.
    static int gifFPS();
    static int gifFPSForQuality(int quality);

    // The plan's limit for a recording of the type (0 video, 1 GIF) in seconds;
    // 0 when there is no account, no plan or no limit.
    static qint64 recordingLimitSeconds(int recordingType);
};
