#pragma once

#include <QString>

#include <optional>

// What a media file holds, read from its container with libavformat (the
// streams are not decoded): its duration and how many video and audio
// streams it has.
struct VeskMediaInfo
{
    // Integer milliseconds; 0 when the container does not say.
    qint64 durationMs = 0;
    int videoTrackCount = 0;
    int audioTrackCount = 0;

    // Nothing when the file cannot be opened or read as media.
    static std::optional<VeskMediaInfo> read(const QString& path);
};
