#pragma once

#include <QColor>
#include <QPointF>

// A drop shadow: colour, offset (y up, as drawn under a control) and blur radius.
struct ShadowStyle
{
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;

    bool operator==(const ShadowStyle&) const = default;
};
