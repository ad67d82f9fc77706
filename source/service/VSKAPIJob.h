#pragma once

#include "foundation/PlatformError.h"
#include "platform/Job.h"
#include "service/HttpRequest.h"

#include <QMutex>

#include <functional>
#include <optional>

// The job that carries one REST request: puts the client's current token on it,
// sends it, answers a refused request (401) by refreshing the token once and
// sending once more, decides whether a failed run is retried, and hands the
// outcome to its completion exactly once.
class VSKAPIJob : public Job
{
public:
    using Completion = std::function<void(QByteArray body, std::optional<HttpResponse> response,
                                          std::optional<PlatformError> error)>;

    static inline const QString TypeName = QStringLiteral("VeskAPIJob");
    static inline const QString RequestKey = QStringLiteral("requestToSend");
    static inline const QString CompletionKey = QStringLiteral("completion");

    // Reads "requestToSend" (an HttpRequest) and "completion" (a Completion);
    // a missing or mistyped entry leaves the field empty.
    explicit VSKAPIJob(const QVariantMap& params);

    void onRun(JobCallback callback) override;
    RetryAnswer onRetry(const JobError& error) override;
    void onRemove(const JobResult& result) override;

    static PlatformError toPlatformError(const JobError& error);
    static JobError toJobError(const PlatformError& error);

private:
    void send(const JobCallback& callback);
    void handleAnswer(const JobCallback& callback, const QString& sentToken, QByteArray body,
                      std::optional<HttpResponse> response, std::optional<PlatformError> error);
    // Takes the completion out so that it is called at most once.
    Completion takeCompletion();

    std::optional<HttpRequest> m_request;
    QMutex m_completionLock;
    Completion m_completion;
    // A job asks for at most one token refresh in its whole life, retries included.
    bool m_refreshedOnce = false;
};

Q_DECLARE_METATYPE(HttpRequest)
Q_DECLARE_METATYPE(VSKAPIJob::Completion)
