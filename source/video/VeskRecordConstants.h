#pragma once

// Recording figures shared by the recording flows and the video jobs.
class VeskRecordConstants
{
public:
    VeskRecordConstants() = delete;

    // Seconds of the countdown before a screen recording starts (while the
    // countdown setting is on).
    static constexpr int countDownSeconds = 3;
    // The recording window is never smaller than this, in points.
    static constexpr int minimumWindowSize = 300;

    // The GIF frame rate for the "recordQuality" setting: 0 and 3 give 12,
    // 1 gives 6, 2 and any other value 3.
    static int gifFPS(int recordQuality);
    // The same for the stored setting.
    static int gifFPS();
};
