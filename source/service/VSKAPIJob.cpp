/*
 * Runs one REST request as a job and turns its outcome into a completion call. A run sends the
 * request, and the answer is then handed over, met with a token refresh and a second send, or
 * turned into a job failure. After a failure the retry decision either cancels or asks for a
 * growing delay, and removal passes the last error on. The paths that end the job all draw the
 * completion from one locked place, so the first to take it leaves nothing for the others.
 */
#include "service/VSKAPIJob.h"

#include "foundation/AnalyticsReporter.h"
#include "platform/JobParameter.h"
#include "platform/Log.h"
#include "service/APIError.h"
#include "service/ServiceReachability.h"
#include "service/URLSession.h"
#include "service/VSKAPIv5.h"

VSKAPIJob::VSKAPIJob(const QVariantMap& params)
    : m_request(JobParameter::read<HttpRequest>(params, RequestKey)),
      m_completion(JobParameter::read<Completion>(params, CompletionKey).value_or(Completion()))
{
}

VSKAPIJob::Completion VSKAPIJob::takeCompletion()
{
    QMutexLocker locker(&m_completionLock);
    Completion taken = std::move(m_completion);
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly;
    // otherwise a second take might still return something callable.
    m_completion = nullptr;
    return taken;
}

PlatformError VSKAPIJob::toPlatformError(const JobError& error)
{
    PlatformError converted{error.domain(), error.code(), error.userInfo(), error.description()};
    return converted;
}

JobError VSKAPIJob::toJobError(const PlatformError& error)
{
    // Domain and code are carried over as they are because onRetry decides by them.
    return JobError(error.domain, error.code, error.localizedDescription(), error.userInfo);
}

void VSKAPIJob::onRun(JobCallback callback)
{
    if (!m_request) {
        // Taken before the failure is reported, so an onRemove that follows finds nothing, and the
        // local copy can still be called once the job has reported.
        Completion completion = takeCompletion();
        callback.fail(toJobError(APIError::make(APIErrorCode::unknown)));
        if (completion)
            completion({}, std::nullopt, APIError::make(APIErrorCode::unknown));
        return;
    }
    send(callback);
}

void VSKAPIJob::send(const JobCallback& callback)
{
    // Works on a copy and reads the token anew on each send, so a retry or the send after a
    // refresh carries the newest one. With no token, the request's own header stays.
    HttpRequest request = *m_request;
    const QString token = VSKAPIv5::shared().token();
    const QByteArray current = request.header("Authorization");
    if (current != token.toUtf8() && !token.isEmpty())
        request.setHeader("Authorization", token.toUtf8());
    URLSession::shared().dataTask(request, [this, callback, token](QByteArray body,
                                                                   std::optional<HttpResponse> response,
                                                                   std::optional<PlatformError> error) {
        handleAnswer(callback, token, std::move(body), std::move(response), std::move(error));
    });
}

void VSKAPIJob::handleAnswer(const JobCallback& callback, const QString& sentToken, QByteArray body,
                             std::optional<HttpResponse> response, std::optional<PlatformError> error)
{
    // Only errors that mean no answer count against the service. Another error without a response
    // changes nothing, since it says nothing about reachability.
    if (error && ServiceReachability::isNoAnswer(error->domain, error->code))
        ServiceReachability::shared().serviceDidNotAnswer();
    else if (response)
        ServiceReachability::shared().serviceAnswered();
    // The completion stays in place here, because a later run may still succeed; if none does,
    // onRemove delivers the error.
    if (error) {
        callback.fail(toJobError(*error));
        return;
    }
    if (!response) {
        callback.fail(toJobError(APIError::make(APIErrorCode::noResponse)));
        return;
    }
    const bool isRefreshRequest = m_request->url.toString().contains(QLatin1String("refresh_token"));
    // A request refused once more after a refresh goes to the completion like any
    // other answer, so the client asks for sign-in instead of refreshing again.
    if (response->statusCode == 401 && !m_refreshedOnce) {
        // A refused refresh request must not start another refresh, so it fails as unauthorized,
        // which onRetry does not repeat.
        if (isRefreshRequest) {
            callback.fail(toJobError(APIError::make(APIErrorCode::unauthorized)));
            return;
        }
        // Set before the refresh starts, so the second send already sees it: 401, refresh, send,
        // 401 again ends at the completion with status 401.
        m_refreshedOnce = true;
        VSKAPIv5::shared().refreshToken(sentToken,
                                        [this, callback](std::optional<PlatformError> refreshError) {
                                            if (refreshError) {
                                                callback.fail(toJobError(*refreshError));
                                                return;
                                            }
                                            send(callback);
                                        });
        return;
    }
    // The completion runs before the job reports: once it has reported, the job
    // may be released and its client, which waits only for jobs still held,
    // may be gone.
    Completion completion = takeCompletion();
    // Any other status counts as an answer, so a 404 or 500 also reaches the completion as a
    // response without an error, and the job succeeds without a retry.
    if (completion)
        completion(std::move(body), std::move(response), std::nullopt);
    callback.succeed();
}

RetryAnswer VSKAPIJob::onRetry(const JobError& error)
{
    const QString address = m_request ? VSKAPIv5::loggableURL(m_request->url).value_or(QString()) : QString();
    Log::error(QStringLiteral("[VSKAPIJob] Retry: %1 %2 %3").arg(error.code()).arg(error.message(), address));
    // Neither error is repeated: the job is cancelled, and the completion hears of it through
    // onRemove.
    if (error.domain() == APIError::domainFor(APIErrorCode::unauthorized) ||
        error.domain() == APIError::domainFor(APIErrorCode::noResponse)) {
        Log::info(QStringLiteral("[VSKAPIJob] Cancel: %1 - domain: %2").arg(address, error.domain()));
        AnalyticsReporter::shared().trackError({error.domain(), error.code(), error.message()}, {});
        return RetryAnswer::cancel();
    }
    if (error.code() == PlatformError::UrlCannotParseResponse) {
        Log::info(QStringLiteral("[VSKAPIJob] Cancel: %1").arg(address));
        return RetryAnswer::cancel();
    }
    Log::info(QStringLiteral("[VSKAPIJob] Retry: %1").arg(address));
    return RetryAnswer::exponential(VSKAPIv5::shared().retryInitialDelay());
}

void VSKAPIJob::onRemove(const JobResult& result)
{
    // On success handleAnswer has already called the completion.
    if (result.isSuccess())
        return;
    const JobError error = result.error();
    Log::error(QStringLiteral("[VSKAPIJob] fail: %1 %2").arg(error.domain()).arg(error.code()));
    if (auto completion = takeCompletion())
        completion({}, std::nullopt, toPlatformError(error));
}
