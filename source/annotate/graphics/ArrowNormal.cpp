/*
 * Builds the arrow's outline from its two handles, the measures for its size and the direction
 * flag. makeDrawingPath() lays the head out in a local frame, then sets the tail end in canvas
 * coordinates. The user default, an archive and a key all set the flag through setIsInverted(),
 * which replaces the outline at once.
 */
#include "annotate/graphics/ArrowNormal.h"

#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"

#include "platform/UserDefaults.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

ArrowNormal::Measures ArrowNormal::measuresForSize(double size)
{
    if (size == 0.0)
        return {12.0, 2.5, 1.0};
    if (size == 1.0)
        return {15.0, 3.0, 1.5};
    if (size == 2.0)
        return {24.0, 4.5, 2.0};
    // Without measures makeDrawingPath() gives no outline; the comparisons are exact, so a size of
    // 1.5 ends here too.
    return {};
}

void ArrowNormal::initAtPoint(const QPointF& point, QWidget* window)
{
    Arrow::initAtPoint(point, window);
    setIsInverted(UserDefaults::standard().boolForKey(invertArrowDefaultsKey));
}

void ArrowNormal::encodeWithArchiver(KeyedArchiver& archiver) const
{
    Arrow::encodeWithArchiver(archiver);
    archiver.encodeBool(isInvertedKey, m_isInverted);
}

bool ArrowNormal::decodeWithUnarchiver(const KeyedUnarchiver& unarchiver)
{
    if (!Arrow::decodeWithUnarchiver(unarchiver))
        return false;
    // An absent flag counts as not inverted.
    setIsInverted(unarchiver.decodeBool(isInvertedKey).value_or(false));
    return !unarchiver.failed();
}

void ArrowNormal::setIsInverted(bool inverted)
{
    if (inverted == m_isInverted)
        return;
    changeValue(isInvertedKey, [&] {
        // The flag must change first, since makeDrawingPath() reads it to choose the tip.
        m_isInverted = inverted;
        setDrawingPath(makeDrawingPath().value_or(QPainterPath()));
    });
}

QVariant ArrowNormal::valueForKey(const QString& key) const
{
    if (key == isInvertedKey)
        return m_isInverted;
    return Arrow::valueForKey(key);
}

bool ArrowNormal::setValueForKey(const QString& key, const QVariant& value)
{
    if (key == isInvertedKey) {
        if (value.typeId() != QMetaType::Bool)
            return false;
        setIsInverted(value.toBool());
        return true;
    }
    return Arrow::setValueForKey(key, value);
}

std::optional<QPainterPath> ArrowNormal::makeDrawingPath() const
{
    const Measures measures = measuresForSize(size());
    if (measures.head <= 0.0)
        return std::nullopt;
    const double m = multiplier();
    const double h = measures.head * m;
    const double k = measures.shaftAtHead * m;
    const double w = measures.shaftAtTail * m;
    const double headLength = 1.6 * h;

    const QPointF tip = m_isInverted ? handle(1) : handle(0);
    const QPointF tail = m_isInverted ? handle(0) : handle(1);
    const QPointF d = tail - tip;
    const double length = std::hypot(d.x(), d.y());
    // With size 1 and multiplier 1 the head is 24 long. At a length of 48 r is 2 and the head
    // keeps its size; at 12 r is 0.5, so the head shrinks to half and no shaft is left.
    const double r = length / headLength;

    const QPolygonF local = {QPointF(0, 0),           QPointF(h, headLength), QPointF(k, headLength),
                             QPointF(w, headLength),  QPointF(0, headLength), QPointF(-w, headLength),
                             QPointF(-k, headLength), QPointF(-h, headLength)};
    QPolygonF polygon = frameTransform(tip, tail, std::min(1.0, r)).map(local);
    // A zero length never gives an r above 1, so the division by length is defined.
    if (r > 1.0) {
        // The shaft's tail end, square to the arrow, straight in canvas coordinates.
        const QPointF u = d / length;
        const QPointF n(-u.y(), u.x());
        // Minus n is the side of the local +w point; with the signs swapped the shaft's edges
        // would cross.
        polygon[3] = tail - w * n;
        polygon[4] = tail;
        polygon[5] = tail + w * n;
    }
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}
