#pragma once

#include "annotate/graphics/Shape.h"

// The outlined oval inscribed in the rectangle of its tool.
class ShapeCircle : public Shape
{
    Q_OBJECT
public:
    ShapeCircle() = default;

    QString archiveClassName() const override { return QStringLiteral("ShapeCircle"); }
    QString creationCursor() const override { return QStringLiteral("Toolbar Oval"); }

protected:
    std::optional<QPainterPath> makeDrawingPath(const QRectF& rect) const override;
};
