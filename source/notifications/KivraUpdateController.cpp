/*
 * Takes an update from the feed to a started install. The launch check and the menu check point
 * the shared updater at the feed with this object as its delegate; bestValidUpdateInAppcast picks
 * an item and updaterDidFindValidUpdate has the saver prepare it. The result reaches
 * afterPreparation, which keeps the invocation and decides whether performAppUpdate runs now. That
 * method goes through the busy, permission reset and automation checks before
 * launchUpdateInvocation starts the install. m_updateItem and m_updateInvocation carry the update
 * between these steps.
 */
#include "notifications/KivraUpdateController.h"

#include "foundation/KivraNotificationNames.h"
#include "foundation/PermissionsCheck.h"
#include "notifications/AppUpdateSaver.h"
#include "notifications/CertificateInfoHelper.h"
#include "notifications/KivraUpdateManager.h"
#include "notifications/UpdateHost.h"
#include "notifications/UpdateInvocation.h"
#include "platform/BuildInfo.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include "foundation/VeskPreferences.h"
#include "notifications/VeskNotification.h"
#include "platform/UserDefaults.h"
#include <QFile>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QPointer>

namespace {
QString trueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

const QString FeedURLKey = QStringLiteral("newAppcasturl");
} // namespace

KivraUpdateController& KivraUpdateController::shared()
{
    // Created on first use and never deleted, so it is not torn down among other statics at exit.
    static auto* controller = new KivraUpdateController();
    return *controller;
}

void KivraUpdateController::setHost(std::shared_ptr<UpdateHost> host)
{
    // A null host puts a default UpdateHost back, so host() always has an object to return.
    shared().adoptHost(host ? std::move(host) : std::make_shared<UpdateHost>());
}

KivraUpdateController::KivraUpdateController(QObject* parent) : QObject(parent)
{
    adoptHost(std::make_shared<UpdateHost>());
}

void KivraUpdateController::adoptHost(std::shared_ptr<UpdateHost> host)
{
    m_host = std::move(host);
    // The checks are built on a reference to the host and the saver's callbacks hold a raw pointer
    // to it, so both are rebuilt whenever the host changes.
    m_certificates = std::make_unique<KivraCertificateChecks>(*m_host);
    UpdateHost* raw = m_host.get();
    m_saver = std::make_unique<AppUpdateSaver>(AppUpdateSaver::Settings{
        [raw](std::function<void()> work) { raw->runOnUpdateQueue(std::move(work)); },
        [this] { return downloadPage(); },
        [raw] { return raw->processId(); },
    });
}

KivraUpdateController::~KivraUpdateController() = default;

UpdateHost& KivraUpdateController::host() const
{
    return *m_host;
}

QString KivraUpdateController::downloadPage() const
{
    QString base = host().serviceAddress();
    // Trailing slashes are removed so that the joined address has exactly one before "download",
    // however many the service address ends with.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/download/mac");
}

void KivraUpdateController::checkAtLaunch()
{
    VeskPreferences::setAppUpdateDownloaded(false);
    // Zero hours sets the deferral to the present moment, replacing a later one before
    // enableSparkle asks about it.
    deferAppUpdate(0);
    enableSparkle();
}

void KivraUpdateController::enableSparkle()
{
    if (VeskPreferences::appUpdatesAreDeferred())
        return;
    // Set before the check starts, so further calls during the deferral return above. The menu's
    // checkForUpdates does not look at it.
    deferAppUpdate(AutomaticCheckDeferralHours);
    KivraUpdateManager& updater = KivraUpdateManager::sharedUpdater();
    updater.setDelegate(this);
    QString feed = UserDefaults::standard().stringForKey(FeedURLKey);
    if (feed.isEmpty()) {
        QString base = host().serviceAddress();
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        feed = base + QStringLiteral("/api/v4/clients/mac/current-version");
    }
    Log::info(QStringLiteral("[Kivra] Subscribing to updates from: %1").arg(feed));
    // The address in use is written back, so the service address is consulted only while nothing
    // is stored under the key.
    UserDefaults::standard().setString(FeedURLKey, feed);
    updater.setFeedURL(QUrl(feed));
    updater.checkForUpdates(false);
}

