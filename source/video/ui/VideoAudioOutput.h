#pragma once

#include <memory>

class QAudioOutput;

// The sound output of the editor and the player views.
class VideoAudioOutput
{
public:
    VideoAudioOutput() = delete;

    // An output on the default sound device; none when the system has no
    // sound device (the ffmpeg backend fails writing to a missing one).
    static std::unique_ptr<QAudioOutput> make();
};
