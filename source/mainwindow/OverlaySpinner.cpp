/*
 * Draws a turning ring of spokes by repainting it. A timer moves the current step on every 80 ms,
 * so a full turn takes 960 ms, and the paint shades each spoke by how far it trails that step.
 * Stopping hides the widget but keeps the step, so the next start goes on from there.
 */
#include "mainwindow/OverlaySpinner.h"

#include <QPainter>

OverlaySpinner::OverlaySpinner(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(StepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % Spokes;
        update();
    });
    hide();
}

void OverlaySpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void OverlaySpinner::startAnimation()
{
    if (!m_timer.isActive())
        m_timer.start();
    show();
}

void OverlaySpinner::stopAnimation()
{
    m_timer.stop();
    hide();
}

void OverlaySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(m_color);
    pen.setWidthF(std::max(2.0, side / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < Spokes; ++i) {
        // The spoke at the current step is the brightest; the others trail off.
        const int age = (m_step - i + Spokes) % Spokes;
        QColor spoke = m_color;
        // Age 0 keeps the full alpha; age 11 gets 1 - 11/14, about 0.21, so the oldest spoke stays
        // faintly visible.
        spoke.setAlphaF(m_color.alphaF() * (1.0 - age / qreal(Spokes + 2)));
        pen.setColor(spoke);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / Spokes);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.restore();
    }
}