void KivraUpdateController::checkForUpdates(bool fromMenuItem)
{
    host().activateApplication();
    KivraUpdateManager& updater = KivraUpdateManager::sharedUpdater();
    updater.setDelegate(this);
    // A feed the updater already has is kept. The fallback built here is not stored, unlike in
    // enableSparkle.
    if (updater.feedURL().isEmpty()) {
        const QString feed = UserDefaults::standard().stringForKey(FeedURLKey);
        updater.setFeedURL(QUrl(feed.isEmpty() ? host().serviceAddress() +
                                                     QStringLiteral("/api/v4/clients/mac/current-version")
                                               : feed));
    }
    if (fromMenuItem)
        host().hideUpdatePanel();
    updater.checkForUpdates(fromMenuItem);
    host().trackCheckForUpdatesClicked(fromMenuItem ? QStringLiteral("menu") : QString());
}

std::optional<KivraUpdate> KivraUpdateController::bestValidUpdateInAppcast(const QList<KivraUpdate>& items,
                                                                           KivraUpdateManager&)
{
    KivraUpdate runningBuild;
    runningBuild.setVersionString(BuildInfo::infoValue(QStringLiteral("CFBundleVersion")).toString());
    // A running version without leading digits counts as 0, so every security item with a positive
    // build number is then newer.
    const qint64 running = runningBuild.leadingBuildNumber();
    std::optional<KivraUpdate> chosen;
    for (const KivraUpdate& update : items) {
        // The last match in feed order wins. With build 100 running, the items 90 (security), 120
        // (no security) and 130 (security) leave 130.
        if (update.leadingBuildNumber() > running && update.isSecurityUpdate())
            chosen = update;
    }
    return chosen;
}

void KivraUpdateController::updaterDidFindValidUpdate(KivraUpdateManager&, const KivraUpdate& update)
{
    Log::info(
        QStringLiteral("[updates] Found update, build %1 %2").arg(update.versionString(), update.title()));
    // Stored first, because the reset check below and the later install steps read the update from
    // this member.
    m_updateItem = update;
    const bool security = update.isSecurityUpdate();
    // Both answers are taken before the preparation and travel with the callback, so
    // afterPreparation decides on the same values that were logged and given to the saver.
    const bool pendingInstall = m_certificates->isPermissionsResetPendingForUpdate(update);
    const bool automatic = !m_certificates->isPermissionResetNeeded(m_updateItem);
    Log::info(
        QStringLiteral("[updates] update cert = %1, security = %2, pending install = %3, automatic = %4")
            .arg(update.cert(), trueFalse(security), trueFalse(pendingInstall), trueFalse(automatic)));
    // The saver may answer after this controller is gone; the guarded pointer then drops the
    // answer.
    QPointer<KivraUpdateController> self(this);
    m_saver->saveAppUpdateToDisk(
        update, security, automatic,
        [self, update, pendingInstall, automatic](std::shared_ptr<UpdateInvocation> invocation) {
            if (self)
                self->afterPreparation(invocation, update, pendingInstall, automatic);
        });
}

