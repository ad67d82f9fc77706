#include "foundation/ui/windows/VeskPopoverWindow.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/FullScreenSpaceSupport.h"
#include "foundation/ui/windows/VeskPopoverPlacement.h"
#include "platform/SessionKind.h"
#include "platform/desktop/AllDesktops.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>

namespace {
VeskPopoverPlacement::Screen areaOf(const QScreen* screen)
{
    if (!screen)
        return {};
    return {screen->geometry(), screen->availableGeometry()};
}
} // namespace

VeskPopoverWindow::VeskPopoverWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Focus comes with showing; the panel draws as focused even without it.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    QPalette focused = palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colourRole = static_cast<QPalette::ColorRole>(role);
        focused.setBrush(QPalette::Inactive, colourRole, focused.brush(QPalette::Active, colourRole));
    }
    setPalette(focused);
}

VeskPopoverWindow::~VeskPopoverWindow()
{
    // Leaving the screen by destruction is an ordering out too.
    if (isVisible())
        hideWindow();
}

void VeskPopoverWindow::anchorToView(QWidget* view, QScreen* screen)
{
    Q_ASSERT(view);
    if (!view)
        return;
    const QWidget* window = view->window();
    anchorToRect(window->isVisible() ? window->frameGeometry() : QRect(), screen);
}

void VeskPopoverWindow::anchorToRect(const QRect& anchorFrame, QScreen* screen)
{
    const QScreen* anchorScreen =
        anchorFrame.isEmpty() ? nullptr : QGuiApplication::screenAt(anchorFrame.center());
    std::optional<VeskPopoverPlacement::Screen> target;
    if (screen && screen != anchorScreen)
        target = areaOf(screen);
    m_anchoredAt =
        VeskPopoverPlacement::topLeft(anchorFrame, areaOf(anchorScreen), target, frameGeometry().size(),
                                      VeskPreferences::shouldShowTimerInMenubar());
    m_returnsLeft = MaximumReturns;
    move(m_anchoredAt);
}

void VeskPopoverWindow::hideWindow()
{
    hide();
}

void VeskPopoverWindow::setVisible(bool visible)
{
    const bool wasVisible = isVisible();
    QWidget::setVisible(visible);
    if (wasVisible && !visible)
        FullScreenSpaceSupport::shared().windowDidHide(this);
}

void VeskPopoverWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hideWindow();
}

void VeskPopoverWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // After the minimising call has finished showing the window: the
        // panel leaves the screen instead and comes back in its normal state.
        QMetaObject::invokeMethod(
            this,
            [this] {
                hideWindow();
                setWindowState(windowState() & ~Qt::WindowMinimized);
            },
            Qt::QueuedConnection);
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // Losing focus leaves the panel up; its contents are drawn again.
        update();
    }
}

void VeskPopoverWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A Wayland compositor places the windows of XWayland clients itself, and
    // moving them back only fights it.
    if (!event->spontaneous() || !isVisible() || m_returnsLeft <= 0 || pos() == m_anchoredAt ||
        SessionKind::isWayland())
        return;
    --m_returnsLeft;
    QMetaObject::invokeMethod(
        this,
        [this, place = m_anchoredAt] {
            if (isVisible())
                move(place);
        },
        Qt::QueuedConnection);
}

void VeskPopoverWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    AllDesktops::apply(this);
    raise();
    activateWindow();
}
