#include "UploadRefusal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<UploadRefusal> UploadRefusal::of(const VSKError& error)
{
    const std::optional<PlatformError> inner = error.error();
    const qint64 status =
        error.statusCode()
            ? error.statusCode()
            : (inner ? inner->userInfo.value(VSKError::FailingResponseStatusKey).toLongLong() : 0);
    if (status != Status)
        return std::nullopt;
    UploadRefusal refusal;
    const QByteArray body =
        inner ? inner->userInfo.value(VSKError::FailingResponseDataKey).toByteArray() : QByteArray();
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    refusal.m_requiresUpgrade = answer.value(QStringLiteral("code")).toString() == QLatin1String("upgrade");
    const QJsonArray errors = answer.value(QStringLiteral("errors")).toArray();
    if (!errors.isEmpty() && errors.first().isString())
        refusal.m_serviceText = errors.first().toString().trimmed();
    if (refusal.m_serviceText.isEmpty() && answer.value(QStringLiteral("message")).isString())
        refusal.m_serviceText = answer.value(QStringLiteral("message")).toString().trimmed();
    return refusal;
}

QString UploadRefusal::text() const
{
    return m_serviceText.isEmpty() ? UnexplainedText : m_serviceText;
}

bool UploadRefusal::isShownByTheClient() const
{
    if (m_requiresUpgrade)
        return true;
    // The client shows every explanation but these two, which it keeps quiet
    // about because they usually need no word to the user.
    const QString lower = m_serviceText.toLower();
    return !m_serviceText.isEmpty() && !lower.contains(QLatin1String("uuid has already been taken")) &&
           !lower.contains(QLatin1String("item already uploaded"));
}
