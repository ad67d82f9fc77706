/*
 * Builds the two outward forms of a token store error, a log text such as "message (domain error
 * 2)" and an analytics report, from one code and message.
 */
#include "service/TokenStoreError.h"

TokenStoreError::TokenStoreError(Code code, QString message) : m_code(code), m_message(std::move(message)) {}

QString TokenStoreError::domain()
{
    return QStringLiteral("Kivra.SecureTokenManagerError");
}

QString TokenStoreError::description() const
{
    return QStringLiteral("%1 (%2 error %3)").arg(m_message, domain()).arg(int(m_code));
}

AnalyticsReporter::ErrorReport TokenStoreError::report() const
{
    return {domain(), qint64(m_code), m_message};
}
