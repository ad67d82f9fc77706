/*
 * Hands each notice to the main thread's event queue and keeps the current one in a State shared
 * with the queued calls. State::show closes the previous notice, builds a view with its controller
 * and wires closing between them; placeAndShow then positions the view, fades it in and starts its
 * countdown. When a notice closes, a queued slot clears activeController, provided that notice is
 * still the current one.
 */
#include "notifications/KivraNotificationCenter.h"

#include "notifications/KivraNotificationView.h"
#include "notifications/KivraNotificationWindowController.h"
#include "notifications/WindowFade.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

struct KivraNotificationCenter::State
{
    QPointer<KivraNotificationWindowController> activeController;

    void show(const QString& title, const QString& message, double timeout, std::function<void()> action,
              const std::weak_ptr<State>& self)
    {
        // The new notice replaces the one shown.
        if (activeController) {
            KivraNotificationWindowController* old = activeController;
            // Cleared before closing, so code that runs during the close already finds no active
            // notice.
            activeController = nullptr;
            old->close();
        }
        auto* view = new KivraNotificationView(title, message, std::move(action), timeout);
        // The view is the controller's parent and deletes itself on close, taking the controller
        // with it; hence the QPointer in the close callback.
        auto* controller = new KivraNotificationWindowController(view, view);
        QPointer<KivraNotificationWindowController> weakController(controller);
        view->onRequestClose = [weakController] {
            if (weakController)
                weakController->close();
        };
        activeController = controller;
        placeAndShow(view);
        // Delivered through the event queue: by then a replacing notice may be
        // the active one, which this closing must leave alone.
        QObject::connect(
            view, &KivraNotificationView::windowWillClose, QCoreApplication::instance(),
            [self, controller] {
                const auto state = self.lock();
                if (state && state->activeController == controller)
                    state->activeController = nullptr;
            },
            Qt::QueuedConnection);
    }

    static void placeAndShow(KivraNotificationView* view)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) {
            Log::info(QStringLiteral("[notifications] no screen for the floating notice"));
            return;
        }
        view->setGeometry(frameFor(view->size(), screen->availableGeometry()));
        WindowFade::fadeIn(view, 0.0, WindowFade::PresentationFunction::orderFront, 0.25, 1.0);
        // Bar and remaining time are put back to the start before the timer runs, because
        // handleTick measures progress from the remaining time.
        view->setConstraintProgressWidth(0);
        view->setRemainingTime(view->fullTimeout());
        view->startDismissTimer();
    }
};

KivraNotificationCenter::KivraNotificationCenter() : m_state(std::make_shared<State>()) {}

KivraNotificationCenter::~KivraNotificationCenter() = default;

void KivraNotificationCenter::showNotificationWithTitle(const QString& title, const QString& message,
                                                        double timeout, std::function<void()> action)
{
    // The queued call owns a share of the State. The close slot gets only a weak one, so an open
    // notice does not keep the State of a dropped centre alive.
    std::shared_ptr<State> state = m_state;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, title, message, timeout, action = std::move(action)]() mutable {
            state->show(title, message, timeout, std::move(action), state);
        },
        Qt::QueuedConnection);
}

KivraNotificationWindowController* KivraNotificationCenter::activeController() const
{
    return m_state->activeController;
}

QRect KivraNotificationCenter::frameFor(const QSize& windowSize, const QRect& availableArea)
{
    // For a 1920 x 1040 area at (0, 0), a 380 x 80 window gets x = 1920 - 380 - 24 = 1516 and y =
    // 24.
    return QRect(
        QPoint(availableArea.x() + availableArea.width() - windowSize.width() - 24, availableArea.y() + 24),
        windowSize);
}
