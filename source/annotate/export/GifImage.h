#pragma once

#include "annotate/graphics/Image.h"

#include <QByteArray>

// The base picture of an animated-GIF document. The picture shown and edited is
// the first frame; the annotated output draws the annotations onto every frame,
// keeping each frame's delay and looping forever.
class GifImage : public Image
{
    Q_OBJECT
public:
    // Null when the data is not a GIF that can be read.
    static std::unique_ptr<GifImage> initWithData(const QByteArray& data);

    QByteArray data() const { return m_data; }
    // The type name is not used: the output is always GIF. Empty when a frame
    // cannot be read or encoded.
    QByteArray annotatedGifForFileType(const QString& typeName, const DrawingStep& step) const;

private:
    GifImage(const QImage& first, const QByteArray& data);
    QByteArray m_data;
};
