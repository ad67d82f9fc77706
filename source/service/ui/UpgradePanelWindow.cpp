/*
 * Provides a frameless window that paints its own rounded panel and stays above other windows.
 * Where translucency works, the corners are transparent pixels; elsewhere a mask cuts them off at
 * each resize. Dragging is offered to the window manager first and done by hand if it declines.
 * Hiding the window emits hidden(), whichever way it was hidden.
 */
#include "service/ui/UpgradePanelWindow.h"

#include "foundation/ui/style/Zovodazarize.h"
#include "platform/desktop/Appearance.h"
#include "platform/desktop/CompositingManager.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// On X11 transparent pixels need a compositing manager; the other platforms are taken to show
// them.
bool canShowTranslucency()
{
    return QGuiApplication::platformName() != QLatin1String("xcb") || CompositingManager::isRunning();
}
} // namespace

UpgradePanelWindow::UpgradePanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_content(new QWidget(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Upgrade"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    resize(DefaultWidth, DefaultHeight);
    // update() has several overloads; qOverload<>() picks the one without arguments.
    connect(&Appearance::shared(), &Appearance::darkModeChanged, this, qOverload<>(&QWidget::update));
}

qreal UpgradePanelWindow::cornerRadius() const
{
    return Zovodazarize::modalCornerRadius();
}

void UpgradePanelWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces the old pixels with transparent ones; in SourceOver, painting
    // transparent colour would change nothing. The normal mode returns before the panel is filled.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath panel;
    const qreal radius = cornerRadius();
    panel.addRoundedRect(QRectF(rect()), radius, radius);
    const bool dark = Zovodazarize::isDarkMode();
    // An alpha of 245 out of 255 lets about 4 % of what lies behind show through.
    painter.fillPath(panel, dark ? QColor(40, 40, 42, 245) : QColor(250, 250, 250, 245));
}

void UpgradePanelWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (canShowTranslucency()) {
        // Removes a mask that an earlier resize may have set while there was no compositing.
        clearMask();
        return;
    }
    // The mask follows the window's size, so it is built anew for each resize, with the radius
    // paintEvent() uses.
    QPainterPath panel;
    const qreal radius = cornerRadius();
    panel.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(panel.toFillPolygon().toPolygon()));
}

void UpgradePanelWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The window manager moves it where it can; else it follows the pointer.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    // Pressed at (500, 300) with the frame at (450, 280), the offset is (50, 20); a pointer at
    // (520, 310) then moves the window to (470, 290).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void UpgradePanelWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        QWidget::mouseMoveEvent(event);
}

void UpgradePanelWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void UpgradePanelWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape together with a modifier is left to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpgradePanelWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Emitted here rather than where the window is hidden, so that Escape and a caller's hide()
    // report alike.
    emit hidden();
}
