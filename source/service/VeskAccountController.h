#pragma once

#include "service/VSKAccount.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class VeskPusherClient;

// The single owner of the signed-in account: restores it at launch from the
// settings and the token file, refreshes it from the service, takes new
// accounts from sign-in, archives every change under "accountv5" (never the
// tokens), hands the token to the REST client, runs the push channel for the
// signed-in session, and signs out.
class VeskAccountController : public QObject
{
    Q_OBJECT
public:
    static inline const QString ArchiveKey = QStringLiteral("accountv5");

    // Made on first use, which loads the stored account.
    static VeskAccountController& sharedController();
    // Tests: drop the controller (stopping its push client) so the next
    // sharedController() loads afresh.
    static void resetShared();

    static std::shared_ptr<VSKAccount> lastUsedAccount();
    static bool isValidAccount(const std::shared_ptr<VSKAccount>& account);
    static bool hasValidAccount();
    static bool isProAccount();
    // A plan is paid when its code does not contain "free".
    static bool isPaidPlanCode(const QString& code);
    // Before the controller exists (the settings' defaults are registered
    // first thing at launch), the paid-plan answer comes from the account
    // saved by the last run; the controller replaces it once made.
    static void installSavedAccountStatus();
    static void signOutOfCurrentAccount();
    // An account restored at launch learns whether it is confirmed from its
    // first refresh, a moment later. Runs `work` on the main thread once that
    // is known: at once when there is no valid account or it is confirmed,
    // otherwise when the account changes to one that is, or after `limit`.
    // Nothing runs when `context` is gone.
    static bool isConfirmationPending();
    static void whenConfirmationIsKnown(QObject* context, int limitMs, std::function<void()> work);

    ~VeskAccountController() override;

    std::shared_ptr<VSKAccount> account() const;
    // Replaces the account without any of the update steps (tests, callers
    // that only need the token holder). Every change is announced with
    // "VeskAccountDidChangeNotification" on the main thread.
    void setAccount(std::shared_ptr<VSKAccount> account);

    void loadAccount();
    void refreshAccount();
    void unarchiveAccount();
    void archiveAccount();
    void removeAccount();
    void updateAccount(std::shared_ptr<VSKAccount> account);

    VeskPusherClient* pusher() const;

    // What the push channel learns of the account's organisation plan.
    // What an organisation answer says of the plan. A limit, the offers or the
    // named limits the answer has no usable value for are nothing, and the
    // plan keeps what it knew.
    struct PlanDetails
    {
        QString planName;
        QString planCode;
        bool planTrial = false;
        std::optional<qint64> gifRecordingLimit = std::nullopt;
        std::optional<qint64> recordingLimit = std::nullopt;
        std::optional<QList<std::shared_ptr<VSKPlanItem>>> items = std::nullopt;
        std::optional<QList<VSKPlanLimit>> limits = std::nullopt;
    };
    // Both change the given account (the one that was signed in when the
    // change was asked for) and archive it when it is still the current one.
    void setAccountConfirmed(bool confirmed, VSKAccount* account);
    void updatePlan(const PlanDetails& plan, VSKAccount* account);
    // The last confirmation and plan the push channel reported for the current
    // account; nothing until one arrived.
    std::optional<bool> accountConfirmed() const;
    std::optional<PlanDetails> plan() const;

    QStringList logCollectionDomains() const;
    void setLogCollectionDomains(const QStringList& domains);
    QString lastSelectedLogCollectionDomain() const;
    void setLastSelectedLogCollectionDomain(const QString& domain);
    QVariantMap requestContentDefaults() const;
    void setRequestContentDefaults(const QVariantMap& defaults);

Q_SIGNALS:
    // The signed-in account was replaced (signed in, signed out, refreshed),
    // on the controller's (main) thread.
    void accountChanged();

public:
    // System uptime in seconds; tests replace it.
    static void setUptimeProviderForTesting(std::function<double()> provider);

private:
    VeskAccountController();
    void accountDidAuthenticate(const std::shared_ptr<VSKAccount>& account);
    void startNewPusher();
    void stopPusher();
    static double systemUptime();

    mutable QMutex m_lock;
    std::shared_ptr<VSKAccount> m_account;
    std::unique_ptr<VeskPusherClient> m_pusher;
    QStringList m_logCollectionDomains;
    QString m_lastSelectedLogCollectionDomain;
    QVariantMap m_requestContentDefaults;
    quint64 m_observer = 0;
    std::optional<bool> m_pushedConfirmed;
    std::optional<PlanDetails> m_pushedPlan;
};
