#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class ChildProcessRegistry;
class VSKAccount;

// The services launch starts that then run on their own: identifying the
// account to analytics, the daily refresh of the access token for accounts
// without a refresh token, and ending the child processes an earlier run left
// behind. Main thread only.
class LaunchServices : public QObject
{
    Q_OBJECT
public:
    static constexpr int TokenRefreshIntervalSeconds = 86400;

    explicit LaunchServices(QObject* parent = nullptr);
    ~LaunchServices() override;

    // Sends the analytics identify call for the account, when there is one.
    void initializeWithAccount(const std::shared_ptr<VSKAccount>& account);
    // initializeWithAccount with the current account when it is valid.
    void initializeAnalytics();
    // With a valid account: initializeTokenRefreshProcess, meeting detection
    // and the certificate check, in that order. Without: nothing.
    void restartServices();
    // Drops the current daily refresh; schedules a new one (first run a day
    // from now, then every day) only for a valid account holding no refresh
    // token. Each run asks VSKAPIv5 for a new access token.
    void initializeTokenRefreshProcess();
    // The scheduled daily refresh; null when none.
    const QTimer* tokenRefreshActivity() const { return m_tokenRefreshActivity; }

    // Ends the leftovers recorded in the registry (see ChildProcessRegistry);
    // answers the pids signalled.
    QList<qint64> endLeftoverChildProcesses(ChildProcessRegistry& registry) const;

private:
    QPointer<QTimer> m_tokenRefreshActivity;
};
