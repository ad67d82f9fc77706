/*
 * Carries the untemplated steps behind EndpointCall::send: building the request, sorting out
 * failed answers and reporting bodies that do not decode. send calls failed first and decodes only
 * when that returns false, so the body is present by then. Both error paths end in the caller's
 * fail function.
 */
#include "service/EndpointCall.h"

#include "platform/Log.h"
#include "service/VSKError.h"

std::optional<HttpRequest> EndpointCall::request(const VSKAPIv5& client, const std::optional<QString>& path,
                                                 const QString& method)
{
    // A missing path becomes an empty QUrl, which is invalid, so one check covers both cases.
    const QUrl url = path ? client.endpointURL(*path) : QUrl();
    if (!url.isValid())
        return std::nullopt;
    HttpRequest request = client.defaultRequest(url);
    request.method = method;
    return request;
}

void EndpointCall::sendForDictionary(VSKAPIv5& client, const HttpRequest& request,
                                     std::optional<QVariantMap> parameters, FailureLog log, Site site,
                                     VSKAPIv5::DictionaryCompletion completion)
{
    // Wraps the completion so that an empty one is skipped instead of called, which would throw
    // std::bad_function_call.
    auto finish = [completion](std::optional<QVariantMap> dictionary, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(dictionary), std::move(error));
    };
    // send's answer handler keeps client by reference, so the client must outlive the pending
    // request.
    send(
        client, request, std::move(parameters), log, site, decoder(&JSONDecoding::parseObject),
        [finish](const PlatformError& error) { finish(std::nullopt, error); },
        [finish](const QJsonObject& object) { finish(object.toVariantMap(), std::nullopt); });
}

bool EndpointCall::failed(const std::optional<QByteArray>& body, int status,
                          const std::optional<PlatformError>& error, FailureLog log, const Fail& fail)
{
    const auto failure = EndpointAnswer::failure(body, status, error);
    if (!failure)
        return false;
    if (log == FailureLog::Logged)
        Log::error(QStringLiteral("[api] %1").arg(failure->debugDescription()));
    fail(*failure);
    return true;
}

void EndpointCall::reportUndecodable(VSKAPIv5& client, const HttpRequest& request, const QString& problem,
                                     Site site, const Fail& fail)
{
    const PlatformError decodeError = EndpointAnswer::decodeError(problem);
    // Goes to errorHandler whatever FailureLog the caller chose; that choice governs only the
    // failures found in failed.
    client.errorHandler(request, decodeError, VSKError::location(site.file, site.operation, site.line));
    fail(decodeError);
}
