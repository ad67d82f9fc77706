/*
 * A draggable handle that keeps its exact left edge as a fraction in m_leadingSpace while the
 * widget itself sits on the nearest whole pixel. Horizontal moves go through setLeadingSpace,
 * which also brings the time label along. Mouse events do not move the handle: they hand a point
 * to the delegate, which decides and calls back into moveBy or setCenterX.
 */
#include "video/ui/VeskTerminal.h"

#include "video/ui/VeskTimeLabel.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

VeskTerminal::VeskTerminal(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::SizeHorCursor);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 196, 0));
    setPalette(colours);
    setFixedSize(12, 48);
}

void VeskTerminal::setLeadingSpace(double x)
{
    m_leadingSpace = x;
    move(int(std::lround(x)), y());
    placeTimeLabel();
}

void VeskTerminal::setTimeLabel(VeskTimeLabel* label)
{
    // The old label would otherwise go on calling placeTimeLabel each time its text changed.
    if (m_timeLabel)
        disconnect(m_timeLabel, nullptr, this, nullptr);
    m_timeLabel = label;
    if (label)
        connect(label, &VeskTimeLabel::textUpdated, this, &VeskTerminal::placeTimeLabel);
    placeTimeLabel();
}

void VeskTerminal::placeTimeLabel()
{
    // A label beside the terminal (in the same parent) rides above it, whole:
    // at the ends of the track it stays inside the parent.
    QWidget* parent = parentWidget();
    if (!m_timeLabel || !parent || m_timeLabel->parentWidget() != parent)
        return;
    m_timeLabel->adjustSize();
    const int centred = int(std::lround(centerX() - 0.5 * m_timeLabel->width()));
    // Zero at the least, because std::clamp needs an upper bound not below the lower. In a parent
    // 100 wide, a 40 wide label centred on 95 would start at 75 and is held at 60.
    const int last = std::max(0, parent->width() - m_timeLabel->width());
    m_timeLabel->move(std::clamp(centred, 0, last), 0);
}

void VeskTerminal::moveBy(double deltaX, const QPointF& mousePoint)
{
    setLeadingSpace(m_leadingSpace + deltaX);
    m_lastLegalMousePointLoc = mousePoint;
}

void VeskTerminal::setCenterX(double x, const QPointF& mousePoint)
{
    setLeadingSpace(x - 0.5 * width());
    m_lastLegalMousePointLoc = mousePoint;
}

void VeskTerminal::centerAt(double x, double y)
{
    setLeadingSpace(x - 0.5 * width());
    move(this->x(), int(std::lround(y - 0.5 * height())));
}

QPointF VeskTerminal::pointInParent(QMouseEvent* event) const
{
    // Taken from the global position, since the handle's own coordinates shift as it moves under
    // the pointer.
    return parentWidget()->mapFromGlobal(event->globalPosition());
}

void VeskTerminal::mousePressEvent(QMouseEvent* event)
{
    if (!parentWidget() || !m_delegate)
        return;
    m_delegate->terminalBeganDrag(this, pointInParent(event));
}

void VeskTerminal::mouseMoveEvent(QMouseEvent* event)
{
    if (!parentWidget() || !m_delegate || !(event->buttons() & Qt::LeftButton))
        return;
    m_delegate->terminalDragged(this, pointInParent(event));
}
