#pragma once

#include <QString>

#include <optional>

// Builds endpoint paths from identifiers the service or the user gave: each id
// or slug becomes exactly one percent-encoded path segment. An empty, "." or
// ".." segment answers nothing, and the endpoint then fails with invalidURL
// without sending anything.
class APIPath
{
public:
    static std::optional<QString> segment(const QString& value);
    // "/api/v4/items/" + segment(id) + rest; nothing when the id is unusable.
    static std::optional<QString> join(const QString& prefix, const QString& value, const QString& rest = {});
    // "/api/v4/collections/<slug>" for a collection, else "/api/v4/items/<slug>".
    static std::optional<QString> itemOrCollection(bool isCollection, const QString& slug);
};
