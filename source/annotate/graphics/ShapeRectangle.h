/*
 * Declares the shape whose path is the plain rectangle; bounds and shadow come from Shape, so only
 * names and path are overridden.
 */
#pragma once

#include "annotate/graphics/Shape.h"

// The outlined rectangle of its tool.
class ShapeRectangle : public Shape
{
    Q_OBJECT
public:
    ShapeRectangle() = default;

    QString archiveClassName() const override { return QStringLiteral("ShapeRectangle"); }
    QString creationCursor() const override { return QStringLiteral("Toolbar Rectangle"); }

protected:
    std::optional<QPainterPath> makeDrawingPath(const QRectF& rect) const override;
};
