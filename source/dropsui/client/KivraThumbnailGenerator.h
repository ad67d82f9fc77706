#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>

// Thumbnails of local files for the lists, previews and drags: a video's first
// frame cropped to its centred square, or an image, each scaled to fit 284
// points. An image is read through an image reader, which looks at the file's
// first bytes and stops when they are no image: a large file of another kind
// is never read whole. The frame is decoded in this process by the media
// module, reading for at most the time limit; where the module does not load,
// ffmpeg in a child process decodes it, with the same limit.
class KivraThumbnailGenerator
{
public:
    static constexpr qreal Side = 284;
    static constexpr int FrameTimeLimitMs = 15000;
    // The widest a video's first frame is decoded.
    static constexpr int FrameDecodeWidth = 4 * int(Side);

    // Runs on the caller's thread and decodes (at most the time limit) for a
    // video: call it off the main thread, or use thumbnailFromAsync.
    // A null image for no URL, a file that is no image, a video without a
    // video track and a corrupt file, each with a log line.
    static QImage thumbnailFrom(const QUrl& file);
    // The image made from the bytes, unscaled; null for none or no image.
    static QImage thumbnailFromData(const QByteArray& data);

    // thumbnailFrom on a worker thread; the completion runs once on the
    // context's thread, unless the context is gone by then.
    static void thumbnailFromAsync(const QUrl& file, QObject* context,
                                   std::function<void(QImage)> completion);

    // The first frame of a video, at its own size or FrameDecodeWidth wide
    // when that is smaller; null when there is none.
    static QImage firstVideoFrame(const QString& path);

private:
    // The first frame at its own size from an ffmpeg child process.
    static QImage firstVideoFrameByChild(const QString& path);
};
