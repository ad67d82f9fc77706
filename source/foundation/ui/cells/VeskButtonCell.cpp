/*
 * Paints a raised face in layers and then lets the base class draw the button's content over it.
 * The order matters: shadow, solid face, gradient, outline, content, each covering part of the one
 * before.
 */
#include "foundation/ui/cells/VeskButtonCell.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QPainterPath rounded(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, 3, 3);
    return path;
}

} // namespace

void VeskButtonCell::drawInterior(QPainter& painter, const QRectF& frame, const QAbstractButton& button)
{
    QRectF face = frame;
    // The face gives up two points at the bottom, which leaves room for the shadow: in a 24-high
    // frame the face ends at 22 and the shadow at 23.
    face.setHeight(frame.height() - 2);
    const QPainterPath faceA = rounded(face);
    const QColor top = QColor::fromRgbF(0.984f, 0.984f, 0.984f);

    painter.save();
    // The shadow falls one point below the face.
    painter.fillPath(faceA.translated(0, 1), QColor::fromRgbF(0, 0, 0, 0.1));
    painter.fillPath(faceA, top);
    painter.restore();

    QLinearGradient gradient(face.topLeft(), face.bottomLeft());
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(0.5, QColor::fromRgbF(0.929f, 0.945f, 0.949f));
    // The stops at 0.5 and 0.51 are nearly together, so the colour changes abruptly and leaves a
    // visible edge across the middle.
    gradient.setColorAt(0.51, QColor::fromRgbF(0.886f, 0.902f, 0.91f));
    gradient.setColorAt(1.0, QColor::fromRgbF(0.894f, 0.906f, 0.914f));
    painter.fillPath(faceA, gradient);

    painter.strokePath(rounded(face.adjusted(0.5, 0.5, -0.5, -0.5)),
                       QPen(QColor::fromRgbF(0.749f, 0.765f, 0.776f), 1));

    // The base gets the full frame, not the shortened face, so content is laid out against the
    // whole button.
    ButtonCell::drawInterior(painter, frame, button);
}

QRectF VeskButtonCell::titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const
{
    return ButtonCell::titleRectForBounds(bounds, button).translated(0, -3);
}
