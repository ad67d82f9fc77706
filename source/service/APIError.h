#pragma once

#include "foundation/PlatformError.h"

#include <optional>

// The REST client's failure cases. Two domains are spelt "ApiError" (canceled and
// noLogsConfigured); domains are compared as exact texts.
enum class APIErrorCode : int
{
    unknown = 0,
    noResponse = 1,
    unauthorized = 2,
    decodeError = 3,
    canceled = 4,
    invalidURL = 5,
    noData = 6,
    noS3Details = 7,
    notAuthenticated = 8,
    noDrops = 9,
    noLogsConfigured = 10,
};

class APIError
{
public:
    static std::optional<APIErrorCode> codeFromRawValue(qint64 raw);
    static QString domainFor(APIErrorCode code);

    // An error of the case's domain and raw value, with no user information.
    // Its description is "The operation couldn’t be completed. (<domain>)".
    static PlatformError make(APIErrorCode code);
    // Whether an error is this case (domain and code).
    static bool is(const PlatformError& error, APIErrorCode code);
};
