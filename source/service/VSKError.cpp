/*
 * Turns a platform error into the app's own error, with an HTTP status, a readable message, a type
 * and the place it arose, and reports it where that is useful. The factories first derive status
 * and message, then add type, place and request details, and send last, because the report is made
 * from the object as it stands at that point. Failures of the network, the sign-in or the plan are
 * filtered out before reporting. Request bodies and parameters are redacted before they are stored
 * here.
 */
#include "service/VSKError.h"

#include "service/KivraCenterClient.h"
#include "service/SecretRedactor.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {
const QString kTypeOther = QStringLiteral("vesk.error.other");
} // namespace

// Having no error is allowed: the result then has status 0 and an empty message.
VSKError VSKError::initWithError(const std::optional<PlatformError>& error)
{
    VSKError made;
    if (error) {
        made.m_domain = error->domain;
        made.m_code = error->code;
        made.m_userInfo = error->userInfo;
    }
    made.m_error = error;
    // The status must come first, because deriveMessage chooses its text by it.
    made.deriveStatusCode();
    made.deriveMessage();
    return made;
}

VSKError VSKError::initWithError(const VSKError& error)
{
    // A VSKError given here wraps its inner error, not itself.
    VSKError made;
    made.m_domain = error.m_domain;
    made.m_code = error.m_code;
    made.m_userInfo = error.m_userInfo;
    made.m_error = error.m_error;
    // Both are worked out afresh from the inner error. The given error's title, type, request
    // details and any message set by hand are not carried over.
    made.deriveStatusCode();
    made.deriveMessage();
    return made;
}

VSKError VSKError::initWithApiError(const std::optional<PlatformError>& error)
{
    VSKError made;
    made.m_error = error;
    made.deriveStatusCode();
    // Runs before deriveMessage, which picks a standard text only if the body gave none. Swapped
    // round, the standard text would be set first and then replaced by the body's text without the
    // closing full stop.
    made.deriveMessageFromBody();
    made.deriveMessage();
    return made;
}

void VSKError::deriveStatusCode()
{
    // A missing or non-numeric entry converts to 0, so 0 means that no status is known.
    m_statusCode = m_error ? m_error->userInfo.value(FailingResponseStatusKey).toLongLong() : 0;
}

void VSKError::deriveMessageFromBody()
{
    if (!m_error || !m_error->userInfo.contains(FailingResponseDataKey))
        return;
    const QByteArray body = m_error->userInfo.value(FailingResponseDataKey).toByteArray();
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        // Only the first entry is used: {"errors":["Name is taken","Too long"]} gives "Name is
        // taken", which deriveMessage ends with a full stop. An entry that is an object converts
        // to an empty string and leads to the fallback below.
        const QVariantList errors = doc.object().toVariantMap().value(QStringLiteral("errors")).toList();
        if (!errors.isEmpty())
            m_message = errors.first().toString();
    }
    // The fallback takes the whole body as the message, including JSON that had no usable
    // "errors".
    if (m_message.isEmpty()) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The bytes are decoded when the result is converted to QString, so hasError can be asked
        // only after this line. Bytes that are not UTF-8 leave the message empty for deriveMessage
        // to fill.
        const QString text = decoder.decode(body);
        if (!decoder.hasError())
            m_message = text;
    }
}

void VSKError::deriveMessage()
{
    // A message taken from the body wins over the texts for the status.
    if (m_message.isEmpty()) {
        switch (m_statusCode) {
        case 401:
            m_message = QStringLiteral("Authentication required.");
            break;
        case 500:
        case 503:
            m_message = QStringLiteral("Internal server error");
            break;
        case 400:
            m_message = QStringLiteral("Bad request");
            break;
        case 403:
            m_message = QStringLiteral("Action forbidden");
            break;
        default:
            m_message = m_error ? m_error->localizedDescription() : QString();
            break;
        }
    }
    // "Bad request" becomes "Bad request."; a text that already ends in a full stop is unchanged,
    // and an empty one stays empty.
    if (!m_message.isEmpty() && !m_message.endsWith(QLatin1Char('.')))
        m_message += QLatin1Char('.');
}

QString VSKError::location(const char* file, const char* function, int line)
{
    return QStringLiteral("%1 => %2 [Line %3]")
        .arg(QString::fromUtf8(file), QString::fromUtf8(function))
        .arg(line);
}

// With preventSend the same error is built but not reported, for callers that only need the
// object.
VSKError VSKError::errorWithError(const std::optional<PlatformError>& error, const QString& fileNameAndLine,
                                  bool preventSend)
{
    VSKError made = initWithError(error);
    made.m_type = kTypeOther;
    made.m_fileAndLine = {fileNameAndLine};
    if (!preventSend)
        made.sendError();
    return made;
}

// Works on a copy, so the caller's object keeps its old type and place; use the returned one.
// Message, title and request details stay as given.
VSKError VSKError::sendVSKError(VSKError error, const QString& fileNameAndLine)
{
    error.m_type = kTypeOther;
    error.m_fileAndLine = {fileNameAndLine};
    error.sendError();
    return error;
}

VSKError VSKError::annotationErrorWithError(const std::optional<PlatformError>& error,
                                            const QString& fileNameAndLine)
{
    VSKError made = initWithError(error);
    made.m_type = QStringLiteral("vesk.error.annotation");
    made.m_fileAndLine = {fileNameAndLine};
    made.sendError();
    return made;
}

