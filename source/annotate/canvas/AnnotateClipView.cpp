/*
 * Moves a proposed visible rectangle over a document, each axis by itself, and leaves its size as
 * proposed.
 */
#include "annotate/canvas/AnnotateClipView.h"

#include <algorithm>
#include <cmath>

AnnotateClipView::AnnotateClipView(QWidget* parent) : QWidget(parent) {}

QRectF AnnotateClipView::constrainBoundsRect(const QRectF& proposed, const QSizeF& documentSize)
{
    QRectF bounds = proposed;
    const auto constrain = [](double origin, double extent, double document) {
        // Tested first because clamp needs an upper limit of at least 0; 300 over 201 gives
        // round(-49.5) = -50.
        if (extent >= document)
            return std::round((document - extent) / 2);
        return std::clamp(origin, 0.0, document - extent);
    };
    bounds.moveLeft(constrain(proposed.x(), proposed.width(), documentSize.width()));
    bounds.moveTop(constrain(proposed.y(), proposed.height(), documentSize.height()));
    return bounds;
}
