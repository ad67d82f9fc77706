#pragma once

#include <memory>

class QAudioOutput;

// Which Qt Multimedia backend plays media in the editor and the player views.
// The ffmpeg backend plays the clips Kivra makes here, with or without a
// sound server; the GStreamer one stalls on files with sound when no sound
// server answers. Must run before the application object exists.
class VideoPlaybackBackend
{
public:
    VideoPlaybackBackend() = delete;

    // Sets QT_MEDIA_BACKEND to "ffmpeg" unless the environment sets it already.
    static void chooseBeforeApplication();
    // An output on the default sound device; none when the system has no
    // sound device (the ffmpeg backend fails writing to a missing one).
    static std::unique_ptr<QAudioOutput> makeAudioOutput();
};
