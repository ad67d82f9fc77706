#pragma once

// Which Qt Multimedia backend plays media in the editor and the player views
// (the video editor module). The ffmpeg backend plays the clips Kivra makes
// here, with or without a sound server; the GStreamer one stalls on files with
// sound when no sound server answers. Chosen in main(), before the application
// object and any thread exist, though Qt Multimedia itself loads only with the
// video editor module.
class VideoPlaybackBackend
{
public:
    VideoPlaybackBackend() = delete;

    // Sets QT_MEDIA_BACKEND to "ffmpeg" unless the environment sets it already.
    static void chooseBeforeApplication();
};
