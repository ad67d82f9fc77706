// In-app notice and achievement endpoints of the REST client. Their failures
// found before sending complete on the main thread, where their callers (the
// notice list and the actions toolbar) live; answers complete on the thread
// that delivers them.
#include "VSKAPIv5.h"

#include "APIPath.h"
#include "APIQuery.h"
#include "Achievements.h"
#include "Dispatch.h"
#include "EndpointAnswer.h"
#include "UserNotification.h"
#include "VSKError.h"
#include "VeskAccountController.h"

void VSKAPIv5::getClientNotifications(bool viewed, const std::optional<QString>& createdBefore,
                                      NotificationsCompletion completion)
{
    auto finish = [completion](QList<UserNotification> notices, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(notices), std::move(error));
    };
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
    if (createdBefore)
        url = APIQuery::appending(url, QStringLiteral("created_before"), *createdBefore);
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("GET");

    handOffWithStatus(request, std::nullopt, JobPriority::High,
                      [this, request, finish](std::optional<QByteArray> body, int status,
                                              std::optional<PlatformError> error) {
                          if (const auto failure = EndpointAnswer::failure(body, status, error)) {
                              finish({}, failure);
                              return;
                          }
                          QString problem;
                          auto notices = UserNotification::decodeList(*body, &problem);
                          if (!notices) {
                              const PlatformError decodeError = EndpointAnswer::decodeError(problem);
                              errorHandler(request, decodeError,
                                           VSKError::location(__FILE__, "getClientNotifications", __LINE__));
                              finish({}, decodeError);
                              return;
                          }
                          finish(std::move(*notices), std::nullopt);
                      });
}

void VSKAPIv5::getClientNotificationsWithViewed(bool viewed, const std::optional<QString>& createdBefore,
                                                NotificationsCompletion completion)
{
    getClientNotifications(viewed, createdBefore, std::move(completion));
}

void VSKAPIv5::markNotificationViewed(const UserNotification& notification, bool viewed,
                                      NotificationCompletion completion)
{
    auto finish = [completion](std::optional<UserNotification> notice, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(notice), std::move(error));
    };
    const auto path = APIPath::join(QStringLiteral("/api/v4/client_notifications/"), notification.id);
    const QUrl url = path ? endpointURL(*path) : QUrl();
    if (!url.isValid()) {
        finish(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("PATCH");
    const QVariantMap parameters{{QStringLiteral("viewed"), viewed}};

    handOffWithStatus(request, parameters, JobPriority::High,
                      [this, request, finish](std::optional<QByteArray> body, int status,
                                              std::optional<PlatformError> error) {
                          // A refused mark is no mark: the status decides before the body.
                          if (const auto failure = EndpointAnswer::failure(body, status, error)) {
                              finish(std::nullopt, failure);
                              return;
                          }
                          QString problem;
                          auto notice = UserNotification::decode(*body, &problem);
                          if (!notice) {
                              const PlatformError decodeError = EndpointAnswer::decodeError(problem);
                              errorHandler(request, decodeError,
                                           VSKError::location(__FILE__, "markNotificationViewed", __LINE__));
                              finish(std::nullopt, decodeError);
                              return;
                          }
                          finish(std::move(notice), std::nullopt);
                      });
}

void VSKAPIv5::markNotificationViewedWithNotification(const UserNotification& notification, bool viewed,
                                                      NotificationCompletion completion)
{
    markNotificationViewed(notification, viewed, std::move(completion));
}

void VSKAPIv5::getUserAchievements(AchievementsCompletion completion)
{
    auto finish = [completion](std::optional<Achievements> achievements, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(achievements), std::move(error));
    };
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
    HttpRequest request = defaultRequest(url);

    handOffWithStatus(request, std::nullopt, JobPriority::High,
                      [this, request, finish](std::optional<QByteArray> body, int status,
                                              std::optional<PlatformError> error) {
                          if (const auto failure = EndpointAnswer::failure(body, status, error)) {
                              finish(std::nullopt, failure);
                              return;
                          }
                          QString problem;
                          auto achievements = Achievements::decode(*body, &problem);
                          if (!achievements) {
                              const PlatformError decodeError = EndpointAnswer::decodeError(problem);
                              errorHandler(request, decodeError,
                                           VSKError::location(__FILE__, "getUserAchievements", __LINE__));
                              finish(std::nullopt, decodeError);
                              return;
                          }
                          finish(std::move(achievements), std::nullopt);
                      });
}

void VSKAPIv5::getUserAchievementsWithCompletion(AchievementsCompletion completion)
{
    getUserAchievements(std::move(completion));
}
