/*
 * Declares the "links" level of the request-link answer, a plain value that decode() builds from
 * JSON and toJson() writes back.
 */
#pragma once

#include "service/VideoLink.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class JSONDecoding;

// The request content the service made: {"links": {...}}.
struct RequestContent
{
    VideoLink links;

    static std::optional<RequestContent> decode(const QJsonObject& object, JSONDecoding& state,
                                                const QString& path);
    QJsonObject toJson() const;
};
