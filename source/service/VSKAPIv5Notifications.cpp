// In-app notice and achievement endpoints of the REST client. Their failures
// found before sending complete on the main thread, where their callers (the
// notice list and the actions toolbar) live; answers complete on the thread
// that delivers them.
#include "service/VSKAPIv5.h"

#include "foundation/UserNotification.h"
#include "platform/Dispatch.h"
#include "service/APIPath.h"
#include "service/APIQuery.h"
#include "service/Achievements.h"
#include "service/EndpointCall.h"
#include "service/VeskAccountController.h"

// Fetches up to 10 notices after two checks, account first and address second, so a signed-out
// user gets notAuthenticated whatever the address. With viewed false the "viewed" parameter is
// left out entirely; no "viewed=no" is sent.
void VSKAPIv5::getClientNotifications(bool viewed, const std::optional<QString>& createdBefore,
                                      NotificationsCompletion completion)
{
    // Failures pass an empty list rather than no list. The error alone tells a failed call from a
    // user who has no notices.
    auto finish = [completion](QList<UserNotification> notices, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(notices), std::move(error));
    };
    // Captures finish and code by value, because the block may run after this method has returned.
    auto failOnMain = [finish](APIErrorCode code) {
        Dispatch::onMainThread([finish, code] { finish({}, APIError::make(code)); });
    };
    if (!VeskAccountController::sharedController().hasValidAccount()) {
        failOnMain(APIErrorCode::notAuthenticated);
        return;
    }
    QUrl url = endpointURL(viewed ? QStringLiteral("/api/v4/client_notifications?limit=10&viewed=yes")
                                  : QStringLiteral("/api/v4/client_notifications?limit=10"));
    if (!url.isValid()) {
        failOnMain(APIErrorCode::invalidURL);
        return;
    }
    // Appended to an address that already carries a query, so it has to be added to that query and
    // not replace it. With 10 notices to a call, this is how a caller can ask for others.
    if (createdBefore)
        url = APIQuery::appending(url, QStringLiteral("created_before"), *createdBefore);
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("GET");

    // decodeList is handed over directly, while the single-object decoders in the methods below
    // are wrapped with EndpointCall::decoder. Check the signature before swapping one for the
    // other.
    EndpointCall::send(
        *this, request, std::nullopt, EndpointCall::FailureLog::Quiet,
        {__FILE__, "getClientNotifications", __LINE__}, &UserNotification::decodeList,
        [finish](const PlatformError& error) { finish({}, error); },
        [finish](QList<UserNotification> notices) { finish(std::move(notices), std::nullopt); });
}

void VSKAPIv5::getClientNotificationsWithViewed(bool viewed, const std::optional<QString>& createdBefore,
                                                NotificationsCompletion completion)
{
    getClientNotifications(viewed, createdBefore, std::move(completion));
}

// Sends the viewed state in either direction and completes with the notice decoded from the
// answer. The notification passed in is const and keeps its old state, so callers should take over
// the returned one.
void VSKAPIv5::markNotificationViewed(const UserNotification& notification, bool viewed,
                                      NotificationCompletion completion)
{
    auto finish = [completion](std::optional<UserNotification> notice, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(notice), std::move(error));
    };
    const auto request = EndpointCall::request(
        *this, APIPath::join(QStringLiteral("/api/v4/client_notifications/"), notification.id),
        QStringLiteral("PATCH"));
    // This failure calls completion directly, on the calling thread and before the method returns,
    // without the hop to the main thread that the two fetching methods make.
    if (!request) {
        finish(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    const QVariantMap parameters{{QStringLiteral("viewed"), viewed}};

    // A refused mark is no mark: the status decides before the body.
    EndpointCall::send(
        *this, *request, parameters, EndpointCall::FailureLog::Quiet,
        {__FILE__, "markNotificationViewed", __LINE__}, EndpointCall::decoder(&UserNotification::decode),
        [finish](const PlatformError& error) { finish(std::nullopt, error); },
        [finish](UserNotification notice) { finish(std::move(notice), std::nullopt); });
}

void VSKAPIv5::markNotificationViewedWithNotification(const UserNotification& notification, bool viewed,
                                                      NotificationCompletion completion)
{
    markNotificationViewed(notification, viewed, std::move(completion));
}

// Fetches the achievements behind the same two checks as getClientNotifications, in the same
// order. A failure gives no value together with an error, so an absent value is distinct from
// achievements that decode as empty.
void VSKAPIv5::getUserAchievements(AchievementsCompletion completion)
{
    auto finish = [completion](std::optional<Achievements> achievements, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(achievements), std::move(error));
    };
    // The hop to the main thread means completion may run after this method has returned, even
    // when nothing was sent; callers must not count on an immediate answer.
    auto failOnMain = [finish](APIErrorCode code) {
        Dispatch::onMainThread([finish, code] { finish(std::nullopt, APIError::make(code)); });
    };
    if (!VeskAccountController::sharedController().hasValidAccount()) {
        failOnMain(APIErrorCode::notAuthenticated);
        return;
    }
    const QUrl url = endpointURL(QStringLiteral("/api/v4/achievements"));
    if (!url.isValid()) {
        failOnMain(APIErrorCode::invalidURL);
        return;
    }
    // No method is set here, so the request goes out with the one defaultRequest gives it.
    HttpRequest request = defaultRequest(url);

    EndpointCall::send(
        *this, request, std::nullopt, EndpointCall::FailureLog::Quiet,
        {__FILE__, "getUserAchievements", __LINE__}, EndpointCall::decoder(&Achievements::decode),
        [finish](const PlatformError& error) { finish(std::nullopt, error); },
        [finish](Achievements achievements) { finish(std::move(achievements), std::nullopt); });
}

void VSKAPIv5::getUserAchievementsWithCompletion(AchievementsCompletion completion)
{
    getUserAchievements(std::move(completion));
}
