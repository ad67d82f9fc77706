#pragma once

#include <functional>

// What the drops lists ask of the recording subsystem: whether a recording
// runs, whether a finished one is still being processed, and whether the
// running one is recorded without live upload. The shell installs the answers;
// until then nothing runs. Main thread only.
class VeskDropsRecordingState
{
public:
    using Query = std::function<bool()>;

    static bool isRecording();
    static bool isProcessing();
    static bool isRecordingNonHLS();

    static void install(Query isRecording, Query isProcessing, Query isRecordingNonHLS);
};
