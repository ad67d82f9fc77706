#pragma once

#include <QImage>
#include <QPointF>

// Receives the pictures dropped on the canvas.
class AnnotateCanvasViewDelegate
{
public:
    virtual ~AnnotateCanvasViewDelegate() = default;
    // A picture was dropped at a point of the canvas (its points, y up).
    virtual void drawImage(const QImage& image, const QPointF& point) = 0;
};
