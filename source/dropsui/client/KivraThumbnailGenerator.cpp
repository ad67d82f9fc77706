/*
 * Makes small pictures from local files, choosing by file extension between the image reader and a
 * video decoder. A video's first frame comes from the media module, or from an ffmpeg child
 * process when the module does not load, and is cropped before it is scaled. Failures end in a
 * null image, not an exception. The functions keep no state between calls; only the child process
 * registry is shared, under a lock, because several pool threads may be decoding at once.
 */
#include "dropsui/client/KivraThumbnailGenerator.h"

#include "foundation/MediaModule.h"
#include "foundation/URLs.h"
#include "foundation/ui/images/ImageCropping.h"
#include "platform/ChildProcessRegistry.h"
#include "platform/Log.h"
#include "video/VeskFrameDecoder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>

#include <cmath>

namespace {
// Every call builds its own registry object, so this lock is what keeps two threads from recording
// and forgetting at the same time.
QMutex g_registryLock;

void recordChild(qint64 pid)
{
    QMutexLocker locker(&g_registryLock);
    ChildProcessRegistry().record(pid);
}

void forgetChild(qint64 pid)
{
    QMutexLocker locker(&g_registryLock);
    ChildProcessRegistry().forget(pid);
}

// Reads an image through the reader and fits it; a large image that the
// format can shrink while decoding (JPEG) is decoded at no less than twice
// the thumbnail's size, which looks the same once scaled and costs a fraction.
QImage readFittedImage(QImageReader& reader)
{
    // Applies the orientation stored in the file during read(); size() below still reports the
    // dimensions before it.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    bool shrunk = false;
    // Quarter turns are left out, since they swap width and height and the final size is computed
    // from the unturned size. Half turns and mirroring keep the dimensions, so they may be shrunk.
    if (size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize) &&
        !reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        const qreal scale =
            std::min(1.0, 2 * KivraThumbnailGenerator::Side / std::max(size.width(), size.height()));
        // 4000 by 3000 gives 568 / 4000 = 0.142 and is decoded at 568 by 426. 1000 by 800 gives
        // 0.568 and is decoded whole, as little would be saved.
        if (scale < 0.5) {
            reader.setScaledSize(QSize(std::max(1, int(std::ceil(size.width() * scale))),
                                       std::max(1, int(std::ceil(size.height() * scale)))));
            shrunk = true;
        }
    }
    const QImage image = reader.read();
    if (image.isNull() || !shrunk)
        return resizedToFit(image, KivraThumbnailGenerator::Side);
    // The size follows the file's own, not the shrunk decode's.
    return image
        .scaled(ImageCropping::fittedSize(QSizeF(size), KivraThumbnailGenerator::Side), Qt::IgnoreAspectRatio,
                Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888);
}
} // namespace

QImage KivraThumbnailGenerator::thumbnailFrom(const QUrl& file)
{
    if (file.isEmpty() || !file.isLocalFile())
        return {};
    const QString path = file.toLocalFile();
    if (URLs::isVideoExtension(URLs::pathExtension(path))) {
        // A pipe or a device named like a video would hold the decoder in its
        // open: only regular files are decoded.
        if (!QFileInfo(path).isFile()) {
            Log::info(QStringLiteral("[thumbnail] %1 is no regular file").arg(path));
            return {};
        }
        const QImage frame = firstVideoFrame(path);
        if (frame.isNull())
            return {};
        // Cropping first makes the square's side, not the frame's longer edge, the length that is
        // fitted.
        return resizedToFit(squareCropped(frame), Side);
    }
    QImageReader reader(path);
    const QImage image = readFittedImage(reader);
    if (image.isNull())
        Log::info(QStringLiteral("[thumbnail] no image in %1: %2").arg(path, reader.errorString()));
    return image;
}

QImage KivraThumbnailGenerator::thumbnailFromData(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

// The work is done on the global thread pool even if the context goes meanwhile; only the delivery
// is dropped. The queued call runs from the event loop of the context's thread, so that thread
// must have one.
void KivraThumbnailGenerator::thumbnailFromAsync(const QUrl& file, QObject* context,
                                                 std::function<void(QImage)> completion)
{
    QPointer<QObject> target(context);
    QThreadPool::globalInstance()->start([file, target, completion = std::move(completion)] {
        const QImage image = thumbnailFrom(file);
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target.data(),
            [image, completion] {
                if (completion)
                    completion(image);
            },
            Qt::QueuedConnection);
    });
}

// With the width limit of 1136, a 1920 by 1080 video is decoded at 1136 by 639, and its centred
// square of 639 is still more than twice 284. Only a module that fails to load leads to the child
// process: a file the decoder cannot open is not tried again with ffmpeg.
QImage KivraThumbnailGenerator::firstVideoFrame(const QString& path)
{
    if (!MediaModule::load()) {
        Log::info(QStringLiteral("[thumbnail] the media module did not load (%1): ffmpeg decodes %2")
                      .arg(MediaModule::errorString(), path));
        return firstVideoFrameByChild(path);
    }
    VeskFrameDecoder decoder;
    decoder.setTimeLimit(FrameTimeLimitMs);
    if (!decoder.open(path)) {
        Log::error(QStringLiteral("[thumbnail] no video to decode in %1").arg(path));
        return {};
    }
    // Wide enough that the centred square keeps more than twice the
    // thumbnail's side for the last scaling.
    const QImage frame = decoder.frameAt(0, FrameDecodeWidth);
    if (frame.isNull())
        Log::error(QStringLiteral("[thumbnail] no first frame of %1").arg(path));
    return frame;
}

// Blocks while ffmpeg writes one PPM picture to its standard output, which QProcess collects
// during the wait. Starting and decoding each have the full time limit, so the call can take
// longer than one limit.
QImage KivraThumbnailGenerator::firstVideoFrameByChild(const QString& path)
{
    QProcess ffmpeg;
    // "file:" keeps any name from being read as another protocol or an option;
    // the first video stream only, so a file without one fails.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-i"), QStringLiteral("file:") + path, QStringLiteral("-map"),
                  QStringLiteral("0:v:0"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                  QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
                  QStringLiteral("ppm"), QStringLiteral("-")});
    if (!ffmpeg.waitForStarted(FrameTimeLimitMs)) {
        Log::error(QStringLiteral("[thumbnail] ffmpeg could not be started: %1").arg(ffmpeg.errorString()));
        return {};
    }
    const qint64 pid = ffmpeg.processId();
    // Recorded only while the wait lasts, and forgotten on success and time-out alike, so no entry
    // stays behind for a pid the system may give to another process.
    recordChild(pid);
    const bool finished = ffmpeg.waitForFinished(FrameTimeLimitMs);
    forgetChild(pid);
    if (!finished) {
        Log::error(QStringLiteral("[thumbnail] no first frame of %1 within the time limit").arg(path));
        ffmpeg.kill();
        // Gives the killed child a second to end, so the QProcess is normally not destroyed with
        // it still running.
        ffmpeg.waitForFinished(1000);
        return {};
    }
    // A crash and a non-zero exit count the same; ffmpeg's error output, limited to errors by the
    // arguments, supplies the reason for the log.
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        Log::error(QStringLiteral("[thumbnail] no first frame of %1: %2")
                       .arg(path, QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed()));
        return {};
    }
    QImage frame = QImage::fromData(ffmpeg.readAllStandardOutput(), "PPM");
    if (frame.isNull())
        Log::error(QStringLiteral("[thumbnail] ffmpeg gave no picture for %1").arg(path));
    return frame;
}
