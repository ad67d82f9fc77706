/*
 * Adds the window manager bypass to a widget's flags on Wayland sessions only.
 */
#include "platform/desktop/SelfPlacedWindow.h"

#include <QWidget>

Qt::WindowFlags SelfPlacedWindow::flags(Qt::WindowFlags flags, SessionKind::Kind session)
{
    return session == SessionKind::Wayland ? flags | Qt::X11BypassWindowManagerHint : flags;
}

void SelfPlacedWindow::apply(QWidget* window)
{
    const Qt::WindowFlags wanted = flags(window->windowFlags(), SessionKind::current());
    // Setting flags hides a window already shown, so equal flags are left alone.
    if (wanted != window->windowFlags())
        window->setWindowFlags(wanted);
}
