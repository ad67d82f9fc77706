#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class JSONDecoding;

// The links of a new request link: {"request_link": "<address>"}.
struct VideoLink
{
    std::optional<QUrl> request_link; // absent or null gives none

    static std::optional<VideoLink> decode(const QJsonObject& object, JSONDecoding& state,
                                           const QString& path);
    // Writes "request_link" only when a link is present.
    QJsonObject toJson() const;
};
