/*
 * Decides whether a failed upload was refused for good and extracts the service's explanation.
 * Both public overloads of of() lead to the private one, which settles the HTTP status first and
 * parses the body only for a refusal. text() and isShownByTheClient() then work purely from the
 * stored status, words and upgrade flag.
 */
#include "upload/UploadRefusal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool UploadRefusal::isRefusalStatus(qint64 status)
{
    if (status < 400 || status > 499)
        return false;
    // Signing in again, waiting or asking more slowly can mend these.
    return status != 401 && status != 408 && status != 425 && status != 429;
}

std::optional<UploadRefusal> UploadRefusal::of(const VSKError& error)
{
    return of(error.statusCode(), error.error());
}

std::optional<UploadRefusal> UploadRefusal::of(const PlatformError& error)
{
    return of(0, error);
}

std::optional<UploadRefusal> UploadRefusal::of(qint64 status, const std::optional<PlatformError>& inner)
{
    // Zero stands for "no status known", which is what a PlatformError starts with; the status is
    // then read from its userInfo. A missing entry converts to 0, which is no refusal.
    if (!status && inner)
        status = inner->userInfo.value(VSKError::FailingResponseStatusKey).toLongLong();
    if (!isRefusalStatus(status))
        return std::nullopt;
    UploadRefusal refusal;
    refusal.m_status = status;
    const QByteArray body =
        inner ? inner->userInfo.value(VSKError::FailingResponseDataKey).toByteArray() : QByteArray();
    // An empty or malformed body yields an empty object, so the refusal still stands, just without
    // words or upgrade flag.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    refusal.m_requiresUpgrade = answer.value(QStringLiteral("code")).toString() == QLatin1String("upgrade");
    // The first entry of "errors" wins over "message": {"errors": [" Too big "], "message": "No"}
    // gives "Too big". An entry that is blank after trimming falls through to "message".
    const QJsonArray errors = answer.value(QStringLiteral("errors")).toArray();
    if (!errors.isEmpty() && errors.first().isString())
        refusal.m_serviceText = errors.first().toString().trimmed();
    if (refusal.m_serviceText.isEmpty() && answer.value(QStringLiteral("message")).isString())
        refusal.m_serviceText = answer.value(QStringLiteral("message")).toString().trimmed();
    return refusal;
}

QString UploadRefusal::text() const
{
    return m_serviceText.isEmpty() ? UnexplainedText.arg(m_status) : m_serviceText;
}

bool UploadRefusal::isShownByTheClient() const
{
    // The client's own "Access denied" notice.
    if (m_status == 403)
        return true;
    if (m_status != ExplainedByTheClientStatus)
        return false;
    if (m_requiresUpgrade)
        return true;
    // The client shows every explanation but these two, which it keeps quiet
    // about because they usually need no word to the user.
    const QString lower = m_serviceText.toLower();
    return !m_serviceText.isEmpty() && !lower.contains(QLatin1String("uuid has already been taken")) &&
           !lower.contains(QLatin1String("item already uploaded"));
}
