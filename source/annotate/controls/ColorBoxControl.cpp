/*
 * Draws a small swatch and turns a mouse release on it into either a triggered() signal or a visit
 * to the shared colour panel. In the second case the swatch connects itself to the panel, keeps
 * the latest colour in m_tempColor, and on closing disconnects, adopts that colour and sends the
 * same signal.
 */
#include "annotate/controls/ColorBoxControl.h"

#include "annotate/controls/SharedPanels.h"

#include <QColorDialog>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

ColorBoxControl::ColorBoxControl(QWidget* parent) : ColorBoxControl(QColor(), parent) {}

ColorBoxControl::ColorBoxControl(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    // Made without a colour: a more-colours swatch.
    m_opensColorPanelView = !color.isValid();
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
}

void ColorBoxControl::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ColorBoxControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    const QRectF bounds(rect());
    if (m_opensColorPanelView) {
        QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
        gradient.setColorAt(0.1, QColor::fromRgbF(1, 0, 0, 0.8f));
        gradient.setColorAt(0.33, QColor::fromRgbF(1, 1, 0, 0.8f));
        gradient.setColorAt(0.66, QColor::fromRgbF(0, 1, 0, 0.8f));
        gradient.setColorAt(1.0, QColor::fromRgbF(0, 0, 1, 0.8f));
        painter.fillRect(bounds, gradient);
    } else if (m_color.isValid()) {
        painter.fillRect(bounds, m_color);
    }
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.4f), 1));
    // The half-pixel inset centres the 1-wide pen on the outermost pixels: at 24 wide, the line
    // runs from 0.5 to 23.5.
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
}

void ColorBoxControl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void ColorBoxControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the swatch before letting go cancels the click.
    if (!rect().contains(event->position().toPoint()))
        return;
    if (m_opensColorPanelView)
        openColorPanel();
    else
        emit triggered(this);
}

void ColorBoxControl::openColorPanel()
{
    QColorDialog* panel = SharedPanels::colorPanel();
    // Drops the connections of an earlier opening, or one pick would be handled twice. Clearing
    // m_tempColor makes closing without a pick leave the swatch unchanged.
    stopServingPanel();
    m_tempColor = QColor();
    m_panelColor = connect(panel, &QColorDialog::currentColorChanged, this, &ColorBoxControl::selectColor);
    m_panelClosed = connect(panel, &QDialog::finished, this, &ColorBoxControl::windowWillClose);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void ColorBoxControl::selectColor(const QColor& color)
{
    m_tempColor = color;
}

void ColorBoxControl::windowWillClose()
{
    stopServingPanel();
    if (!m_tempColor.isValid())
        return;
    // The colour is set before the signal because receivers read it from the sender.
    // m_opensColorPanelView stays set, so the next click opens the panel again.
    setColor(m_tempColor);
    emit triggered(this);
}

void ColorBoxControl::stopServingPanel()
{
    disconnect(m_panelColor);
    disconnect(m_panelClosed);
}
