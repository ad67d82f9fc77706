#pragma once

#include <QString>

#include <optional>

// The running time of a movie file in the ISO base media format (MP4, MOV,
// M4V): the duration of its movie header divided by its time scale. Reads only
// box headers and the movie header, so it stays fast for large files.
class MediaDuration
{
public:
    MediaDuration() = delete;

    // Nothing for a file that cannot be read, is of another format, or has no
    // usable movie header.
    static std::optional<double> secondsOfFile(const QString& path);
};
