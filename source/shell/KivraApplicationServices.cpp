#include "shell/KivraApplicationServices.h"

#include "annotate/editor/VeskAnnotateManager.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "mainwindow/VeskWindowController.h"
#include "notifications/UserNotificationsHost.h"
#include "notifications/UserNotificationsPushObserver.h"
#include "notifications/VeskNotification.h"
#include "notifications/VeskNotificationHost.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/SystemNotifications.h"
#include "service/VeskAccountController.h"
#include "shell/KivraAnnotateWiring.h"
#include "shell/KivraDelegate.h"
#include "shell/KivraMenuCommands.h"
#include "shell/KivraRecordingCommands.h"
#include "shell/KivraScreenshotWiring.h"
#include "shell/KivraUserNotificationsService.h"
#include "shell/RecordingControl.h"
#include "shell/VeskStatusItemController.h"
#include "shell/VeskURLSchemeManager.h"
#include "upload/VeskUploadController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>

#include <atomic>

namespace {
// What the notices ask of the application: the drops list, the upload retry;
// the rest as the default host does it.
class KivraNotificationHost final : public VeskNotificationHost
{
public:
    // The recording control answers on the main thread; another thread gets
    // the answer last read there.
    bool isRecording() const override
    {
        if (Dispatch::isMainThread())
            m_recording = RecordingControl::shared().isRecording();
        return m_recording;
    }
    VSKDropRef dropForIdentifier(const QString& identifier) const override
    {
        const auto* drops = DropsController::shared().drops();
        return drops ? drops->dropForIdentifier(identifier) : VSKDropRef();
    }
    void prepareFetchedDrop(const VSKDropRef& drop) override { drop->setLocalURL(drop->prepareCacheURL()); }
    void retryLastUpload() override { VeskUploadController::sharedController().retryLastUpload(); }
    void showNotificationsPanel() override { UserNotificationsHost::shared().showNotificationsPanel(); }
    void openAnnotate(const VSKDropRef& drop) override
    {
        if (drop)
            VeskAnnotateManager::sharedManager().openAnnotate(drop, false);
    }

private:
    mutable std::atomic<bool> m_recording{false};
};

// The in-app notices live in the delegate's current list for the whole run.
class KivraUserNotificationsHost final : public UserNotificationsHost
{
public:
    explicit KivraUserNotificationsHost(KivraDelegate* delegate) : m_delegate(delegate) {}
    QList<UserNotification> currentNotifications() const override
    {
        if (!m_delegate)
            return UserNotificationsHost::currentNotifications();
        QList<UserNotification> notices;
        for (const QVariant& value : m_delegate->currentNotifications())
            if (value.canConvert<UserNotification>())
                notices.append(value.value<UserNotification>());
        return notices;
    }
    void setCurrentNotifications(const QList<UserNotification>& notifications) override
    {
        if (!m_delegate) {
            UserNotificationsHost::setCurrentNotifications(notifications);
            return;
        }
        QVariantList values;
        for (const UserNotification& notice : notifications)
            values.append(QVariant::fromValue(notice));
        m_delegate->setCurrentNotifications(values);
    }

private:
    QPointer<KivraDelegate> m_delegate;
};
} // namespace

KivraApplicationServices::KivraApplicationServices(KivraDelegate* delegate) : m_delegate(delegate)
{
    VeskNotification::setHost(std::make_shared<KivraNotificationHost>());
    // The notices ask the web service through the REST client.
    UserNotificationsService::install(std::make_shared<KivraUserNotificationsService>());
    // Without a notification server, notices show as the status item's balloon.
    QPointer<KivraDelegate> owner(delegate);
    SystemNotifications::shared().setFallback([owner](const QString& title, const QString& body) {
        if (owner && owner->statusItemController())
            owner->statusItemController()->showMessage(title.isEmpty() ? QStringLiteral("Kivra") : title,
                                                       body);
    });
    KivraScreenshotWiring::install();
    KivraAnnotateWiring::install();
    if (delegate)
        delegate->installCollectionPopoverServices();
    UserNotificationsHost::install(std::make_shared<KivraUserNotificationsHost>(delegate));
    m_pushedNotices = std::make_unique<UserNotificationsPushObserver>();
    KivraRecordingCommands::bindShortcuts();
}

