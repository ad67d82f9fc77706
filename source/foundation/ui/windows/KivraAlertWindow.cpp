#include "foundation/ui/windows/KivraAlertWindow.h"

#include "platform/desktop/AllDesktops.h"
#include "platform/desktop/CompositingManager.h"

#include <QGuiApplication>
#include <QRegion>

KivraAlertWindow::KivraAlertWindow(const QRect& frame, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                          Qt::WindowTransparentForInput)
{
    setObjectName(AccessibilityIdentifier);
    setAccessibleName(AccessibilityIdentifier);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame);
}

void KivraAlertWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The show event comes before the window is mapped: the window manager
    // reads these when it maps it.
    AllDesktops::apply(this);
    // A shape outside the window: nothing of it is drawn.
    if (!CompositingManager::isRunning())
        setMask(QRegion(-1, -1, 1, 1));
    else
        clearMask();
}
