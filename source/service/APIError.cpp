/*
 * Maps the REST client's failure cases to PlatformError values and back. A case's domain text and
 * raw number together identify an error: make writes both and is compares both, each through
 * domainFor, so the two can't drift apart.
 */
#include "service/APIError.h"

std::optional<APIErrorCode> APIError::codeFromRawValue(qint64 raw)
{
    // The bounds mirror the enum: 10 gives noLogsConfigured, while -1 and 11 give nothing. A new
    // case needs a higher bound here and its own domain below.
    if (raw < 0 || raw > 10)
        return std::nullopt;
    return static_cast<APIErrorCode>(raw);
}

QString APIError::domainFor(APIErrorCode code)
{
    switch (code) {
    case APIErrorCode::unknown:
        return QStringLiteral("Kivra.APIError.unknown");
    case APIErrorCode::noResponse:
        return QStringLiteral("Kivra.APIError.noResponse");
    case APIErrorCode::unauthorized:
        return QStringLiteral("Kivra.APIError.unauthorized");
    case APIErrorCode::decodeError:
        return QStringLiteral("Kivra.APIError.decodeError");
    case APIErrorCode::canceled:
        return QStringLiteral("Kivra.ApiError.canceled");
    case APIErrorCode::invalidURL:
        return QStringLiteral("Kivra.APIError.invalidURL");
    case APIErrorCode::noData:
        return QStringLiteral("Kivra.APIError.noData");
    case APIErrorCode::noS3Details:
        return QStringLiteral("Kivra.APIError.noS3Details");
    case APIErrorCode::notAuthenticated:
        return QStringLiteral("Kivra.APIError.notAuthenticated");
    case APIErrorCode::noDrops:
        return QStringLiteral("Kivra.APIError.noDrops");
    case APIErrorCode::noLogsConfigured:
        return QStringLiteral("Kivra.ApiError.noLogsConfigured");
    }
    // Reached only by a number cast to the enum without being one of its cases.
    return QStringLiteral("Kivra.APIError.unknown");
}

PlatformError APIError::make(APIErrorCode code)
{
    PlatformError error;
    error.domain = domainFor(code);
    error.code = static_cast<int>(code);
    error.description = QStringLiteral("The operation couldn\u2019t be completed. (%1)").arg(error.domain);
    return error;
}

bool APIError::is(const PlatformError& error, APIErrorCode code)
{
    // The number alone isn't enough, since other domains may use the same small codes.
    return error.domain == domainFor(code) && error.code == static_cast<int>(code);
}