KivraApplicationServices::~KivraApplicationServices()
{
    if (QCoreApplication::instance())
        SystemNotifications::shared().setFallback({});
    VeskNotification::setHost(nullptr);
    UserNotificationsService::install(nullptr);
    m_pushedNotices.reset();
    UserNotificationsHost::install(nullptr);
    closeWindows();
}

void KivraApplicationServices::closeWindows()
{
    if (!m_windowController)
        return;
    // The recording setup's view belongs to its helper: it leaves the window
    // before the window goes, or both would delete it.
    if (m_windowController->isWindowLoaded()) {
        m_windowController->hideRecordingController();
        // The helper goes on the next turn of the event loop; there is none
        // left at quit, so that turn is taken here.
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    }
    // The sign-in screen's web view goes the way Qt expects, through the event
    // queue, while the application object still exists.
    if (QWidget* window = m_windowController->isWindowLoaded() ? m_windowController->window() : nullptr)
        window->hide();
    m_windowController->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void KivraApplicationServices::notifyError(const QString& title, const QString& description)
{
    Log::info(QStringLiteral("[notice] %1 %2").arg(title, description));
    VeskNotification::notifyErrorWithTitle(title, description);
}

void KivraApplicationServices::showModalAlert(const QString& message, const QString& button)
{
    QMessageBox box;
    box.setText(message);
    box.addButton(button, QMessageBox::AcceptRole);
    DialogPresenter::run(&box);
}

void KivraApplicationServices::endRecordingAndPanels(bool permissions)
{
    // A recording left running would have no account to go to.
    KivraRecordingCommands::shared().cancelRecording();
    if (m_windowController && m_windowController->isWindowLoaded()) {
        m_windowController->hideRecordingController();
        m_windowController->hideMoreActions();
        m_windowController->hideNotificationsPanel();
    }
    if (permissions && m_delegate)
        m_delegate->hidePermissionsWindow();
}

void KivraApplicationServices::signOut(const QString& sender)
{
    endRecordingAndPanels(false);
    AnalyticsReporter::shared().trackEvent(QStringLiteral("user_signed_out"), {}, sender);
    Log::info(QStringLiteral("[session] signing out%1")
                  .arg(sender.isEmpty() ? QString() : QStringLiteral(" from ") + sender));
    // The main window follows the account: without one it turns to its
    // sign-in screen and shows it. Settings belong to the account that left.
    VeskAccountController::signOutOfCurrentAccount();
    if (KivraMenuCommands* commands = KivraMenuCommands::current())
        commands->hidePreferences();
    showMainWindow();
}

void KivraApplicationServices::showMainWindow()
{
    createWindowController()->showWindow();
}

void KivraApplicationServices::hideMainWindow()
{
    // A window never loaded has nothing to hide.
    if (m_windowController && m_windowController->isWindowLoaded())
        m_windowController->hideWindow();
}

void KivraApplicationServices::loadAuthInProgress()
{
    if (m_windowController)
        m_windowController->loadAuthInProgress();
}

void KivraApplicationServices::loadAuth(bool show)
{
    createWindowController()->loadAuth(show);
}

void KivraApplicationServices::handleURL(const QUrl& url)
{
    VeskURLSchemeManager::handleUrl(url);
}

void KivraApplicationServices::showPreferences(const QString& tab)
{
    if (KivraMenuCommands* commands = KivraMenuCommands::current())
        commands->showPreferences(tab);
    else
        ApplicationServices::showPreferences(tab);
}

void KivraApplicationServices::showOnboarding(const QString& email)
{
    Q_UNUSED(email); // the onboarding reads the signed-in account itself
    if (m_delegate)
        m_delegate->showOnboarding();
}
