// The endpoints' road with the answer's status: the same steps as handOff and
// apiCallWith (destination check, organisation item, JSON body, request line,
// job), except that the job's answer passes its HTTP status on, so that the
// endpoints can tell a refused request from a done one.
#include "VSKAPIv5.h"

#include "APIError.h"
#include "Dispatch.h"
#include "JobManager.h"
#include "JobParameter.h"
#include "Log.h"
#include "VSKAPIJob.h"
#include "VeskPreferences.h"

#include <QJsonDocument>
#include <QUrlQuery>

// Takes the request and parameters by value and moves them into a background block, which can then
// alter them freely. The block and the job callback hold a bare this, so the client has to outlive
// both.
void VSKAPIv5::handOffWithStatus(HttpRequest request, std::optional<QVariantMap> parameters, int priority,
                                 AnswerCompletion completion)
{
    // The flag is taken and cleared on the calling thread, so it belongs to this request and not
    // to another one made while the block is still waiting.
    const bool suppress = m_suppressNextError.exchange(false);
    Dispatch::background([this, request = std::move(request), parameters = std::move(parameters), priority,
                          completion = std::move(completion), suppress]() mutable {
        // This holds the completion by reference and is good only while the block runs. The job
        // callback below therefore captures its own copy.
        auto finish = [&completion](std::optional<QByteArray> body, int status, std::optional<PlatformError> error) {
            if (completion)
                completion(std::move(body), status, std::move(error));
        };
        // The manager is resumed before any check, so even a request that is then refused sets it
        // going again.
        m_manager->setSuspended(false);

        // Checked before anything is added to the request or logged. The organisation step changes
        // only the query, so the host tested here is the host used.
        if (!request.url.isEmpty() && !isAllowedDestination(request.url)) {
            Log::error(QStringLiteral("[api] refused to send a request to %1").arg(request.url.host()));
            finish(std::nullopt, 0, APIError::make(APIErrorCode::invalidURL));
            return;
        }

        const QString organization = VeskPreferences::currentOrganizationId();
        if (!organization.isEmpty() && !request.url.isEmpty()) {
            // Existing query items are kept: a URL ending in "?a=1" becomes
            // "?a=1&organization_id=7" for organisation 7.
            QUrl url = request.url;
            QUrlQuery query(url);
            query.addQueryItem(QStringLiteral("organization_id"), organization);
            url.setQuery(query);
            if (url.isValid())
                request.url = url;
        }

        // Without parameters, the body the request came with is left as it is.
        if (parameters) {
            const QJsonDocument doc = QJsonDocument::fromVariant(*parameters);
            if (doc.isNull())
                Log::error(QStringLiteral("[api] parameters could not be written as JSON"));
            else
                request.body = doc.toJson(QJsonDocument::Compact);
        }

        // Built after the organisation item and the body are in place, so it describes the request
        // as scheduled.
        const QString line = requestLogLine(request, parameters);
        if (!line.isEmpty())
            Log::info(line);

        QVariantMap params;
        params.insert(VSKAPIJob::RequestKey, JobParameter::wrap(request));
        params.insert(VSKAPIJob::CompletionKey,
                      JobParameter::wrap(VSKAPIJob::Completion(
                          [this, suppress, completion](QByteArray body, std::optional<HttpResponse> response,
                                                       std::optional<PlatformError> error) {
                              // Status 0 stands for no HTTP response at all; the early failures in
                              // this method use it too.
                              const int status = response ? response->statusCode : 0;
                              handleAnswer(suppress, std::move(body), response, error,
                                           [status, completion](std::optional<QByteArray> answerBody,
                                                                std::optional<PlatformError> answerError) {
                                               if (completion)
                                                   completion(std::move(answerBody), status, std::move(answerError));
                                           });
                          })));
        // A result of 0 is treated as a job that was not taken, and the caller is answered here
        // with canceled.
        if (m_manager->schedule(describeJob(request, priority, QString(), params)) == 0)
            finish(std::nullopt, 0, APIError::make(APIErrorCode::canceled));
    });
}
