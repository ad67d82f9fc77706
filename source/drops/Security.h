#pragma once

#include "drops/ExpiresAfterViews.h"
#include "foundation/JSONDecoding.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The privacy and expiry settings of a drop or a collection, as the service
// lists them under "security". Every field is optional: a missing key or null
// leaves it absent; a present value of another kind fails the record.
struct Security
{
    std::optional<QString> password;
    std::optional<QString> sharing;
    std::optional<QString> expires;
    std::optional<ExpiresAfterViews> expires_after_views;
    std::optional<QString> expires_at;
    std::optional<QStringList> specific_users;

    static std::optional<Security> decode(const QJsonValue& value, JSONDecoding& state, const QString& path);
    // The present fields under their keys.
    QJsonObject encode() const;
};
