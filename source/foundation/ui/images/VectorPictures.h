#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// SVG pictures drawn into pixmaps through the image reader, as a QIcon made
// from the file would draw them (the same size, pixels and device pixel
// ratio), without the icon engine: the reader's SVG format is loaded with the
// process, the icon engine only at its first icon, which would land on the
// first show of a window. A pixmap is drawn once per size and ratio and kept;
// an image is drawn each time and nothing of it is kept. Pixmaps: main thread
// only.
class VectorPictures
{
public:
    // The picture at `path` fitted, keeping its proportions, into `size`
    // points at `devicePixelRatio` (the application's when below 0); null
    // when the file cannot be read or has no size.
    static QPixmap pixmap(const QString& path, const QSize& size, qreal devicePixelRatio = -1);
    static QPixmap pixmap(const QString& path, int side, qreal devicePixelRatio = -1)
    {
        return pixmap(path, QSize(side, side), devicePixelRatio);
    }
    // As pixmap(), at the given ratio, drawn for this call only.
    static QImage image(const QString& path, const QSize& size, qreal devicePixelRatio);
};
