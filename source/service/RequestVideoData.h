/*
 * Declares the level under "data" in the request-link answer, which wraps one RequestContent and
 * decodes through the JSONDecoding its caller supplies.
 */
#pragma once

#include "service/RequestContent.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class JSONDecoding;

// {"request_content": {...}} under the request-link answer's "data".
struct RequestVideoData
{
    RequestContent request_content;

    static std::optional<RequestVideoData> decode(const QJsonObject& object, JSONDecoding& state,
                                                  const QString& path);
    QJsonObject toJson() const;
};