void KivraUpdateController::afterPreparation(const std::shared_ptr<UpdateInvocation>& invocation,
                                             const KivraUpdate& update, bool pendingInstall, bool automatic)
{
    // Sent for a failed preparation too, with false, before the early return.
    Q_EMIT preparationFinished(invocation != nullptr);
    if (!invocation)
        return;
    NotificationCenter::defaultCenter().post(KivraNotificationNames::UserNotificationShouldBeShowed);
    // The leading space ties the match to the start of a number: "Kivra 7.2" matches, "Kivra 17.2"
    // does not.
    if (update.title().toLower().contains(QStringLiteral(" 7."))) {
        // Such an update starts from fresh settings, but only once its install
        // really started: a postponed or refused install keeps them, and the
        // install puts back the copy set aside here when it fails.
        invocation->afterLaunch = [] {
            Log::info(QStringLiteral("[updates] this update starts from fresh settings, removing them"));
            UserDefaults& defaults = UserDefaults::standard();
            // Pending changes are written out first, so the file copied below holds the current
            // settings.
            defaults.synchronize();
            const QString kept = defaults.path() + QStringLiteral(".before-update");
            // QFile::copy refuses to overwrite, so a copy left by an earlier update has to go
            // first.
            QFile::remove(kept);
            QFile::copy(defaults.path(), kept);
            defaults.clear();
            defaults.synchronize();
        };
    }
    // Has to be in place before any performAppUpdate below, which launches from this member. It
    // also stays there when nothing is installed now, ready for a later call.
    m_updateInvocation = invocation;
    const qint64 build = update.leadingBuildNumber();
    // A reset already made for this very update overrides the once-a-day rule and the automatic
    // flag.
    if (pendingInstall) {
        Log::info(QStringLiteral("[updates] permissions were reset for this update, installing"));
        VeskPreferences::setLastUpdatedDate();
        VeskPreferences::setLastUpdatedBuild(build);
        performAppUpdate(false);
        return;
    }
    const QDateTime last = VeskPreferences::lastUpdatedDate();
    if (last.isValid()) {
        // Calendar dates are compared, not 24-hour spans: from 23:50 to 00:10 the next day counts
        // as 1 and allows the install, while a second update on the same date gives 0 and waits.
        const qint64 days = last.date().daysTo(QDate::currentDate());
        if (days > 0 && automatic) {
            VeskPreferences::setLastUpdatedBuild(build);
            performAppUpdate(false);
        }
        return;
    }
    // No update date is recorded yet, so there is nothing to wait for.
    if (automatic) {
        VeskPreferences::setLastUpdatedDate();
        VeskPreferences::setLastUpdatedBuild(build);
        performAppUpdate(false);
    }
}

void KivraUpdateController::performAppUpdate(bool fromUser)
{
    const bool automation = host().hasPermission(PermissionsCheck::Automation);
    const bool screen = host().hasPermission(PermissionsCheck::ScreenRecording);
    Log::info(QStringLiteral(
                  "[updates] performAppUpdate from %1, update = %2 (cert %3), signing cert = %4, automation "
                  "granted = %5, screen recording granted = %6")
                  .arg(fromUser ? QStringLiteral("the Update button") : QStringLiteral("(null)"),
                       m_updateItem ? m_updateItem->versionString() : QString(),
                       m_updateItem ? m_updateItem->cert() : QString(),
                       CertificateInfoHelper::displayForm(m_certificates->currentSigningCert()),
                       trueFalse(automation), trueFalse(screen)));
    if (host().isBusy()) {
        Log::info(QStringLiteral("[updates] busy (recording/processing/status), postponing the update"));
        // With today's date recorded, the day count in afterPreparation is 0 for the rest of the
        // day, so automatic installs wait for the next date.
        VeskPreferences::setLastUpdatedDate();
        return;
    }
    // Checked before automation, so even a granted automation permission does not install past a
    // needed reset. The dereference below relies on the answer being true only when there is an
    // item.
    if (m_certificates->isPermissionResetNeeded(m_updateItem)) {
        Log::info(QStringLiteral("[updates] permissions reset needed, skipping Automatic updates alert"));
        m_certificates->resetPermissionsForUpdate(*m_updateItem);
        return;
    }
    if (automation) {
        Log::info(QStringLiteral("[updates] automation already granted, installing"));
        launchUpdateInvocation();
        return;
    }
    // Only a press of the button or a reset pending for this update may bring up the alert; other
    // background attempts end with the log line below.
    if (fromUser || (m_updateItem && m_certificates->isPermissionsResetPendingForUpdate(*m_updateItem))) {
        explainAutomationThenInstall();
        return;
    }
    Log::info(QStringLiteral("[updates] no automation permission, waiting for the Update button"));
}

