/*
 * Sorts a storage answer to a form upload into one verdict, which depends on whether the drop is
 * to be finalised. Without finalising, a 2xx answer that is empty or holds JSON is handed on
 * decoded, and other answers are classed by status and error. With finalising only a 201 counts,
 * and the object key and ETag are cut out of its XML by plain text search and unescaped. The
 * verdict's kind must be read first, since its error may be filled even for a success.
 */
#include "upload/StorageFormAnswer.h"

#include "service/VSKError.h"

#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QStringDecoder>

#include <optional>

namespace {
// The text between the first `open` and the first `close` after it, as it stands.
std::optional<QString> between(const QString& text, const QString& open, const QString& close)
{
    // `close` is looked for only behind `open`. An element without text gives an empty string, not
    // none.
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    if (end < 0)
        return std::nullopt;
    return text.mid(from, end - from);
}

// The text of an XML element as written: the predefined entities and the
// character references read back ("&amp;" is "&"); anything else stays as is.
QString xmlText(const QString& raw)
{
    // Names include the semicolon, so "&amp" without one is not taken for an entity.
    static const QList<QPair<QLatin1String, QChar>> entities = {
        {QLatin1String("amp;"), QLatin1Char('&')},   {QLatin1String("lt;"), QLatin1Char('<')},
        {QLatin1String("gt;"), QLatin1Char('>')},    {QLatin1String("quot;"), QLatin1Char('"')},
        {QLatin1String("apos;"), QLatin1Char('\'')},
    };
    QString text;
    text.reserve(raw.size());
    // One pass that never rereads its own output: "&amp;lt;" becomes "&lt;", not "<".
    for (qsizetype at = 0; at < raw.size();) {
        if (raw.at(at) != QLatin1Char('&')) {
            text += raw.at(at++);
            continue;
        }
        const QStringView rest = QStringView(raw).mid(at + 1);
        bool read = false;
        for (const auto& [name, character] : entities) {
            if (rest.startsWith(name)) {
                text += character;
                at += 1 + name.size();
                read = true;
                break;
            }
        }
        const qsizetype end = rest.indexOf(QLatin1Char(';'));
        // `end` is the semicolon's place after the "&". The lower bound demands something behind
        // the "#", so at(1) exists; the upper one leaves room for 8 hexadecimal digits and keeps a
        // distant semicolon from counting.
        if (!read && rest.startsWith(QLatin1Char('#')) && end > 1 && end <= 10) {
            const bool hex = rest.at(1) == QLatin1Char('x');
            bool number = false;
            // For "&#x41;" `end` is 4, so two digits from place 2 are read: 0x41, "A". For "&#65;"
            // `end` is 3 and the digits start at place 1.
            const uint code = rest.mid(hex ? 2 : 1, end - (hex ? 2 : 1)).toUInt(&number, hex ? 16 : 10);
            // Zero, surrogates and values above 0x10FFFF are no characters to write; such a
            // reference stays as it was.
            if (number && code > 0 && code <= 0x10FFFF && !QChar::isSurrogate(code)) {
                text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                // Skips the "&", the `end` characters and the semicolon: 6 for "&#x41;".
                at += 2 + end;
                read = true;
            }
        }
        if (!read)
            text += raw.at(at++);
    }
    return text;
}

} // namespace

// Leaves *decoded untouched for an empty body, so the caller's invalid QVariant becomes the
// answer.
bool StorageFormAnswer::accepted(const StorageTransfers::Answer& answer, QVariant* decoded)
{
    if (answer.error || answer.status < 200 || answer.status > 299)
        return false;
    if (answer.body.isEmpty())
        return true;
    const QByteArray type = answer.header("Content-Type").toLower();
    // A substring test, as the header may carry more, such as "application/json; charset=utf-8". A
    // 2xx answer with an XML body is refused here and judged by its status instead.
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
    // A transport error takes precedence; otherwise a bad-server-response error is filled in at
    // once, even for a 201, and only the finalise case clears it.
    verdict.error = answer.error.value_or(PlatformError{
        PlatformError::UrlDomain,
        PlatformError::UrlBadServerResponse,
        {{VSKError::FailingResponseStatusKey, status}, {VSKError::FailingResponseDataKey, answer.body}},
        QStringLiteral("Request failed: %1").arg(status)});
    const bool cancelled =
        verdict.error.domain == PlatformError::UrlDomain && verdict.error.code == PlatformError::UrlCancelled;
    if (!shouldFinalize) {
        // 403 comes first and wins over a cancellation; being offline counts only without a 201. A
        // 500 ends as Error, and a cancelled transfer without a 201 or 403 as Cancelled.
        if (status == 403 ||
            (status != 201 && verdict.error.code == PlatformError::UrlNotConnectedToInternet))
            verdict.kind = Kind::Failed;
        else if (status == 201)
            verdict.kind = Kind::Success;
        else
            verdict.kind = cancelled ? Kind::Cancelled : Kind::Error;
        return verdict;
    }
    // Tested before the cancellation: once storage has answered 201 the object is there, even if a
    // cancel came late.
    if (status == 201) {
        // XML is UTF-8 here; bytes that are not would reach the service as
        // replacement characters, a key or checksum of no object.
        QStringDecoder decoder(QStringDecoder::Utf8);
        // Must be a QString, not auto: decode() converts only on this assignment, and hasError()
        // below is meaningful only afterwards.
        const QString body = decoder.decode(answer.body);
        const auto key = between(body, QStringLiteral("<Key>"), QStringLiteral("</Key>"));
        const auto etag = between(body, QStringLiteral("<ETag>"), QStringLiteral("</ETag>"));
        if (key && etag && !decoder.hasError()) {
            verdict.kind = Kind::Finalize;
            verdict.key = xmlText(*key);
            verdict.etag = xmlText(*etag);
            verdict.error = {};
            return verdict;
        }
        // Without both the drop cannot be finalised: a clear failure.
        verdict.kind = Kind::Unreadable;
        // The 201 stays in the error's user info; S3UploadJob does not retry a JobError that
        // carries a 2xx status.
        verdict.error = PlatformError{
            PlatformError::UrlDomain,
            PlatformError::UrlCannotParseResponse,
            {{VSKError::FailingResponseStatusKey, status}, {VSKError::FailingResponseDataKey, answer.body}},
            QStringLiteral("The storage answer names no object key or ETag.")};
        return verdict;
    }
    // Any other status ends here when finalising, 200 included, because it brings no key and ETag
    // to finalise with.
    verdict.kind = cancelled ? Kind::Cancelled : Kind::Error;
    return verdict;
}
