#pragma once

#include "notifications/KivraCertificateChecks.h"
#include "notifications/KivraUpdate.h"
#include "notifications/KivraUpdaterDelegate.h"

#include <QObject>

#include <memory>
#include <optional>

class AppUpdateSaver;
class QMenu;
class UpdateHost;
class UpdateInvocation;

// The application's side of updates: when checks start and how they are
// spaced, which offered update is taken, its download and preparation, and
// when the install runs by itself or waits for the user. The main window's
// update banner calls performAppUpdate and deferAppUpdate. Main thread.
class KivraUpdateController : public QObject, public KivraUpdaterDelegate
{
    Q_OBJECT

public:
    static constexpr int AutomaticCheckDeferralHours = 12;
    static constexpr int BannerDeferralHours = 120;
    static inline const QString CheckForUpdatesTitle = QStringLiteral("Check For Updates");

    static KivraUpdateController& shared();
    // Installs the application's host; null puts the default one back.
    static void setHost(std::shared_ptr<UpdateHost> host);

    explicit KivraUpdateController(QObject* parent = nullptr);
    ~KivraUpdateController() override;

    // Launch: clears the deferral, then checks (unless deferred).
    void checkAtLaunch();
    void enableSparkle();
    // The menu item's action (a user-initiated check); other senders start an
    // automatic one.
    void checkForUpdates(bool fromMenuItem);
    std::optional<KivraUpdate> bestValidUpdateInAppcast(const QList<KivraUpdate>& items,
                                                        KivraUpdateManager& updater) override;
    void updaterDidFindValidUpdate(KivraUpdateManager& updater, const KivraUpdate& update) override;
    // fromUser: the banner's button; false for an automatic attempt.
    void performAppUpdate(bool fromUser);
    void explainAutomationThenInstall();
    void launchUpdateInvocation();
    void deferAppUpdate(int hours);
    static void removeCheckForUpdateMenuItem(QMenu* menu);
    // A start by the install after it failed (it names why in
    // KIVRA_UPDATE_FAILED): a log line and a desktop notice; the variable is
    // not handed on to Kivra's children. False when this start is no such one.
    static bool reportFailedInstall();

    KivraCertificateChecks& certificates() { return *m_certificates; }
    const std::optional<KivraUpdate>& updateItem() const { return m_updateItem; }
    bool hasUpdateInvocation() const { return m_updateInvocation != nullptr; }
    QString downloadPage() const;

Q_SIGNALS:
    // The prepared install process started (pid).
    void installStarted(qint64 pid);
    // A preparation ended: with a prepared install process or without.
    void preparationFinished(bool prepared);

private:
    // Builds the certificate checks and the update saver around the host.
    void adoptHost(std::shared_ptr<UpdateHost> host);
    UpdateHost& host() const;
    void afterPreparation(const std::shared_ptr<UpdateInvocation>& invocation, const KivraUpdate& update,
                          bool pendingInstall, bool automatic);

    std::shared_ptr<UpdateHost> m_host;
    std::unique_ptr<KivraCertificateChecks> m_certificates;
    std::unique_ptr<AppUpdateSaver> m_saver;
    std::optional<KivraUpdate> m_updateItem;
    std::shared_ptr<UpdateInvocation> m_updateInvocation;
};
