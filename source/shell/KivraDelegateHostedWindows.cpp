// The borderless windows the delegate holds: the new-permission window and
// the onboarding window.
#include "shell/KivraDelegate.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "foundation/WindowServices.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VeskAccountController.h"
#include "settings/KivraNewOnboardingManager.h"
#include "settings/KivraNewPermissionManager.h"

#include <QPointer>

void KivraDelegate::showPermissionsWindowRestricted(bool restricted)
{
    if (m_permissionsManager)
        return;
    // The permission window asks to accept again; an account that never went
    // through the onboarding is asked there for the first time instead.
    if (!restricted) {
        // Reached just for the unrestricted form: a restricted request skips this check. Without a
        // valid account, or when its mail needs no onboarding, the permission window below is
        // used.
        const auto account = VeskAccountController::sharedController().account();
        if (VeskAccountController::isValidAccount(account) &&
            VeskPreferences::shouldShowOnboardingToMail(account->email())) {
            Log::info(QStringLiteral("[permissions] first permissions of this account: the onboarding asks"));
            showOnboarding();
            return;
        }
    }
    Log::info(QStringLiteral("[permissions] showing the permission window (restricted: %1)")
                  .arg(restricted ? QStringLiteral("true") : QStringLiteral("false")));
    m_permissionsManager = std::make_unique<KivraNewPermissionManager>(restricted);
    connect(m_permissionsManager.get(), &KivraNewPermissionManager::hidePermissionsWindowRequested, this,
            &KivraDelegate::hidePermissionsWindow);
    // Queued, so terminateApp runs from the event loop after the manager's signal has returned,
    // not inside the manager's own call.
    connect(m_permissionsManager.get(), &KivraNewPermissionManager::quitRequested, this,
            &KivraDelegate::terminateApp, Qt::QueuedConnection);
    m_permissionsManager->showKivraPermissionsWindowWithIsRestricted(restricted);
}

void KivraDelegate::hidePermissionsWindow()
{
    QPointer<KivraDelegate> self(this);
    // The request can come from the manager's own signal, so destroying it here would delete the
    // sender while it is still emitting. If two hides are queued, the second finds no manager and
    // returns.
    Dispatch::asyncMain([self] {
        if (!self || !self->m_permissionsManager)
            return;
        if (KivraHostedWindow* window = self->m_permissionsManager->window())
            window->close();
        self->m_permissionsManager.reset();
    });
}

void KivraDelegate::showOnboarding()
{
    QPointer<KivraDelegate> self(this);
    Dispatch::onMainThread([self] {
        if (!self)
            return;
        if (!self->m_onboardingManager)
            self->m_onboardingManager = std::make_unique<KivraNewOnboardingManager>();
        // This only queues the closing. Until it runs the old manager is still held, so
        // showPermissionsWindowRestricted returns early in the meantime.
        if (self->m_permissionsManager)
            self->hidePermissionsWindow();
        WindowServices::shared().hideMainWindow();
        self->m_onboardingManager->showKivraOnboardingWindow();
    });
    // Outside the block above, so the event is tracked on each call, including those that show an
    // onboarding window made earlier.
    AnalyticsReporter::shared().trackEvent(QStringLiteral("onboarding_launched"), {}, QString());
}
