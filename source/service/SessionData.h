#pragma once

#include "service/Organization.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The answer of the account request: the session's token, the user, the user's
// own plan and limits, and the organisations with the one used last.
struct SessionData
{
    QString jwt;                    // the session's access token
    qint64 gif_recording_limit = 0; // seconds
    qint64 recording_limit = 0;     // seconds
    std::optional<QString> last_accessed_org_hashid;
    bool confirmed = false;
    QUrl dashboard_url;
    QString email;
    QString plan_name;
    qint64 id = 0;
    std::optional<QStringList> specific_users;
    QList<Organization> organizations;

    // The whole answer, or nothing (with the failure and the path of the
    // failing key) when a required field is missing, null or of another type.
    static std::optional<SessionData> decode(const QByteArray& body, QString* problem = nullptr);

    // What the account controller builds the account from: "jwt", "gif",
    // "recording", "dashboard", "confirmed", "email", "plan_name", "id", and,
    // when an organisation's hashid equals last_accessed_org_hashid, that
    // organisation's limits and plan with "plan_code" (the last match wins).
    QVariantMap accountDictionary() const;
};
