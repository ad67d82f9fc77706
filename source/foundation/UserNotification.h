#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class JSONDecoding;

// One in-app notice the service keeps for the user. Dates stay the texts the
// service sent; viewed_at present (even empty) means the notice was viewed.
struct UserNotification
{
    QString id; // the last path segment when the notice is marked viewed
    std::optional<QUrl> action_link;
    std::optional<QUrl> object_link;
    std::optional<QString> action_text;
    QString body;
    std::optional<QUrl> image_url;
    std::optional<QString> title;
    std::optional<QString> viewed_at;
    std::optional<QString> created_at; // the paging key of the oldest notice held
    QString message_type;

    // "ad" 0, "info" 1, "payment" 2, "warning" 3, "upgrade" 4, "critical" 5,
    // "collection" 6, "invite" 7, "stick" 8 (compared exactly), else 9.
    int messageTypeIndex() const;
    bool operator==(const UserNotification& other) const = default;
    bool isUnread() const { return !viewed_at.has_value(); }
    // An unread notice of the stick kind stays on top of the list.
    bool isPinned() const { return isUnread() && messageTypeIndex() == 8; }

    // id, body and message_type are required strings; the links, when present
    // and not null, must be valid address texts.
    static std::optional<UserNotification> decode(const QJsonObject& object, JSONDecoding& state,
                                                  const QString& path);
    // One notice (the answer of the viewed mark).
    static std::optional<UserNotification> decode(const QByteArray& body, QString* problem = nullptr);
    // A page: a JSON array of notices in the answer's order; one bad notice
    // fails the page.
    static std::optional<QList<UserNotification>> decodeList(const QByteArray& body,
                                                             QString* problem = nullptr);

    // A notice pushed on the push channel's "notification" event. Never fails:
    // id, body, message_type, action_text, title and created_at are the value
    // when it is a string, else the empty string; the links are absent unless
    // the value is a string that reads as a valid address; viewed_at is absent
    // (a pushed notice is unread).
    static UserNotification fromPushedPayload(const QVariantMap& payload);

    // The moment of created_at in the service's form
    // ("2026-01-01T10:00:00.000+0000"); invalid when absent or not that form.
    QDateTime createdDate() const;
    // The current time in that form, in the system's time zone (what a notice
    // marked viewed here carries until the service answers).
    static QString timestampNow();
};

Q_DECLARE_METATYPE(UserNotification)
