/*
 * Makes a spotlight rectangular by supplying the outline that Overlay leaves out and a glow clip
 * of the same shape, so that hole, outline and glow match.
 */
#pragma once

#include "annotate/graphics/Overlay.h"

// The rectangular spotlight of its tool.
class OverlayRectangle : public Overlay
{
    Q_OBJECT
public:
    OverlayRectangle() = default;

    QString archiveClassName() const override { return QStringLiteral("OverlayRectangle"); }
    QString creationCursor() const override { return QStringLiteral("Toolbar Rectangle Overlay"); }

protected:
    std::optional<QPainterPath> makeDrawingPath(const QRectF& rect) const override;
    QPainterPath glowClip(const QRectF& rect) const override;
};
