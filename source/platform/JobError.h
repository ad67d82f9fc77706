#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

// Why a run of a job failed, or why the job ended: a domain, a code, a text and
// free details, like the errors that travel through completions elsewhere. The
// job queue adds errors of its own domain: a cancellation by the manager (its
// description contains "canceled"), a retry the job declined (it carries the
// error of the failed run as its cause) and a run that ended without a result.
class JobError
{
public:
    static inline const QString QueueDomain = QStringLiteral("Kivra.JobQueue");
    enum QueueCode : qint64
    {
        Canceled = 1,
        RetryDeclined = 2,
        NoResult = 3
    };

    JobError() = default;
    JobError(QString domain, qint64 code, QString message = {}, QVariantMap userInfo = {});

    // The job was cancelled by its manager (single job, tag, all, or shutdown).
    static JobError canceled();
    // The job answered "cancel" when asked whether to retry after `cause`.
    static JobError retryDeclined(const JobError& cause);
    // The run's callback was dropped without reporting a result.
    static JobError noResult();

    QString domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    QString message() const { return m_message; }
    QVariantMap userInfo() const { return m_userInfo; }
    // The error this one wraps, or null.
    const JobError* cause() const { return m_cause.get(); }

    bool isQueueError(QueueCode code) const { return m_domain == QueueDomain && m_code == code; }
    // "<domain> <code>: <message>", followed by " (<cause description>)" when wrapped.
    QString description() const;

private:
    QString m_domain;
    qint64 m_code = 0;
    QString m_message;
    QVariantMap m_userInfo;
    std::shared_ptr<const JobError> m_cause;
};
