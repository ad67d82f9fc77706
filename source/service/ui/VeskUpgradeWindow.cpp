/*
 * Keeps one prompt window and its feature view alive for the process and moves, fills, shows or
 * hides them on request. The first sharedController call builds both through windowDidLoad.
 * setFeature fills the view and brings the window forward, setParent places it and ties it to the
 * caller's window, and orderOut hides it without discarding anything. The window and view are held
 * by QPointer, so methods check them before use.
 */
#include "service/ui/VeskUpgradeWindow.h"

#include <algorithm>

#include "platform/Log.h"
#include "service/ui/KivraUpgradeFeatureViewController.h"
#include "service/ui/UpgradeFeatureView.h"
#include "service/ui/UpgradePanelWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <mutex>

namespace {
// Assigned only after the constructor has returned, so sharedControllerIfLoaded still answers null
// while windowDidLoad runs. Atomic because that reader does not pass through the once_flag.
std::atomic<VeskUpgradeWindow*> g_shared{nullptr};
} // namespace

VeskUpgradeWindow& VeskUpgradeWindow::sharedController()
{
    static std::once_flag once;
    // Kept for the life of the process, like the window it owns.
    std::call_once(once, [] { g_shared = new VeskUpgradeWindow(); });
    return *g_shared.load();
}

VeskUpgradeWindow* VeskUpgradeWindow::sharedControllerIfLoaded()
{
    return g_shared.load();
}

void VeskUpgradeWindow::showWithTitle(const QString& title)
{
    VeskUpgradeWindow& shared = sharedController();
    shared.setWindowTitle(title);
    shared.bringToFront();
}

VeskUpgradeWindow::VeskUpgradeWindow()
{
    windowDidLoad();
}

VeskUpgradeWindow::~VeskUpgradeWindow() = default;

void VeskUpgradeWindow::windowDidLoad()
{
    m_window = new UpgradePanelWindow();
    m_featureViewController = new KivraUpgradeFeatureViewController();
    m_featureViewController->setOnClose([] {
        if (VeskUpgradeWindow* shared = sharedControllerIfLoaded())
            shared->orderOut();
    });
    UpgradeFeatureView* view = m_featureViewController->view();
    view->setParent(m_window->contentView());
    auto* layout = new QVBoxLayout(m_window->contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

UpgradePanelWindow* VeskUpgradeWindow::window() const
{
    return m_window;
}

KivraUpgradeFeatureViewController* VeskUpgradeWindow::featureViewController() const
{
    return m_featureViewController;
}

QWidget* VeskUpgradeWindow::visualEffectView() const
{
    return m_window ? m_window->contentView() : nullptr;
}

void VeskUpgradeWindow::setFeature(int feature)
{
    setFeature(feature, QString());
}

void VeskUpgradeWindow::setFeature(int feature, const QString& message)
{
    // The feature is set before bringToFront, whose log line reads the title from the view. Work
    // queued from another thread captures this, which relies on the shared object never being
    // deleted.
    auto apply = [this, feature, message] {
        m_feature = feature;
        if (m_featureViewController)
            m_featureViewController->updateFeature(feature, message);
        bringToFront();
    };
    if (QThread::currentThread() == qApp->thread())
        apply();
    else
        QMetaObject::invokeMethod(qApp, apply, Qt::QueuedConnection);
}

void VeskUpgradeWindow::setParent(QWidget* parent)
{
    m_parent = parent;
    if (!m_window)
        return;
    QWidget* parentWindow = parent ? parent->window() : nullptr;
    if (parentWindow) {
        const QRect frame = parentWindow->frameGeometry();
        QRect own = m_window->frameGeometry();
        // Centring by example: a parent at x 100, 800 wide, and a prompt 400 wide give 100 + (800
        // - 400) / 2 = 300.
        own.moveTo(frame.x() + (frame.width() - own.width()) / 2,
                   frame.y() + (frame.height() - own.height()) / 2);
        // Over a window near the screen's edge (the one under the status
        // item) the prompt still shows whole.
        if (const QScreen* screen = QGuiApplication::screenAt(frame.center())) {
            const QRect area = screen->availableGeometry();
            // QRect::right() is left + width - 1, hence the + 1: on an area from 0 to 1919 a
            // prompt 400 wide may start at 1520 at most. The inner max keeps the upper bound from
            // falling below the lower one, which std::clamp requires; a prompt larger than the
            // area is aligned to its left or top edge.
            own.moveLeft(
                std::clamp(own.left(), area.left(), std::max(area.left(), area.right() - own.width() + 1)));
            own.moveTop(
                std::clamp(own.top(), area.top(), std::max(area.top(), area.bottom() - own.height() + 1)));
        }
        m_window->move(own.topLeft());
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect centred = m_window->frameGeometry();
            centred.moveCenter(screen->availableGeometry().center());
            m_window->move(centred.topLeft());
        }
    }
    // Shown above its parent, as a window that belongs to it.
    m_window->winId();
    // windowHandle() is null until a native window exists, which is what the winId() call above
    // brings about. Without a parent window the earlier tie is removed.
    if (QWindow* handle = m_window->windowHandle())
        handle->setTransientParent(parentWindow ? parentWindow->windowHandle() : nullptr);
    // A hidden parent gets the prompt placed but not shown.
    if (parentWindow && parentWindow->isVisible()) {
        m_window->show();
        m_window->raise();
    }
}

void VeskUpgradeWindow::bringToFront()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (m_featureViewController && m_featureViewController->view())
        Log::info(QStringLiteral("[upgrade] the prompt shows: %1")
                      .arg(m_featureViewController->view()->titleLabel()->text()));
}

void VeskUpgradeWindow::orderOut()
{
    if (m_window)
        m_window->hide();
}
