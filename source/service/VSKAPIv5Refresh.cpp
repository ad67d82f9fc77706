// Token refresh of the REST client: one refresh at a time, however many
// requests were refused together.
#include "service/VSKAPIv5.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraNotificationNames.h"
#include "platform/Dispatch.h"
#include "platform/JobManager.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/APIError.h"
#include "service/SecureTokenManager.h"
#include "service/TokenRefresh.h"
#include "service/VeskAccountController.h"

// Takes the token a refused request carried and completes once it makes sense to send again.
// Suppose A, B and C were refused with the same token: A starts the refresh, B arrives during it
// and is queued, and C arrives after it, sees that the current token differs and completes at
// once. The completion must be callable, since the queued and the already-replaced paths invoke it
// without a test.
void VSKAPIv5::refreshToken(const QString& token, RefreshCompletion completion)
{
    {
        // The flag is tested and set under one lock, so two callers cannot both start a refresh.
        // The lock is released before the work below, because finishRefresh can be called directly
        // from here and takes it again.
        QMutexLocker locker(&m_refreshLock);
        if (m_isRefreshing) {
            m_refreshQueue.push_back(std::move(completion));
            return;
        }
        // Compared after the flag on purpose: the new token is set shortly before a refresh
        // finishes, and a caller arriving in between should wait in the queue until everything is
        // in place.
        if (token != this->token()) {
            locker.unlock();
            // Another refresh has already replaced the token the request carried.
            completion(std::nullopt);
            return;
        }
        // From here on, each path has to end in finishRefresh. One that did not would leave the
        // flag set, and later callers would queue without being answered.
        m_isRefreshing = true;
    }

    const auto account = VeskAccountController::sharedController().account();
    const QString refresh = account ? account->refreshToken() : QString();
    // With a refresh token the newer endpoint is used and the token sent as a parameter. Without
    // one, refreshJustToken below tries to renew the current token by itself.
    if (!refresh.isEmpty()) {
        const QUrl url = endpointURL(QStringLiteral("/api/v5/refresh_token"));
        if (!url.isValid()) {
            finishRefresh(APIError::make(APIErrorCode::invalidURL), APIError::make(APIErrorCode::invalidURL),
                          completion);
            return;
        }
        HttpRequest request = defaultRequest(url);
        request.method = QStringLiteral("PUT");
        const QVariantMap parameters{{QStringLiteral("refresh_token"), refresh}};
        inBackground([this, request, parameters, completion] {
            apiCallWith(
                request, parameters, JobPriority::High,
                [this, completion](std::optional<QByteArray> body, std::optional<PlatformError> error) {
                    handleRefreshAnswer(body, error, completion);
                });
        });
        return;
    }

    refreshJustToken([this, completion](bool replaced) {
        if (replaced) {
            finishRefresh(std::nullopt, std::nullopt, completion);
            return;
        }
        // Asks for sign-in when the fallback fails too; the caller and the waiters then both get
        // unauthorized.
        NotificationCenter::defaultCenter().postOnMainThread(
            KivraNotificationNames::AccountAuthenticationRequired);
        const PlatformError unauthorized = APIError::make(APIErrorCode::unauthorized);
        finishRefresh(unauthorized, unauthorized, completion);
    });
}

// Ends a refresh made with a refresh token. The caller and the queued waiters can be told
// different things: on a request error the caller gets unauthorized and the waiters the original
// error, while an empty or undecodable body gives the caller an error and the waiters none. Only a
// request error posts the sign-in notification.
void VSKAPIv5::handleRefreshAnswer(const std::optional<QByteArray>& body,
                                   const std::optional<PlatformError>& error,
                                   const RefreshCompletion& completion)
{
    if (error) {
        NotificationCenter::defaultCenter().postOnMainThread(
            KivraNotificationNames::AccountAuthenticationRequired);
        Log::error(QStringLiteral("[api] 401 response"));
        finishRefresh(APIError::make(APIErrorCode::unauthorized), error, completion);
        return;
    }
    if (!body || body->isEmpty()) {
        finishRefresh(APIError::make(APIErrorCode::noResponse), std::nullopt, completion);
        return;
    }
    QString problem;
    const auto decoded = TokenRefresh::decode(*body, &problem);
    if (!decoded) {
        Log::error(QStringLiteral("[api] %1").arg(problem));
        finishRefresh(APIError::make(APIErrorCode::decodeError), std::nullopt, completion);
        return;
    }
    // The new token is in place before anyone waiting sends again.
    const QString accessToken = decoded->data.refreshToken.attributes.accessToken;
    const QString refreshToken = decoded->data.refreshToken.attributes.token;
    setToken(accessToken);
    // Without an account the new token still serves this client, but nothing is saved. Saving also
    // needs a uid, because the stored tokens are kept by user.
    if (const auto account = VeskAccountController::sharedController().account()) {
        account->setToken(accessToken);
        account->setRefreshToken(refreshToken);
        if (!account->uid().isEmpty())
            SecureTokenManager::shared().saveTokens(accessToken, refreshToken, account->uid());
    }
    std::function<void()> after;
    {
        // The action is copied under the lock and run outside it, so it may use methods that take
        // the same lock.
        QMutexLocker locker(&m_refreshLock);
        after = m_afterRefresh;
    }
    // Runs while the refresh still counts as under way: a refreshToken call made from it is queued
    // until finishRefresh below, so the action must not block waiting for one. The
    // refreshJustToken path does not run it.
    if (after)
        after();
    finishRefresh(std::nullopt, std::nullopt, completion);
}

