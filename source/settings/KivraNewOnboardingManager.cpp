/*
 * Puts the onboarding screen in a hosted window and ties that window's closing to two events: the
 * screen's dismissed signal and the sign-out notification. The window is built before the base
 * class takes it over, so the constructor body can already reach the screen through
 * onboardingView. Dismissal closes the window directly, while sign-out goes through a queued call.
 */
#include "settings/KivraNewOnboardingManager.h"

#include "foundation/KivraNotificationNames.h"
#include "platform/NotificationCenter.h"
#include "settings/KivraNewOnboarding.h"

#include <QPointer>

namespace {
std::unique_ptr<KivraHostedWindow> onboardingWindow()
{
    auto window = std::make_unique<KivraHostedWindow>(
        QSize(KivraNewOnboardingManager::WindowWidth, KivraNewOnboardingManager::WindowHeight));
    window->setContentView(new KivraNewOnboarding);
    return window;
}
} // namespace

KivraNewOnboardingManager::KivraNewOnboardingManager(QObject* parent)
    : KivraHostedWindowManager(onboardingWindow(), parent)
{
    if (KivraNewOnboarding* view = onboardingView()) {
        // The screen is done with: its window closes, and stays with us.
        connect(view, &KivraNewOnboarding::dismissed, this, [this] {
            if (window())
                window()->close();
        });
    }
    NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::AccountDidSignOut,
        [this](const Notification&) { hideKivraOnboardingWindow(); }, this);
}

KivraNewOnboardingManager::~KivraNewOnboardingManager()
{
    // The observer's lambda holds a plain pointer to this manager, so it has to be gone before the
    // object is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

KivraNewOnboarding* KivraNewOnboardingManager::onboardingView() const
{
    return window() ? qobject_cast<KivraNewOnboarding*>(window()->contentView()) : nullptr;
}

void KivraNewOnboardingManager::showKivraOnboardingWindow()
{
    showWindow();
}

void KivraNewOnboardingManager::hideKivraOnboardingWindow()
{
    QPointer<KivraNewOnboardingManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // By the time the queued call runs, the manager or its window may no longer exist.
            if (self && self->window())
                self->window()->close();
        },
        Qt::QueuedConnection);
}
