/*
 * Converts the request link record from and to JSON.
 */
#include "service/VideoLink.h"

#include "foundation/JSONDecoding.h"
#include "foundation/JSONRecordFields.h"

std::optional<VideoLink> VideoLink::decode(const QJsonObject& object, JSONDecoding& state,
                                           const QString& path)
{
    VideoLink links;
    links.request_link = JSONRecordFields::optionalURL(state, object, QStringLiteral("request_link"), path);
    // A missing link and a failed decode both leave the field empty; only the state tells them
    // apart.
    if (state.failed())
        return std::nullopt;
    return links;
}

QJsonObject VideoLink::toJson() const
{
    QJsonObject object;
    if (request_link)
        object.insert(QStringLiteral("request_link"), request_link->toString(QUrl::FullyEncoded));
    return object;
}
