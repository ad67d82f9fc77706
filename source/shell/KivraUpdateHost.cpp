/*
 * Answers the update flow's questions and carries out its requests by passing them on to the
 * application's shared services. The object's only state is the function that finds the status
 * item, so answers about recording, permissions and the account are asked for at the moment of the
 * call. The account's email also feeds the onboarding window, and quitting goes through the event
 * loop.
 */
#include "shell/KivraUpdateHost.h"

#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/KivraConstants.h"
#include "foundation/WindowServices.h"
#include "notifications/UpdateBannerPresenter.h"
#include "service/ServiceAddresses.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"
#include "settings/VeskPermissionsManager.h"
#include "shell/RecordingControl.h"
#include "shell/VeskStatusItemController.h"

#include <QCoreApplication>

KivraUpdateHost::KivraUpdateHost(std::function<VeskStatusItemController*()> statusItem)
    : m_statusItem(std::move(statusItem))
{
}

// The recorder is asked first, so a recording still being processed counts as busy whatever the
// status item shows.
bool KivraUpdateHost::isBusy() const
{
    const RecordingControl& recording = RecordingControl::shared();
    if (recording.isRecording() || recording.isProcessing())
        return true;
    // The function may be unset or may answer null, and both mean there is no status item to make
    // the application busy. Calling it here instead of keeping its result lets a status item made
    // later be seen.
    const VeskStatusItemController* statusItem = m_statusItem ? m_statusItem() : nullptr;
    if (!statusItem)
        return false;
    const int status = statusItem->status();
    // Lists the idle states, not the busy ones: a status value added later counts as busy until it
    // is named here.
    return status != VeskStatusItemStateDefault && status != VeskStatusItemStateNotification;
}

void KivraUpdateHost::hideUpdatePanel()
{
    UpdateBannerPresenter::shared().hideUpdatePanel();
}

bool KivraUpdateHost::hasPermission(int type) const
{
    return VeskPermissionsManager::shared().hasPermission(type);
}

void KivraUpdateHost::requestPermission(int type, std::function<void(bool)> callback)
{
    VeskPermissionsManager::shared().requestPermission(type, std::move(callback));
}

void KivraUpdateHost::runOnUpdateQueue(std::function<void()> work)
{
    VeskSaveToDiskController::sharedController().updateQueue().add(QStringLiteral("appUpdate"),
                                                                   std::move(work));
}

QString KivraUpdateHost::serviceAddress() const
{
    return ServiceAddresses::baseAddress();
}

void KivraUpdateHost::trackCheckForUpdatesClicked(const QString& source)
{
    // Without an analytics client the click goes unrecorded and nothing else changes.
    if (const auto analytics = VeskSegmentClient::sharedClient())
        analytics->trackEventForCurrentUser(KivraConstants::TrackIdCheckForUpdateClicked);
}

bool KivraUpdateHost::hasValidAccount() const
{
    return VeskAccountController::hasValidAccount();
}

QString KivraUpdateHost::accountEmail() const
{
    // The local keeps the account alive while its email is read. No account gives an empty string,
    // which showOnboarding() passes on as it is.
    const auto account = VeskAccountController::sharedController().account();
    return account ? account->email() : QString();
}

void KivraUpdateHost::showOnboarding()
{
    WindowServices::shared().showOnboarding(accountEmail());
}

void KivraUpdateHost::terminate()
{
    // Queued, so quit() runs from the application's event loop after the caller has returned, and
    // on the application's thread even when this is called from another one.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
