/*
 * Draws a rounded outline just inside its own edges; setOutline hides the widget when there is no
 * width or no valid colour to draw.
 */
#include "foundation/ui/style/ViewLayerOutline.h"

#include <QPainter>

#include <algorithm>

ViewLayerOutline::ViewLayerOutline(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ViewLayerOutline::setOutline(qreal width, const QColor& color, qreal cornerRadius)
{
    m_width = width;
    m_color = color;
    m_cornerRadius = cornerRadius;
    setVisible(width > 0 && color.isValid());
    update();
}

void ViewLayerOutline::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, m_width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half its width is taken off: width 1 and radius 5 give
    // inset 0.5 and radius 4.5.
    const qreal inset = m_width / 2;
    const qreal radius = std::max<qreal>(0, m_cornerRadius - inset);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
}