void KivraUpdateController::explainAutomationThenInstall()
{
    Log::info(QStringLiteral("[updates] showing the Automatic updates alert"));
    const int response = host().runAutomaticUpdatesAlert();
    Log::info(QStringLiteral("[updates] Automatic updates alert closed with response %1").arg(response));
    // Any other response ends the attempt. The prepared invocation is kept, so a later call can
    // still use it.
    if (response != 1000)
        return;
    // The delay and the permission request both finish later, so each callback checks again that
    // the controller still exists.
    QPointer<KivraUpdateController> self(this);
    Dispatch::afterOnMain(500, [self] {
        if (!self)
            return;
        self->host().requestPermission(PermissionsCheck::Automation, [self](bool granted) {
            if (!self)
                return;
            Log::info(QStringLiteral("[updates] automation request finished, granted = %1")
                          .arg(trueFalse(granted)));
            // The reset check is repeated because the answer in performAppUpdate dates from before
            // the alert and the request.
            if (granted && !self->m_certificates->isPermissionResetNeeded(self->m_updateItem)) {
                self->launchUpdateInvocation();
            } else if (granted) {
                Log::info(
                    QStringLiteral("[updates] permissions reset needed, skipping Automatic updates alert"));
                self->m_certificates->resetPermissionsForUpdate(*self->m_updateItem);
            } else {
                // Without automation the install is not started from here; the user is sent to the
                // download page instead.
                Log::info(QStringLiteral("[updates] automation refused, opening the download page"));
                self->host().hideUpdatePanel();
                self->host().openURL(QUrl(self->downloadPage()));
            }
        });
    });
}

void KivraUpdateController::launchUpdateInvocation()
{
    Log::info(QStringLiteral("[updates] Attempting update..."));
    if (m_updateInvocation) {
        const qint64 pid = m_updateInvocation->launch();
        Log::info(QStringLiteral("[updates] install process started: %1").arg(pid));
        // Only a positive process id counts as started. Zero, a negative id and a missing
        // invocation all fall through to the manual download below.
        if (pid > 0) {
            Q_EMIT installStarted(pid);
            return;
        }
    }
    VeskNotification::notifyErrorWithTitle(QStringLiteral("A Kivra update is available"),
                                           QStringLiteral("Click OK to download the latest Kivra version."),
                                           downloadPage());
    host().hideUpdatePanel();
    Log::info(QStringLiteral(
        "[updates] Update task arrived nil.  Defer retry for 12 hours in case of aws system outage."));
    // Holds back the next automatic check, so a failed start is not repeated at once.
    deferAppUpdate(AutomaticCheckDeferralHours);
}

void KivraUpdateController::deferAppUpdate(int hours)
{
    // The widening to qint64 comes before the multiplication, so a large hour count cannot
    // overflow int; 12 hours become 43200 seconds.
    const QDateTime until = QDateTime::currentDateTime().addSecs(qint64(hours) * 3600);
    if (hours != 0)
        Log::info(
            QStringLiteral("[updates] App updates deferred until: %1").arg(until.toString(Qt::ISODate)));
    VeskPreferences::preventAppUpdateUntil(until);
    // Posted for every change, including the zero-hour one that is not logged.
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskSetDefaultStatusNotification"));
}

bool KivraUpdateController::reportFailedInstall()
{
    const QString reason = qEnvironmentVariable("KIVRA_UPDATE_FAILED");
    // Removed right after reading, so a failure is reported once and processes started later do
    // not inherit the variable.
    qunsetenv("KIVRA_UPDATE_FAILED");
    if (reason.isEmpty())
        return false;
    Log::error(QStringLiteral("[updates] the update could not be installed: %1").arg(reason));
    VeskNotification::notifyWithTitle(
        QStringLiteral("Kivra could not be updated"),
        QStringLiteral("The update failed (%1). Kivra keeps running the version "
                       "you had, with your settings.")
            .arg(reason));
    return true;
}

void KivraUpdateController::removeCheckForUpdateMenuItem(QMenu* menu)
{
    if (!menu)
        return;
    // actions() returns a list of its own, so removing from the menu does not disturb the loop.
    // The text must match exactly, and only the first match is removed.
    for (QAction* action : menu->actions()) {
        if (action->text() == CheckForUpdatesTitle) {
            menu->removeAction(action);
            return;
        }
    }
}
