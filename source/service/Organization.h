#pragma once

#include "service/Limits.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class JSONDecoding;

// One organisation the signed-in user belongs to, as the account answer lists it.
struct Organization
{
    qint64 id = 0;
    QString hashid; // matched, exactly, against the session's last_accessed_org_hashid
    Limits limits;
    QString plan_name;
    QString plan_code;
    qint64 owner_id = 0;

    // Every field is required; the first failure stays in the state.
    static std::optional<Organization> decode(const QJsonObject& object, JSONDecoding& state,
                                              const QString& path);
};
