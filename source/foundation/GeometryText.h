#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

// Points and rectangles as the settings keep them: "{x, y}" and
// "{{x, y}, {width, height}}". Reading is lenient, as it always was: the numbers
// are taken in order and any that are missing count as 0, so text that is not
// geometry at all reads as the zero point or rectangle.
class GeometryText
{
public:
    static QString fromPoint(const QPointF& point);
    static QString fromRect(const QRectF& rect);
    static QPointF pointFromString(const QString& text);
    static QRectF rectFromString(const QString& text);
};
