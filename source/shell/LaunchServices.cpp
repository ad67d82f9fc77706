/*
 * Starts the account-bound services at launch and restarts them when asked. The account is fetched
 * from the account controller at each call; the only state kept here is the timer of the daily
 * token refresh.
 */
#include "shell/LaunchServices.h"

#include "foundation/LaunchSteps.h"
#include "platform/ChildProcessRegistry.h"
#include "platform/Log.h"
#include "service/ReportServiceClient.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"

LaunchServices::LaunchServices(QObject* parent) : QObject(parent) {}

LaunchServices::~LaunchServices() = default;

void LaunchServices::initializeWithAccount(const std::shared_ptr<VSKAccount>& account)
{
    if (!account)
        return;
    if (const auto analytics = VeskSegmentClient::sharedClient())
        analytics->sendIdentifyTrack(*account);
    // An account without an email leaves the report client's user id as it was. The log line names
    // the account by its uid, which keeps the email out of the log.
    if (!account->email().isEmpty()) {
        ReportServiceClient::shared().setUserId(account->email());
        Log::info(QStringLiteral("[reports] report client initialised for user %1").arg(account->uid()));
    }
}

void LaunchServices::initializeAnalytics()
{
    const auto account = VeskAccountController::sharedController().account();
    if (VeskAccountController::isValidAccount(account))
        initializeWithAccount(account);
}

void LaunchServices::restartServices()
{
    if (!VeskAccountController::hasValidAccount())
        return;
    initializeTokenRefreshProcess();
    LaunchSteps::shared().restartMeetingDetection();
    LaunchSteps::shared().validateCertificates();
}

void LaunchServices::initializeTokenRefreshProcess()
{
    // Comes before the account checks on purpose: after signing out, or with an account that holds
    // a refresh token, the old timer must go even though no new one follows. Deleting null is
    // harmless, and the QPointer clears itself.
    delete m_tokenRefreshActivity.data();
    const auto account = VeskAccountController::sharedController().account();
    // Checks validity again although restartServices() has done so, because this method is public
    // and can be called on its own.
    if (!VeskAccountController::isValidAccount(account) || !account->refreshToken().isEmpty())
        return;
    m_tokenRefreshActivity = new QTimer(this);
    // 86400 seconds are 86,400,000 milliseconds, well within the int range that QTimer counts in.
    // The timer repeats, and its first timeout comes after one full interval.
    m_tokenRefreshActivity->setInterval(std::chrono::seconds(TokenRefreshIntervalSeconds));
    connect(m_tokenRefreshActivity, &QTimer::timeout, this, [] {
        Log::info(QStringLiteral("[token] daily refresh of the access token"));
        // The result is only logged. A refresh that fails isn't tried again early; the timer keeps
        // running and asks again at the next timeout.
        VSKAPIv5::shared().refreshJustToken([](bool refreshed) {
            Log::info(QStringLiteral("[token] daily refresh finished: %1")
                          .arg(refreshed ? QStringLiteral("refreshed") : QStringLiteral("not refreshed")));
        });
    });
    m_tokenRefreshActivity->start();
}

QList<qint64> LaunchServices::endLeftoverChildProcesses(ChildProcessRegistry& registry) const
{
    return registry.terminateLeftovers();
}
