#pragma once

#include <QString>

#include <optional>

// What a media file holds, read from its container with libavformat: its
// duration and how many video and audio streams it has.
struct VeskMediaInfo
{
    // Integer milliseconds; 0 when the container does not say.
    qint64 durationMs = 0;
    int videoTrackCount = 0;
    int audioTrackCount = 0;

    // Nothing when the file cannot be opened or read as media. The first
    // packets of each stream are decoded for what the container leaves out.
    static std::optional<VeskMediaInfo> read(const QString& path);
    // The track counts as the container's header lists them, nothing decoded
    // (the duration then the header's, 0 when it gives none); as read() for a
    // container whose streams come with their first packets (FLV).
    static std::optional<VeskMediaInfo> readTracks(const QString& path);
};