VSKError VSKError::gifErrorWithError(const std::optional<PlatformError>& error,
                                     const QString& fileNameAndLine)
{
    VSKError made = initWithError(error);
    made.m_type = QStringLiteral("vesk.error.gifprocessing");
    made.m_fileAndLine = {fileNameAndLine};
    made.sendError();
    return made;
}

// Never reported, and so made without a place.
VSKError VSKError::noDropErrorWithError(const std::optional<PlatformError>& error)
{
    VSKError made = initWithError(error);
    made.m_type = QStringLiteral("vesk.error.no_drop");
    return made;
}

// Leaves the reporting to the caller and records the request without its body.
VSKError VSKError::networkErrorWithError(const std::optional<PlatformError>& error,
                                         const std::optional<HttpRequest>& request,
                                         const QString& fileNameAndLine)
{
    VSKError made = initWithError(error);
    made.m_type = QStringLiteral("vesk.error.network");
    made.m_fileAndLine = {fileNameAndLine};
    made.setHTTPRequestInfo(request, false);
    return made;
}

VSKError VSKError::veskSerialzationErrorWithTitle(const QString& title, const QString& message,
                                                  const QString& fileNameAndLine)
{
    VSKError made = initWithError(std::optional<PlatformError>());
    made.m_type = QStringLiteral("vesk.error.json.serialization");
    made.m_fileAndLine = {fileNameAndLine};
    made.m_title = title;
    // Set after the derivation, so this text is kept exactly as given, with no full stop added. As
    // there is no inner error, the network and sign-in filters in sendError cannot hold the report
    // back.
    made.m_message = message;
    made.sendError();
    return made;
}

// Unlike the overload without a request, this one looks for the message in the response body and
// stores the request's body, redacted.
VSKError VSKError::errorWithError(const std::optional<PlatformError>& error,
                                  const std::optional<HttpRequest>& request, const QString& fileNameAndLine)
{
    VSKError made = initWithApiError(error);
    made.m_type = QStringLiteral("vesk.error.network");
    made.m_fileAndLine = {fileNameAndLine};
    // Must be set before setHTTPRequestInfo, which rebuilds the details and carries over this one
    // entry.
    if (request)
        made.m_additionalInfo.insert(QStringLiteral("request"), request->url.toString());
    made.setHTTPRequestInfo(request, true);
    made.sendError();
    return made;
}

QString VSKError::description() const
{
    return QStringLiteral("Status code: %1. Title: %2. Message: %3")
        .arg(m_statusCode)
        .arg(m_title, m_message);
}

QString VSKError::localizedDescription() const
{
    return m_error ? m_error->localizedDescription() : QString();
}

bool VSKError::isAuthenticationError() const
{
    return m_statusCode == 401 || m_statusCode == 403;
}

bool VSKError::isNetworkFailure() const
{
    // These two statuses count as network failures whatever the inner error's code is.
    if (m_statusCode == 500 || m_statusCode == 503)
        return true;
    if (!m_error)
        return false;
    switch (m_error->code) {
    case PlatformError::UrlTimedOut:
    case PlatformError::UrlUnsupportedURL:
    case PlatformError::UrlCannotFindHost:
    case PlatformError::UrlCannotConnectToHost:
    case PlatformError::UrlNetworkConnectionLost:
    case PlatformError::UrlNotConnectedToInternet:
        return true;
    default:
        return false;
    }
}

bool VSKError::requiresUpgrade() const
{
    return m_codeString == QLatin1String("upgrade");
}

void VSKError::setHTTPRequestInfo(const std::optional<HttpRequest>& request, bool withParams)
{
    // The details are built anew, so entries made by setURLParams or setURLString are lost; call
    // those two afterwards.
    QVariantMap info;
    // The "request" entry made before survives.
    if (m_additionalInfo.contains(QStringLiteral("request")))
        info.insert(QStringLiteral("request"), m_additionalInfo.value(QStringLiteral("request")));
    if (request) {
        // Only the path is recorded under this key, without host or query.
        if (request->url.isValid())
            info.insert(QStringLiteral("Request_URL"), request->url.path());
        info.insert(QStringLiteral("Request_Method"), request->effectiveMethod());
        if (withParams && !request->body.isEmpty())
            info.insert(QStringLiteral("Request_Params"), SecretRedactor::redactedJsonBody(request->body));
    }
    m_additionalInfo = info;
}

void VSKError::setURLParams(const QVariant& params)
{
    // Shares its key with the body stored by setHTTPRequestInfo, so whichever is called last wins.
    m_additionalInfo.insert(QStringLiteral("Request_Params"), SecretRedactor::redacted(params));
}

void VSKError::setURLString(const QString& url)
{
    m_additionalInfo.insert(QStringLiteral("Request_URL_String"), url);
}

bool VSKError::sendError() const
{
    // A false result means the error was held back here. True means only that it was handed to the
    // client, not that it was delivered.
    if (isNetworkFailure() || requiresUpgrade() || isAuthenticationError())
        return false;
    // Redacted on the way out (ReportServiceClient); dropped while offline or
    // signed out.
    KivraCenterClient::sharedClient().logVSKError(*this);
    return true;
}

PlatformError VSKError::asPlatformError() const
{
    // The derived message travels with the error, so a text found in the response body is not lost
    // in the conversion.
    PlatformError error{m_domain, m_code, m_userInfo, m_message};
    return error;
}
