#pragma once

#include "annotate/graphics/Arrow.h"

// A wide translucent bar with rounded ends, painted in the graphic's colour at
// alpha 0.3 and never with a shadow. Its width is in image points (16, 32 or 48
// by the size step) and does not follow the zoom.
class Highlighter : public Arrow
{
    Q_OBJECT
public:
    Highlighter() = default;

    QString archiveClassName() const override { return QStringLiteral("Highlighter"); }
    QString creationCursor() const override { return QStringLiteral("Toolbar Highlighter"); }
    double strokeWidth() const;
    void drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                      bool isBeingEdited) const override;

protected:
    std::optional<QPainterPath> makeDrawingPath() const override;
};
