#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

class QPainter;

// Drawing helpers on a painter: a stroke kept inside its path, the painter's
// scale, and the engraved look of template images in toolbars. Main thread
// for widgets; any thread for images.
class Painting
{
public:
    // Strokes the path with the pen so that the whole stroke lies inside the
    // path and is as wide as the pen; with a `within` rectangle of a width and
    // height above 0, also inside that rectangle. The painter's state is kept.
    static void strokeInside(QPainter& painter, const QPainterPath& path, const QPen& pen,
                             const QRectF& within = QRectF());

    // How many device pixels one horizontal unit of the painter covers: its
    // transformation's horizontal scale, the device's pixel ratio included.
    static qreal contextScaleFactor(const QPainter& painter);

    // Draws the image's shape into `rect` as an engraved template: a white
    // highlight 1 point below at opacity 0.6, the shape filled with a gradient
    // from bottom to top (state 1: blue; others: grey 0.5 to 0.25), and a soft
    // black shadow of its edge falling inside the shape.
    static void drawTemplateImage(QPainter& painter, const QImage& image, const QRectF& rect, int state);
};
