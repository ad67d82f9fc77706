#include "upload/StorageFormAnswer.h"

#include "service/VSKError.h"

#include <QJsonDocument>

#include <optional>

namespace {
// The text between the first `open` and the first `close` after it, as it stands.
std::optional<QString> between(const QString& text, const QString& open, const QString& close)
{
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    if (end < 0)
        return std::nullopt;
    return text.mid(from, end - from);
}

} // namespace

bool StorageFormAnswer::accepted(const StorageTransfers::Answer& answer, QVariant* decoded)
{
    if (answer.error || answer.status < 200 || answer.status > 299)
        return false;
    if (answer.body.isEmpty())
        return true;
    const QByteArray type = answer.header("Content-Type").toLower();
    if (!type.contains("json") && !type.contains("javascript"))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    *decoded = document.toVariant();
    return true;
}

StorageFormAnswer::Verdict StorageFormAnswer::judge(const StorageTransfers::Answer& answer,
                                                    bool shouldFinalize)
{
    Verdict verdict;
    QVariant decoded;
    if (!shouldFinalize && accepted(answer, &decoded)) {
        verdict.kind = Kind::Answer;
        verdict.answer = decoded;
        return verdict;
    }
    const int status = answer.status;
    verdict.error = answer.error.value_or(PlatformError{
        PlatformError::UrlDomain,
        PlatformError::UrlBadServerResponse,
        {{VSKError::FailingResponseStatusKey, status}, {VSKError::FailingResponseDataKey, answer.body}},
        QStringLiteral("Request failed: %1").arg(status)});
    const bool cancelled =
        verdict.error.domain == PlatformError::UrlDomain && verdict.error.code == PlatformError::UrlCancelled;
    if (!shouldFinalize) {
        if (status == 403 ||
            (status != 201 && verdict.error.code == PlatformError::UrlNotConnectedToInternet))
            verdict.kind = Kind::Failed;
        else if (status == 201)
            verdict.kind = Kind::Success;
        else
            verdict.kind = cancelled ? Kind::Cancelled : Kind::Error;
        return verdict;
    }
    if (status == 201) {
        const QString body = QString::fromUtf8(answer.body);
        const auto key = between(body, QStringLiteral("<Key>"), QStringLiteral("</Key>"));
        const auto etag = between(body, QStringLiteral("<ETag>"), QStringLiteral("</ETag>"));
        if (key && etag) {
            verdict.kind = Kind::Finalize;
            verdict.key = *key;
            verdict.etag = *etag;
            verdict.error = {};
            return verdict;
        }
        // Without both the drop cannot be finalised: a clear failure.
        verdict.kind = Kind::Unreadable;
        verdict.error = PlatformError{
            PlatformError::UrlDomain,
            PlatformError::UrlCannotParseResponse,
            {{VSKError::FailingResponseStatusKey, status}, {VSKError::FailingResponseDataKey, answer.body}},
            QStringLiteral("The storage answer names no object key or ETag.")};
        return verdict;
    }
    verdict.kind = cancelled ? Kind::Cancelled : Kind::Error;
    return verdict;
}
