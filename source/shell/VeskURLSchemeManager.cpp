/*
 * Turns an incoming URL into an application command and runs it through the shared services.
 * handleUrl holds a URL back until the application is ready, commandFor maps its host to a
 * command, and the switch dispatches the work to the main thread. Sign-in takes longer: signIn
 * reads the tokens from the query, handleLogin exchanges them for account data a second later, and
 * the resulting account is announced by a notification.
 */
#include "shell/VeskURLSchemeManager.h"

#include "foundation/CommandServices.h"
#include "foundation/KivraConstants.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/SessionServices.h"
#include "foundation/UploadServices.h"
#include "foundation/VeskPreferences.h"
#include "foundation/WindowServices.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/SignInState.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"
#include "service/VeskSegmentEvent.h"

#include <QTimer>
#include <QUrlQuery>

#include <atomic>

namespace {
// Starts false, so URLs that arrive during launch wait until setAppIsReady(true).
std::atomic_bool g_ready{false};

void signIn(const QUrl& url)
{
    // Only a sign-in the user started in this run may change the account;
    // an address from anywhere else must not switch it.
    if (!SignInState::isPending()) {
        Log::info(QStringLiteral("[URL scheme command] Sign-in link ignored: no sign-in is pending."));
        return;
    }
    Dispatch::onMainThread([] { WindowServices::shared().loadAuthInProgress(); });
    QString token;
    QString refreshToken;
    // Values are percent-decoded here. When a name occurs twice the last value wins, and unknown
    // names are ignored.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& item : items) {
        if (item.first == QLatin1String("token"))
            token = item.second;
        else if (item.first == QLatin1String("refresh_token"))
            refreshToken = item.second;
    }
    // The window comes up either way; without a token it shows the sign-in page again, and the
    // function ends below without a login request.
    Dispatch::onMainThread([showSignIn = token.isEmpty()] {
        WindowServices::shared().showMainWindow();
        if (showSignIn)
            WindowServices::shared().loadAuth(true);
    });
    if (token.isEmpty())
        return;
    // The tokens are copied into the delayed call, since the URL is gone by then. A missing
    // refresh token is passed on as an empty string.
    Dispatch::afterOnMain(1000,
                          [token, refreshToken] { VeskURLSchemeManager::handleLogin(token, refreshToken); });
}

// The URL's last path component, decoded; empty when the path has none.
QString lastPathComponent(const QUrl& url)
{
    // Everything after the last slash: "/a/b" gives "b", while "/a/" gives an empty string.
    return url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
}

void annotate(const QUrl& url)
{
    // Without a valid account the link is dropped before anything is logged or dispatched.
    if (!VeskAccountController::hasValidAccount())
        return;
    Log::info(QStringLiteral("[URL scheme command] Annotate."));
    Dispatch::onMainThread([slug = lastPathComponent(url)] { CommandServices::shared().annotate(slug); });
}

void openDropNamed(const QUrl& url)
{
    const QString name = lastPathComponent(url);
    // A link such as one ending in a slash names no drop, so nothing is opened.
    if (name.isEmpty())
        return;
    Dispatch::onMainThread([name] { CommandServices::shared().openDropNamed(name); });
}
} // namespace

VeskURLSchemeManager::Command VeskURLSchemeManager::commandFor(const QUrl& url)
{
    // The position in this list is cast to Command, so the entries must stay in the order of the
    // enumeration; a new command has to be added at the same place in both.
    static const QStringList hosts = {
        QStringLiteral("flyout"),      QStringLiteral("uploadFromPasteboard"),
        QStringLiteral("screenshot"),  QStringLiteral("screen_recording"),
        QStringLiteral("annotate"),    QStringLiteral("record_webcam"),
        QStringLiteral("auth"),        QStringLiteral("file"),
        QStringLiteral("preferences"), QStringLiteral("logout"),
    };
    // URL hosts carry no case (QUrl keeps them in lower case), while some
    // commands are written in camel case.
    const QString host = url.host();
    // Ignoring case lets "uploadfrompasteboard", as QUrl delivers it, match the entry at index 1.
    for (qsizetype index = 0; index < hosts.size(); ++index) {
        if (hosts.at(index).compare(host, Qt::CaseInsensitive) == 0)
            return static_cast<Command>(index);
    }
    const QString text = url.toString();
    if (text.size() >= 7 && text.startsWith(QLatin1String("file://")))
        return File;
    return NotFound;
}

void VeskURLSchemeManager::setAppIsReady(bool ready)
{
    g_ready = ready;
}

bool VeskURLSchemeManager::appIsReady()
{
    return g_ready.load();
}

