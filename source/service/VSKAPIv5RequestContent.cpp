// The request-link endpoint of the REST client: a page through which someone
// else records or uploads content for the user, optionally collecting logs.
#include "service/VSKAPIv5.h"

#include "platform/Log.h"
#include "service/EndpointAnswer.h"
#include "service/RequestVideo.h"
#include "service/VeskAccountController.h"

#include <QJsonDocument>
#include <QJsonObject>

// Posts the form for a new request link and reports through completion. Checks that need no
// network come first. The rest of the work happens in the answer callback, which sorts failures in
// a fixed order: transport, "errors" in the body, status, decoding, missing link.
void VSKAPIv5::getRequestVideoURL(const QString& name, const QString& message, const QString& customId,
                                  bool collectLogs, const std::optional<QString>& domain,
                                  const QString& contentType, LinkCompletion completion)
{
    // Every exit goes through finish, so an empty completion is allowed. It holds its own copy of
    // the completion, which has to outlive this call until the answer arrives.
    auto finish = [completion](std::optional<QUrl> link, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(link), std::move(error));
    };
    // This failure and the invalid URL below are reported before the method returns, so completion
    // can run inside the caller's own call.
    if (!VeskAccountController::sharedController().hasValidAccount()) {
        finish(std::nullopt, APIError::make(APIErrorCode::unauthorized));
        return;
    }
    const QUrl url = endpointURL(QStringLiteral("/api/v5/request_contents"));
    if (!url.isValid()) {
        finish(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("POST");

    QVariantMap parameters{
        {QStringLiteral("name"), name},
        {QStringLiteral("message"), message},
        {QStringLiteral("collect_logs"), collectLogs},
        {QStringLiteral("content_type"), contentType},
    };
    // An empty id is left out of the form instead of being sent as an empty value.
    if (!customId.isEmpty())
        parameters.insert(QStringLiteral("custom_id"), customId);
    // The key goes with collectLogs, not with the domain: it is sent even when no domain was
    // given, and a domain given without collectLogs is ignored.
    if (collectLogs)
        parameters.insert(QStringLiteral("log_collection_domain"), domain.value_or(QString()));
    Log::info(
        QStringLiteral("[RequestVideo] Collect logs%1 allData: %2")
            .arg(collectLogs ? QStringLiteral("true") : QStringLiteral("false"),
                 QString::fromUtf8(QJsonDocument::fromVariant(parameters).toJson(QJsonDocument::Compact))));

    handOffWithStatus(
        request, parameters, JobPriority::High,
        [finish](std::optional<QByteArray> body, int status, std::optional<PlatformError> error) {
            // The service's own errors are not passed on.
            if (error || !body) {
                // A missing body counts as no response even when no error came with it.
                finish(std::nullopt, APIError::make(APIErrorCode::noResponse));
                return;
            }
            // Whatever the status, "errors" means log collection is not set up.
            const QJsonDocument doc = QJsonDocument::fromJson(*body);
            // This must stay ahead of the status check: a refused answer with "errors" falls back
            // to noLogsConfigured, one without it to noResponse. A body that is not JSON gives a
            // null document and passes on to that check.
            if (doc.isObject() && doc.object().contains(QStringLiteral("errors"))) {
                finish(std::nullopt,
                       EndpointAnswer::isSuccess(status)
                           ? APIError::make(APIErrorCode::noLogsConfigured)
                           : EndpointAnswer::statusError(status, *body, APIErrorCode::noLogsConfigured));
                return;
            }
            // Refused answers stop here, so that their bodies are not reported as decodeError.
            if (!EndpointAnswer::isSuccess(status)) {
                finish(std::nullopt, EndpointAnswer::statusError(status, *body, APIErrorCode::noResponse));
                return;
            }
            QString problem;
            const auto answer = RequestVideo::decode(*body, &problem);
            if (!answer) {
                Log::error(QStringLiteral("[Error] %1").arg(problem));
                finish(std::nullopt, APIError::make(APIErrorCode::decodeError));
                return;
            }
            // An answer can decode and still hold no link. Treating that as a failure means a
            // caller who gets no error has a link.
            if (!answer->requestLink()) {
                finish(std::nullopt, APIError::make(APIErrorCode::decodeError));
                return;
            }
            finish(answer->requestLink(), std::nullopt);
        });
}

void VSKAPIv5::getRequestVideoURLWithName(const QString& name, const QString& message,
                                          const QString& customId, bool collectLogs,
                                          const std::optional<QString>& domain, const QString& contentType,
                                          LinkCompletion completion)
{
    getRequestVideoURL(name, message, customId, collectLogs, domain, contentType, std::move(completion));
}
