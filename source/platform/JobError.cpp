/*
 * Builds the queue's own errors, which share one domain and differ by code, and renders an error
 * as text together with what caused it.
 */
#include "platform/JobError.h"

JobError::JobError(QString domain, qint64 code, QString message, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_message(std::move(message)),
      m_userInfo(std::move(userInfo))
{
}

JobError JobError::canceled()
{
    return JobError(QueueDomain, Canceled, QStringLiteral("The job was canceled by its manager"));
}

JobError JobError::retryDeclined(const JobError& cause)
{
    JobError error(QueueDomain, RetryDeclined,
                   QStringLiteral("The job declined to retry after a failed run"));
    // The cause is a private copy that nobody can change, so copies of this error can share it.
    error.m_cause = std::make_shared<const JobError>(cause);
    return error;
}

JobError JobError::noResult()
{
    return JobError(QueueDomain, NoResult, QStringLiteral("The run ended without reporting a result"));
}

QString JobError::description() const
{
    QString text = m_domain + QLatin1Char(' ') + QString::number(m_code) + QStringLiteral(": ") + m_message;
    // Recurses through the causes: a declined retry after error 7 "lost" of domain "net" ends in
    // "(net 7: lost)".
    if (m_cause)
        text += QStringLiteral(" (") + m_cause->description() + QLatin1Char(')');
    return text;
}
