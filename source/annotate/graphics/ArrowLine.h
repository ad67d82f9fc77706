#pragma once

#include "annotate/graphics/Arrow.h"

// A straight line of even width with square ends at the two handles.
class ArrowLine : public Arrow
{
    Q_OBJECT
public:
    ArrowLine() = default;

    QString archiveClassName() const override { return QStringLiteral("ArrowLine"); }
    QString creationCursor() const override { return QStringLiteral("Toolbar Line"); }
    // 2, 4 or 8 points by the nearest size step, times the multiplier.
    double strokeWidth() const;

protected:
    std::optional<QPainterPath> makeDrawingPath() const override;
};
