#pragma once

#include "service/RequestVideoData.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// The answer of the request-link endpoint; its one useful value is the new
// link at "data" → "request_content" → "links" → "request_link". Other keys
// are ignored.
struct RequestVideo
{
    RequestVideoData data;

    // Fails when "data", "request_content" or "links" is missing or no object,
    // or when "request_link" is present but no valid address text.
    static std::optional<RequestVideo> decode(const QByteArray& body, QString* problem = nullptr);
    QJsonObject toJson() const;

    std::optional<QUrl> requestLink() const { return data.request_content.links.request_link; }
};
