#pragma once

#include "video/VeskVideoConversionManager.h"

#include <QUrl>

#include <functional>

// Re-encodes a camera movie as an HEVC MP4 beside it (a.mov gives a.mp4) with
// ffmpeg, outside the job queue. The completion always gets a file to upload:
// the MP4 after a successful export, the movie itself after any failure. It
// runs once, on a background thread. The movie is never changed or deleted
// here, and a file already at the MP4's path makes the export fail.
class VeskConvertMovToMP4Manager final : public VeskVideoConversionManager
{
public:
    using Completion = std::function<void(const QUrl& file)>;

    void processVideo(const QUrl& movie, Completion completion);

    static QStringList arguments(const QString& moviePath, const QString& outputPath);
    static QUrl outputURL(const QUrl& movie);
};
