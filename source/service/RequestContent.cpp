/*
 * Reads and writes the "links" level of the request-link answer, leaving the link itself to
 * VideoLink. The caller's JSONDecoding is passed down with the path extended by "links", so a
 * problem found deeper can be placed in the whole document.
 */
#include "service/RequestContent.h"

#include "foundation/JSONDecoding.h"

std::optional<RequestContent> RequestContent::decode(const QJsonObject& object, JSONDecoding& state,
                                                     const QString& path)
{
    const auto links = state.requireObject(object, QStringLiteral("links"), path);
    if (!links)
        return std::nullopt;
    const auto decoded = VideoLink::decode(*links, state, JSONDecoding::join(path, QStringLiteral("links")));
    if (!decoded)
        return std::nullopt;
    return RequestContent{*decoded};
}

QJsonObject RequestContent::toJson() const
{
    return QJsonObject{{QStringLiteral("links"), links.toJson()}};
}
