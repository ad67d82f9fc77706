/*
 * Paints a horizontal slider from two images held by its cell, and dims it when it is disabled or
 * its window is inactive. The setters store an image and ask for a repaint; paintEvent then takes
 * the positions from the style and leaves the drawing to the cell. Opacity goes through a graphics
 * effect that is refreshed on state and window events.
 */
#include "annotate/controls/ToolSizeSlider.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

ToolSizeSlider::ToolSizeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    updateOpacity();
}

void ToolSizeSlider::setKnobImage(const QImage& image)
{
    m_cell.setKnobImage(image);
    update();
}

void ToolSizeSlider::setBackgroundImage(const QImage& image)
{
    m_cell.setBackgroundImage(image);
    update();
}

qreal ToolSizeSlider::currentOpacity() const
{
    if (!isEnabled())
        return 0.3;
    return isActiveWindow() ? 1.0 : 0.3;
}

void ToolSizeSlider::updateOpacity()
{
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
        effect->setOpacity(currentOpacity());
}

void ToolSizeSlider::changeEvent(QEvent* event)
{
    QSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange)
        updateOpacity();
}

bool ToolSizeSlider::event(QEvent* event)
{
    const bool handled = QSlider::event(event);
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate ||
        event->type() == QEvent::Show)
        updateOpacity();
    return handled;
}

void ToolSizeSlider::paintEvent(QPaintEvent* event)
{
    // The style's own slider is drawn only while both images are missing; with just one set, the
    // other part stays undrawn.
    if (m_cell.backgroundImage().isNull() && m_cell.knobImage().isNull()) {
        QSlider::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // The option carries the current position and range, so this rectangle follows the slider as
    // it moves.
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    QPainter painter(this);
    m_cell.drawBar(painter, QRectF(groove));
    m_cell.drawKnob(painter, QRectF(handle));
}
