#pragma once

#include "foundation/JSONDecoding.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The retention setting of a drop's organisation, nested in a drop under
// "organization": {"preferences": {"items_retention": <integer>}}. Both levels
// and the value are optional.
struct OrganizationRetention
{
    struct Preferences
    {
        std::optional<qint64> items_retention;

        static std::optional<Preferences> decode(const QJsonValue& value, JSONDecoding& state,
                                                 const QString& path);
        QJsonObject encode() const;
    };

    std::optional<Preferences> preferences;

    static std::optional<OrganizationRetention> decode(const QJsonValue& value, JSONDecoding& state,
                                                       const QString& path);
    QJsonObject encode() const;
};
