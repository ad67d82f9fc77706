/*
 * Draws a coloured ring around the pointer in a small click-through window. An event enters
 * through showEvent, which stores its type, centres the window, has updateShape cut the mask for
 * that type and then asks for a repaint. The mask and paintEvent work out the same circles
 * separately, so a change of radius, pen width or Size has to be made in both.
 */
#include "recordings/MousePointerWindow.h"

#include "platform/UserDefaults.h"
#include "recordings/PointerEventMonitor.h"
#include "recordings/RecordSCKTypes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>

namespace {
QPointer<MousePointerWindow> g_window;

// The band between two radii: with outer 29 and inner 25, a disc 58 pixels wide loses its 50-pixel
// middle and a band 4 pixels wide remains.
QRegion ring(const QPoint& centre, int outer, int inner)
{
    const QRegion outside(QRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer),
                          QRegion::Ellipse);
    const QRegion inside(QRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner),
                         QRegion::Ellipse);
    return outside.subtracted(inside);
}
} // namespace

MousePointerWindow* MousePointerWindow::instance()
{
    if (!g_window) {
        // Never closed or released: it lives as long as the application.
        g_window = new MousePointerWindow();
    }
    return g_window;
}

bool MousePointerWindow::exists()
{
    return !g_window.isNull();
}

MousePointerWindow::MousePointerWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus)
{
    setWindowTitle(QStringLiteral("Mouse Pointer"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(Size, Size);
    move(-Size, -Size);
    Q_UNUSED(RecordScreenLevel::screenSaverLevel0);
}

bool MousePointerWindow::isButtonEvent(int type)
{
    switch (type) {
    case PointerEventMonitor::LeftMouseDown:
    case PointerEventMonitor::LeftMouseDragged:
    case PointerEventMonitor::RightMouseDown:
    case PointerEventMonitor::RightMouseDragged:
    case PointerEventMonitor::OtherMouseDown:
    case PointerEventMonitor::OtherMouseDragged:
        return true;
    default:
        return false;
    }
}

QColor MousePointerWindow::ringColor(int type)
{
    QColor color;
    switch (type) {
    case PointerEventMonitor::LeftMouseDown:
    case PointerEventMonitor::LeftMouseDragged:
        color = QColor(0, 122, 255);
        break;
    case PointerEventMonitor::RightMouseDown:
    case PointerEventMonitor::RightMouseDragged:
        color = QColor(175, 82, 222);
        break;
    case PointerEventMonitor::OtherMouseDown:
    case PointerEventMonitor::OtherMouseDragged:
        color = QColor(255, 149, 0);
        break;
    default:
        return QColor(0, 0, 0, 0);
    }
    // Alpha becomes 204, but paintEvent draws with 255; within this class the alpha merely tells a
    // button event from the transparent default.
    color.setAlphaF(0.8f);
    return color;
}

// Unrelated to QWidget's handler of the same name, which takes a QShowEvent. Coordinates are cut
// to whole pixels: x = 500.7 puts the left edge at 500 - 35 = 465.
void MousePointerWindow::showEvent(int type, QPointF location)
{
    m_eventType = type;
    move(int(location.x()) - Size / 2, int(location.y()) - Size / 2);
    // The mask is set before show(), so the window does not appear in the shape of an earlier
    // event.
    updateShape();
    if (!isVisible())
        show();
    raise();
    update();
}

void MousePointerWindow::updateShape()
{
    const QPoint centre(Size / 2, Size / 2);
    QRegion shape;
    if (isButtonEvent(m_eventType))
        shape = ring(centre, 29, 25);
    const bool showMouse = UserDefaults::standard().objectForKey(QStringLiteral("showMouse")).isValid()
                               ? UserDefaults::standard().boolForKey(QStringLiteral("showMouse"))
                               : true;
    // paintEvent paints the centre dot for any button event; leaving it out of the mask is what
    // hides it while showMouse is true or unset.
    if (!showMouse && ringColor(m_eventType).alpha() > 0)
        shape += QRegion(QRect(centre.x() - 4, centre.y() - 4, 8, 8), QRegion::Ellipse);
    // An empty shape would unshape the window; a single transparent pixel stands for nothing.
    if (shape.isEmpty())
        shape = QRegion(0, 0, 1, 1);
    setMask(shape);
}

void MousePointerWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = ringColor(m_eventType);
    // Without a compositor the window cannot be translucent: the rings are drawn opaque.
    QColor solid = color;
    solid.setAlpha(255);
    if (color.alpha() > 0) {
        painter.setPen(QPen(solid, 4));
        // Radius 27 with a pen of 4 covers 25 to 29, exactly the band updateShape leaves visible;
        // the grey circle runs along its inner edge.
        painter.drawEllipse(QRectF(8, 8, Size - 16, Size - 16));
        painter.setPen(QPen(QColor(142, 142, 147), 1));
        painter.drawEllipse(QRectF(10, 10, Size - 20, Size - 20));
        painter.setPen(Qt::NoPen);
        painter.setBrush(solid);
        painter.drawEllipse(QRectF(Size / 2.0 - 4, Size / 2.0 - 4, 8, 8));
    } else {
        painter.fillRect(rect(), Qt::black);
    }
}
