/*
 * Wraps a selection view in a frameless window with the geometry of one screen, keeps the view at
 * the window's full size, and handles showing, keyboard focus and letting input through.
 */
#include "capture/VeskScreenshotSelectionWindow.h"

#include "capture/VeskScreenshotSelectionView.h"

VeskScreenshotSelectionWindow::VeskScreenshotSelectionWindow(const QRect& screenFrame, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      m_screenFrame(screenFrame)
{
    setObjectName(QStringLiteral("screenShotWindow"));
    setAccessibleName(QStringLiteral("screenShotWindow"));
    setWindowTitle(QStringLiteral("Kivra Selection"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides the window, so its owner can still use the object afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setGeometry(screenFrame);
}

void VeskScreenshotSelectionWindow::setContentView(VeskScreenshotSelectionView* view)
{
    m_contentView = view;
    // The window becomes the view's parent and deletes it with itself. Reparenting also hides a
    // widget, hence the show() below.
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

void VeskScreenshotSelectionWindow::makeKeyAndOrderFront()
{
    if (!isVisible())
        show();
    raise();
    activateWindow();
    if (m_contentView)
        m_contentView->setFocus(Qt::ActiveWindowFocusReason);
}

void VeskScreenshotSelectionWindow::setIgnoresMouseEvents(bool ignores)
{
    // Read before the flag changes, since afterwards it would be false.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowTransparentForInput, ignores);
    // Changing a window flag hides the window.
    if (visible)
        show();
}

void VeskScreenshotSelectionWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_contentView)
        m_contentView->setGeometry(rect());
}
