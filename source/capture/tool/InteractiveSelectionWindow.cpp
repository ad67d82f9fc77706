/*
 * Shows a still picture of the desktop under a dark shade and turns mouse and key input into one
 * global rectangle, sent with selected, or into cancelled. A press stores m_anchor, a move updates
 * m_selection or m_hovered and repaints, and a release works out the result from the anchor and
 * the pointer. These rectangles stay in global coordinates until painting, where toLocal shifts
 * them to the window's own. The window does not close itself: whoever receives the signal has to
 * do that.
 */
#include "capture/tool/InteractiveSelectionWindow.h"

#include "platform/desktop/ScreenshotTool.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// A press and release closer than this is a click, not a drag.
constexpr int kDragThreshold = 3;

} // namespace

InteractiveSelectionWindow::InteractiveSelectionWindow(const QImage& desktop, const QRect& geometry,
                                                       QList<WindowList::Window> windows, bool windowMode,
                                                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint),
      m_desktop(desktop), m_geometry(geometry), m_windows(std::move(windows)), m_windowMode(windowMode)
{
    setWindowTitle(QString::fromLatin1(ScreenshotTool::selectionWindowTitle));
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // window; it does so by drawing the still first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setGeometry(geometry);
}

void InteractiveSelectionWindow::start()
{
    show();
    raise();
    activateWindow();
    // Without a window manager nothing gives an override-redirect window the
    // keyboard; take it (and the pointer) once the window is mapped.
    QTimer::singleShot(0, this, [this] {
        grabKeyboard();
        grabMouse();
    });
}

// The list runs front to back, so the first hit is the window the user sees at that point. Other
// layers are passed over, and the bounds are cut to the still: with the still starting at x = 0, a
// window at x = -50 of width 200 yields x = 0 and width 150. A point over no window gives nothing.
std::optional<QRect> InteractiveSelectionWindow::windowAt(const QPoint& global) const
{
    for (const WindowList::Window& window : m_windows) {
        if (window.layer == WindowList::NormalLayer && window.bounds.contains(global))
            return window.bounds.intersected(m_geometry);
    }
    return std::nullopt;
}

void InteractiveSelectionWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), m_desktop);
    const QRect highlight = m_windowMode ? m_hovered.value_or(QRect()) : m_selection;
    QRegion shade(rect());
    if (!highlight.isEmpty())
        shade -= QRegion(toLocal(highlight));
    painter.setClipRegion(shade);
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    painter.setClipping(false);
    if (!highlight.isEmpty()) {
        painter.setPen(QPen(QColor(255, 255, 255, 220), 1, Qt::DashLine));
        painter.drawRect(toLocal(highlight).adjusted(0, 0, -1, -1));
    }
    if (m_windowMode)
        paintHint(painter);
}

QRect InteractiveSelectionWindow::hintRect() const
{
    if (!m_windowMode)
        return {};
    const QFontMetrics metrics(font());
    QFont bold = font();
    bold.setBold(true);
    const int padding = 14;
    const int width =
        qMax(QFontMetrics(bold).horizontalAdvance(WindowHint), metrics.horizontalAdvance(WindowHintKeys)) +
        2 * padding;
    const int height = 2 * metrics.height() + 2 * padding + 4;
    // On the screen under the pointer, a third of the way down.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    const QRect area = toLocal(screen ? screen->geometry().intersected(m_geometry) : m_geometry);
    return QRect(area.left() + (area.width() - width) / 2, area.top() + area.height() / 3, width, height);
}

void InteractiveSelectionWindow::paintHint(QPainter& painter) const
{
    const QRect box = hintRect();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 24, 31, 215));
    painter.drawRoundedRect(box, 8, 8);
    const QFontMetrics metrics(font());
    // The 14 and the 4 repeat the padding and line gap of hintRect and must change with them. With
    // a line height of 16 the box is 64 high: the lines start at 14 and 34, and 14 is left below.
    const QRect first(box.left(), box.top() + 14, box.width(), metrics.height());
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    painter.drawText(first, Qt::AlignCenter, WindowHint);
    painter.setFont(font());
    painter.setPen(QColor(220, 224, 230));
    painter.drawText(first.translated(0, metrics.height() + 4), Qt::AlignCenter, WindowHintKeys);
}

void InteractiveSelectionWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_anchor = event->globalPosition().toPoint();
    m_selection = QRect();
}

void InteractiveSelectionWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (m_windowMode) {
        m_hovered = windowAt(global);
    } else if (m_anchor) {
        m_selection = QRect(*m_anchor, global).normalized().intersected(m_geometry);
    }
    update();
}

void InteractiveSelectionWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // Without an anchor the press was not seen, or Space dropped it while the button was down;
    // such a release chooses nothing.
    if (event->button() != Qt::LeftButton || !m_anchor)
        return;
    const QPoint global = event->globalPosition().toPoint();
    // Distances are summed over both axes: a move of (1, 1) counts 2 and is a click, (2, 1) counts
    // 3 and is a drag.
    const bool dragged = (global - *m_anchor).manhattanLength() >= kDragThreshold;
    const QPoint anchor = *m_anchor;
    m_anchor.reset();
    if (m_windowMode) {
        if (const auto window = windowAt(global); window && !window->isEmpty())
            Q_EMIT selected(*window);
        return;
    }
    if (!dragged)
        return;
    // Corners inclusive: a drag from (10, 10) to (110, 60) takes 100 x 50 pixels.
    const QRect area = QRect(QPoint(qMin(anchor.x(), global.x()), qMin(anchor.y(), global.y())),
                             QSize(qAbs(global.x() - anchor.x()), qAbs(global.y() - anchor.y())))
                           .intersected(m_geometry);
    if (!area.isEmpty())
        Q_EMIT selected(area);
}

void InteractiveSelectionWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        Q_EMIT cancelled();
        return;
    case Qt::Key_Space:
        m_windowMode = !m_windowMode;
        m_anchor.reset();
        m_selection = QRect();
        // A key event brings no mouse position, so the pointer is asked for; the highlight then
        // appears without waiting for a move.
        m_hovered = windowAt(QCursor::pos());
        update();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