void VeskURLSchemeManager::handleUrl(const QUrl& url)
{
    if (!appIsReady()) {
        Log::info(QStringLiteral("[URL scheme command] App not yet ready, deferring url handler..."));
        // Tries again every second, with its own copy of the URL, for as long as the application
        // is not ready. Each waiting URL has its own timer, so several are all kept.
        Dispatch::afterOnMain(1000, [url] { handleUrl(url); });
        return;
    }
    switch (commandFor(url)) {
    case Flyout:
        Log::info(QStringLiteral("[URL scheme command] Open Window"));
        Dispatch::onMainThread([] { WindowServices::shared().showMainWindow(); });
        return;
    case UploadFromPasteboard:
        Log::info(QStringLiteral("[URL scheme command] Upload from pasteboard."));
        Dispatch::onMainThread([] { UploadServices::shared().uploadFromPasteboard(); });
        return;
    case Screenshot:
        Log::info(QStringLiteral("[URL scheme command] Take screenshot."));
        Dispatch::onMainThread([] { CommandServices::shared().takeScreenshot(); });
        return;
    case ScreenRecording:
        Log::info(QStringLiteral("[URL scheme command] Record screen."));
        // The HD preference is read now and carried along, so a change made before the main thread
        // gets to it has no effect on this recording.
        Dispatch::onMainThread(
            [inHD = VeskPreferences::shouldRecordInHD()] { CommandServices::shared().recordScreen(inHD); });
        return;
    case Annotate:
        annotate(url);
        return;
    case RecordWebcam:
        Log::info(QStringLiteral("[URL scheme command] Record webcam."));
        Dispatch::onMainThread([] { CommandServices::shared().recordWebcam(); });
        return;
    case Auth:
        signIn(url);
        return;
    case File:
        openDropNamed(url);
        return;
    case Preferences:
        Dispatch::onMainThread([] { WindowServices::shared().showPreferences(QStringLiteral("pro")); });
        return;
    case Logout:
        Dispatch::asyncMain([] { SessionServices::shared().signOut(); });
        return;
    case NotFound:
        // Only the command: its path and query, like a sign-in's, may carry a secret.
        Log::info(QStringLiteral("[URL scheme command] Not found: %1")
                      .arg(url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePort | QUrl::RemovePath |
                                        QUrl::RemoveQuery | QUrl::RemoveFragment)
                               .toString()));
        return;
    }
}

// Asks the service for the account behind the token and continues in the callback. A missing
// dictionary is the sign of failure, and the error may be missing as well, hence the "(null)"
// texts. Analytics are skipped when there is no client.
void VeskURLSchemeManager::handleLogin(const QString& token, const QString& refreshToken)
{
    VSKAPIv5::shared().logInWith(
        token, false,
        [refreshToken](std::optional<QVariantMap> dictionary, std::optional<PlatformError> error) {
            if (!dictionary) {
                // Replaces the progress page that signIn put up, so the user can try again.
                Dispatch::onMainThread([] { WindowServices::shared().loadAuth(false); });
                Log::error(QStringLiteral("[URL scheme command] Login error: %1")
                               .arg(error ? error->debugDescription() : QStringLiteral("(null)")));
                if (const auto analytics = VeskSegmentClient::sharedClient())
                    analytics->trackEventForCurrentUser(
                        KivraConstants::TrackIdSignedIn,
                        {{QStringLiteral("success"), QStringLiteral("false")},
                         {QStringLiteral("type"), QStringLiteral("BrowserAuth")},
                         {QStringLiteral("reason"),
                          error ? error->localizedDescription() : QStringLiteral("(null)")}},
                        VeskSegmentEvent::Source::medium(KivraConstants::TrackCampaignMediumMainWindow));
                return;
            }
            Log::info(QStringLiteral("[URL scheme command] Login success."));
            const auto current = VeskAccountController::sharedController().account();
            const QString newId = dictionary->value(QStringLiteral("id")).toString();
            // Only a different account is signed out first; signing in again with the same id
            // keeps the session. The sign-out is requested before the new account is announced
            // below, so that it is meant for the old one.
            if (VeskAccountController::isValidAccount(current) && current->uid() != newId)
                Dispatch::onMainThread([] { SessionServices::shared().signOut(); });
            const auto account = VSKAccount::fromAccountDictionary(*dictionary, refreshToken);
            if (const auto analytics = VeskSegmentClient::sharedClient()) {
                // The user is identified before the event is sent, so that the sign-in is counted
                // for the new account.
                analytics->identifyAnonymousUser(account->uid());
                analytics->sendIdentifyTrack(*account);
                analytics->trackEventForCurrentUser(
                    KivraConstants::TrackIdSignedIn,
                    {{QStringLiteral("success"), QStringLiteral("true")},
                     {QStringLiteral("type"), QStringLiteral("Webauth")}},
                    VeskSegmentEvent::Source::medium(KivraConstants::TrackCampaignMediumMainWindow));
            }
            // The account is not stored here; the notification carries it to whoever observes the
            // sign-in.
            NotificationCenter::defaultCenter().postOnMainThread(
                KivraNotificationNames::AccountDidAuthenticate, QVariant::fromValue(account));
        });
}
