#pragma once

#include "annotate/graphics/OutlinedGraphic.h"

// An outlined rectangle or oval with four corner handles; its shadow falls one
// unit down. The bare class builds no outline.
class Shape : public OutlinedGraphic
{
    Q_OBJECT
public:
    Shape() = default;

    QString archiveClassName() const override { return QStringLiteral("Shape"); }
    int zIndex() const override { return 3; }
    // The outline's bounds grown by 7 + half the size step; empty without an outline.
    QRectF drawingBounds() const override;

protected:
    void drawWithShadow(QPainter& painter, const QPainterPath& path,
                        const std::function<void(QPainter&)>& stroke) const override;
};
