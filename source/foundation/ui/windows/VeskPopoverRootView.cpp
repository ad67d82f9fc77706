/*
 * Keeps a background widget at the bottom of whichever window holds the view. Show and
 * ParentChange events lead to viewDidMoveToWindow(), which moves the event filter to the current
 * window and finds or creates the background there. From then on the filter passes the window's
 * size and palette changes to it.
 */
#include "foundation/ui/windows/VeskPopoverRootView.h"

#include "foundation/ui/windows/VeskPopoverBackgroundView.h"

#include <QEvent>

namespace {
const char* const kBackgroundName = "VeskPopoverRootViewBackground";
}

VeskPopoverRootView::VeskPopoverRootView(QWidget* parent) : QWidget(parent) {}

bool VeskPopoverRootView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // ParentChange reaches only the widget that was itself reparented; when an ancestor moved, the
    // next Show picks up the new window.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        viewDidMoveToWindow();
    return handled;
}

void VeskPopoverRootView::viewDidMoveToWindow()
{
    QWidget* const top = window();
    if (top == this) {
        // Not inside a window of its own: nothing to paint behind.
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = nullptr;
        // Only the pointer is dropped: the background stays a child of the window the view has
        // left.
        m_background = nullptr;
        return;
    }
    if (m_window != top) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        top->installEventFilter(this);
    }
    // One background per window, also when the view comes back to it.
    auto* background = top->findChild<VeskPopoverBackgroundView*>(QLatin1String(kBackgroundName),
                                                                  Qt::FindDirectChildrenOnly);
    if (!background) {
        background = new VeskPopoverBackgroundView(top);
        background->setObjectName(QLatin1String(kBackgroundName));
        background->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    background->setBackgroundColor(top->palette().color(QPalette::Window));
    background->setGeometry(top->rect());
    // A new child starts on top of its siblings and hidden if its parent is already visible, so it
    // needs both lower() and show().
    background->lower();
    background->show();
    m_background = background;
}

bool VeskPopoverRootView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_background) {
        if (event->type() == QEvent::Resize)
            m_background->setGeometry(m_window->rect());
        else if (event->type() == QEvent::PaletteChange)
            m_background->setBackgroundColor(m_window->palette().color(QPalette::Window));
    }
    return QWidget::eventFilter(watched, event);
}
