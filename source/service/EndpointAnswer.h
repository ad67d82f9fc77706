#pragma once

#include "foundation/PlatformError.h"
#include "service/APIError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What the endpoint operations make of an answer before they decode its body.
// The request frame hands every HTTP answer over as a body, whatever its status;
// here a non-2xx answer becomes an error that keeps the status and the body, so
// no operation reports a refused change as done.
class EndpointAnswer
{
public:
    static bool isSuccess(int status) { return status >= 200 && status < 300; }

    // Why the answer cannot be decoded: the frame's error as given; noResponse
    // when neither a body nor an error came; the status error for a non-2xx
    // status. Nothing for a 2xx answer with a body (which may be empty).
    static std::optional<PlatformError> failure(const std::optional<QByteArray>& body, int status,
                                                const std::optional<PlatformError>& error);

    // An error of the case (unauthorized for 401, unknown otherwise, unless a
    // case is given) whose user information carries the status under
    // VSKError::FailingResponseStatusKey and the body under
    // VSKError::FailingResponseDataKey.
    static PlatformError statusError(int status, const QByteArray& body);
    static PlatformError statusError(int status, const QByteArray& body, APIErrorCode code);
    // The HTTP status an error carries; 0 when it carries none.
    static int statusOf(const PlatformError& error);

    // A body that did not decode: decodeError with the decoder's account of it.
    static PlatformError decodeError(const QString& problem);
};
