/*
 * Checks an answer's status, then its content type, then parses the body, and returns the
 * collection and any error side by side. The first error found is the one kept, and a refused
 * answer is still parsed, so a 404 with a JSON body yields both an error and its collection.
 */
#include "service/VSKJSONResponseSerializer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QStringList VSKJSONResponseSerializer::acceptableContentTypes()
{
    return {QStringLiteral("application/vnd.collection+json"), QStringLiteral("application/json")};
}

VSKJSONResponseSerializer::Result VSKJSONResponseSerializer::responseObject(const HttpResponse& response,
                                                                            const QByteArray& body)
{
    Result result;
    if (response.statusCode < 200 || response.statusCode > 299) {
        result.error = PlatformError{ErrorDomain,
                                     PlatformError::UrlBadServerResponse,
                                     {{QStringLiteral("statusCode"), response.statusCode}},
                                     QStringLiteral("Request failed: status %1").arg(response.statusCode)};
    }
    // Drops parameters and case: "Application/JSON; charset=utf-8" is compared as
    // "application/json".
    const QString contentType = QString::fromLatin1(response.header("Content-Type"))
                                    .section(QLatin1Char(';'), 0, 0)
                                    .trimmed()
                                    .toLower();
    // A body of nothing but whitespace counts as none, so its content type does not matter.
    if (!body.trimmed().isEmpty() && !acceptableContentTypes().contains(contentType) && !result.error) {
        result.error =
            PlatformError{ErrorDomain,
                          -1016,
                          {},
                          QStringLiteral("Request failed: unacceptable content-type: %1").arg(contentType)};
    }
    if (body.trimmed().isEmpty())
        return result;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // For an HTML page sent with status 200, the content type error stays and the parse
        // failure is not reported.
        if (!result.error)
            result.error =
                PlatformError{QStringLiteral("NSCocoaErrorDomain"), 3840, {}, parseError.errorString()};
        return result;
    }
    // Valid JSON that is not an object, or has no "collection" object, gives an empty collection
    // without an error.
    result.collection =
        VSKJSONCollection(document.object().value(QStringLiteral("collection")).toObject().toVariantMap());
    return result;
}
