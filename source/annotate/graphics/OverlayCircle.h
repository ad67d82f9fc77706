/*
 * Makes a spotlight oval by overriding both path methods, which have to agree: with the base's
 * rectangular clip the glow would show outside the oval near the corners.
 */
#pragma once

#include "annotate/graphics/Overlay.h"

// The oval spotlight of its tool.
class OverlayCircle : public Overlay
{
    Q_OBJECT
public:
    OverlayCircle() = default;

    QString archiveClassName() const override { return QStringLiteral("OverlayCircle"); }
    QString creationCursor() const override { return QStringLiteral("Toolbar Oval Overlay"); }

protected:
    std::optional<QPainterPath> makeDrawingPath(const QRectF& rect) const override;
    QPainterPath glowClip(const QRectF& rect) const override;
};