// The common end of a refresh that was started. It frees the flag, resumes the job manager, then
// answers the waiters in order of arrival and the caller last.
void VSKAPIv5::finishRefresh(const std::optional<PlatformError>& callerError,
                             const std::optional<PlatformError>& waiterError,
                             const RefreshCompletion& completion)
{
    std::vector<RefreshCompletion> waiting;
    {
        // Clearing the flag and taking the queue belong under one lock. A completion arriving at
        // that moment is either in the swapped list or starts a new refresh; with two separate
        // locks it could slip in between and be left behind. The callbacks run outside the lock,
        // as they may call refreshToken again.
        QMutexLocker locker(&m_refreshLock);
        m_isRefreshing = false;
        waiting.swap(m_refreshQueue);
    }
    // Whatever the outcome, ordinary requests go on: with the new token, or to
    // fail and ask for sign-in.
    m_manager->resume();
    for (const auto& waiter : waiting)
        waiter(waiterError);
    if (completion)
        completion(callerError);
}

// Renews the current token without a refresh token and reports just whether it was replaced. It
// does not touch the refreshing flag or the queue; refreshToken does that through finishRefresh in
// the completion it passes.
void VSKAPIv5::refreshJustToken(std::function<void(bool)> completion)
{
    auto answer = [completion](bool replaced) {
        if (completion)
            completion(replaced);
    };
    // There is nothing to renew without a current token, so no request is made.
    if (token().isEmpty()) {
        answer(false);
        return;
    }
    const QUrl url = endpointURL(QStringLiteral("/api/v4/account/refresh_token"));
    if (!url.isValid()) {
        answer(false);
        return;
    }
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("PUT");
    inBackground([this, request, answer] {
        apiCallWith(
            request, std::nullopt, JobPriority::High,
            [this, request, answer](std::optional<QByteArray> body, std::optional<PlatformError> error) {
                // Placed ahead of the checks so that none of the early returns below can skip it.
                m_manager->resume();
                if (error) {
                    Log::error(QStringLiteral("[api] %1").arg(error->debugDescription()));
                    answer(false);
                    return;
                }
                if (!body || body->isEmpty()) {
                    answer(false);
                    return;
                }
                QString problem;
                const auto decoded = TokenRefresh::decode(*body, &problem);
                if (!decoded) {
                    errorHandler(request,
                                 PlatformError{APIError::domainFor(APIErrorCode::decodeError),
                                               int(APIErrorCode::decodeError),
                                               {},
                                               problem},
                                 QStringLiteral("VSKAPIv5Refresh.cpp => refreshJustToken(completion:) "
                                                "[Line %1]")
                                     .arg(__LINE__));
                    answer(false);
                    return;
                }
                // This endpoint's token is read from the top level, not from the nested data that
                // handleRefreshAnswer uses, and it is optional. An answer that decodes but lacks
                // it counts as not replaced.
                if (!decoded->token) {
                    answer(false);
                    return;
                }
                setToken(*decoded->token);
                answer(true);
            });
    });
}

// Starts two independent requests and returns without waiting for either. A failure to get the
// settings is dropped, and the analytics client is then left as it is.
void VSKAPIv5::runAfterRefreshActions()
{
    // The settings carry the analytics address; the first page of drops is
    // cached again. Neither holds up the refresh.
    getPusherSettings([](std::optional<QVariantMap> settings, std::optional<PlatformError>) {
        if (!settings)
            return;
        const QVariant analytics = settings->value(QStringLiteral("analytics_api"));
        // A missing key gives an invalid QVariant, which this type test turns away. It also
        // rejects other types that toString would convert, such as the number 5 becoming "5".
        if (analytics.typeId() == QMetaType::QString)
            AnalyticsReporter::shared().initAlternateAnalyticsClient(analytics.toString());
    });
    cachePage1Drops();
}
