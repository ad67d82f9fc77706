/*
 * Reads a GIF twice over its life: once for the first frame, which becomes the base picture, and
 * again from the kept bytes when annotated output is wanted. Each decoded frame is then drawn on
 * and handed to a GifWriter, whose finish returns the encoded bytes.
 */
#include "annotate/export/GifImage.h"

#include "annotate/export/GifWriter.h"

#include <QBuffer>
#include <QImageReader>

GifImage::GifImage(const QImage& first, const QByteArray& data) : Image(first), m_data(data) {}

std::unique_ptr<GifImage> GifImage::initWithData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    const QImage first = reader.read();
    if (first.isNull() || first.width() <= 0 || first.height() <= 0)
        return nullptr;
    return std::unique_ptr<GifImage>(new GifImage(first, data));
}

QByteArray GifImage::annotatedGifForFileType(const QString& typeName, const DrawingStep& step) const
{
    Q_UNUSED(typeName);
    QBuffer buffer;
    buffer.setData(m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    if (!reader.canRead())
        return {};
    // A GIF of one frame counts as still: it gets delay 0 and the loop ends after it.
    const bool animated = reader.supportsAnimation() && reader.imageCount() > 1;
    GifWriter writer;
    int frames = 0;
    QImage frame;
    while (reader.read(&frame)) {
        // The writer takes its size from the first frame, so it can open only once that is
        // decoded.
        if (frames == 0 && !writer.open(frame.size()))
            return {};
        frame = frame.convertToFormat(QImage::Format_RGB32);
        drawOnFrame(frame, step);
        // A still picture carries no delay of its own.
        const int delay = animated ? reader.nextImageDelay() : 0;
        if (!writer.addFrame(frame, delay))
            return {};
        ++frames;
        if (!animated)
            break;
    }
    if (frames == 0)
        return {};
    return writer.finish();
}
