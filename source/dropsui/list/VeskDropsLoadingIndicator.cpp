/*
 * Draws a three-quarter arc that a 50 ms timer turns by 30 degrees a tick, so a full turn takes 12
 * ticks or 600 ms. The timer only advances the angle and asks for a repaint; paintEvent works out
 * the arc from the angle, the opacity and the current size.
 */
#include "dropsui/list/VeskDropsLoadingIndicator.h"

#include <QPainter>

VeskDropsLoadingIndicator::VeskDropsLoadingIndicator(QWidget* parent) : QWidget(parent)
{
    resize(Size, Size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void VeskDropsLoadingIndicator::startAnimation()
{
    m_timer.start();
    update();
}

void VeskDropsLoadingIndicator::stopAnimation()
{
    m_timer.stop();
    update();
}

void VeskDropsLoadingIndicator::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void VeskDropsLoadingIndicator::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0 || width() < 4 || height() < 4)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const qreal pen = qMax(2.0, qMin(width(), height()) / 10.0);
    QPen arcPen(palette().color(QPalette::WindowText), pen, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arcPen);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
    // turns the arc clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}
