/*
 * Handles the "request_content" level between RequestVideo and RequestContent. A missing object or
 * a failure further down ends in nullopt, never in a half-filled value; the reason stays in the
 * JSONDecoding that the outermost caller owns.
 */
#include "service/RequestVideoData.h"

#include "foundation/JSONDecoding.h"

std::optional<RequestVideoData> RequestVideoData::decode(const QJsonObject& object, JSONDecoding& state,
                                                         const QString& path)
{
    const auto content = state.requireObject(object, QStringLiteral("request_content"), path);
    if (!content)
        return std::nullopt;
    const auto decoded =
        RequestContent::decode(*content, state, JSONDecoding::join(path, QStringLiteral("request_content")));
    if (!decoded)
        return std::nullopt;
    return RequestVideoData{*decoded};
}

QJsonObject RequestVideoData::toJson() const
{
    return QJsonObject{{QStringLiteral("request_content"), request_content.toJson()}};
}
