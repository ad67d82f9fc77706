/*
 * Sorts an answer into success or a PlatformError before its body is decoded. failure tests for a
 * given error, a missing body and a non-2xx status, in that order. statusError puts status and
 * body into the error's user information, where statusOf finds the status again.
 */
#include "service/EndpointAnswer.h"

#include "service/VSKError.h"

std::optional<PlatformError> EndpointAnswer::failure(const std::optional<QByteArray>& body, int status,
                                                     const std::optional<PlatformError>& error)
{
    // A given error wins over whatever status or body came with it.
    if (error)
        return error;
    // Tests for a missing body, not an empty one: a 204 with empty bytes passes as success.
    if (!body)
        return APIError::make(APIErrorCode::noResponse);
    if (!isSuccess(status))
        return statusError(status, *body);
    return std::nullopt;
}

PlatformError EndpointAnswer::statusError(int status, const QByteArray& body)
{
    return statusError(status, body, status == 401 ? APIErrorCode::unauthorized : APIErrorCode::unknown);
}

PlatformError EndpointAnswer::statusError(int status, const QByteArray& body, APIErrorCode code)
{
    PlatformError error = APIError::make(code);
    error.userInfo.insert(VSKError::FailingResponseStatusKey, status);
    error.userInfo.insert(VSKError::FailingResponseDataKey, body);
    error.description =
        QStringLiteral("The service answered with status %1. (%2)").arg(status).arg(error.domain);
    return error;
}

int EndpointAnswer::statusOf(const PlatformError& error)
{
    // A missing key yields an invalid QVariant, which converts to 0.
    return error.userInfo.value(VSKError::FailingResponseStatusKey).toInt();
}

PlatformError EndpointAnswer::decodeError(const QString& problem)
{
    PlatformError error = APIError::make(APIErrorCode::decodeError);
    if (!problem.isEmpty())
        error.description = QStringLiteral("The answer could not be decoded: %1").arg(problem);
    return error;
}
