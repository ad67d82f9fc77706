/*
 * Turns service answers and push payloads into notices. JSON decoding is strict: the byte versions
 * make one JSONDecoding, hand it down to the object version and report its description when
 * anything fails. Pushed payloads instead fall back field by field and give a notice in any case.
 * The message type text is mapped to a number on demand, and pinning relies on that number too.
 */
#include "foundation/UserNotification.h"

#include "foundation/DateFormatting.h"
#include "foundation/JSONDecoding.h"
#include "foundation/JSONRecordFields.h"

int UserNotification::messageTypeIndex() const
{
    static const struct
    {
        const char* type;
        int index;
    } kinds[] = {{"ad", 0},       {"info", 1},       {"payment", 2}, {"upgrade", 4}, {"warning", 3},
                 {"critical", 5}, {"collection", 6}, {"invite", 7},  {"stick", 8}};
    // The match is case-sensitive, so "Stick" gives 9 and such a notice is never pinned. The
    // table's order does not matter, since each row carries its own number.
    for (const auto& kind : kinds)
        if (message_type == QLatin1String(kind.type))
            return kind.index;
    return 9;
}

std::optional<UserNotification> UserNotification::decode(const QJsonObject& object, JSONDecoding& state,
                                                         const QString& path)
{
    UserNotification notice;
    const auto id = state.requireString(object, QStringLiteral("id"), path);
    notice.action_link = JSONRecordFields::optionalURL(state, object, QStringLiteral("action_link"), path);
    notice.object_link = JSONRecordFields::optionalURL(state, object, QStringLiteral("object_link"), path);
    notice.action_text = state.optionalString(object, QStringLiteral("action_text"), path);
    const auto body = state.requireString(object, QStringLiteral("body"), path);
    notice.image_url = JSONRecordFields::optionalURL(state, object, QStringLiteral("image_url"), path);
    notice.title = state.optionalString(object, QStringLiteral("title"), path);
    notice.viewed_at = state.optionalString(object, QStringLiteral("viewed_at"), path);
    notice.created_at = state.optionalString(object, QStringLiteral("created_at"), path);
    const auto type = state.requireString(object, QStringLiteral("message_type"), path);
    // Reading goes on past a bad field, and this one check covers them all. It must stay ahead of
    // the dereferences below, which need the three required values to be there.
    if (state.failed())
        return std::nullopt;
    notice.id = *id;
    notice.body = *body;
    notice.message_type = *type;
    return notice;
}

std::optional<UserNotification> UserNotification::decode(const QByteArray& body, QString* problem)
{
    JSONDecoding state;
    const auto object = JSONDecoding::parseObject(body, state);
    const auto notice = object ? decode(*object, state, QString()) : std::nullopt;
    if (!notice && problem)
        *problem = state.description();
    return notice;
}

std::optional<QList<UserNotification>> UserNotification::decodeList(const QByteArray& body, QString* problem)
{
    JSONDecoding state;
    auto failed = [&]() -> std::optional<QList<UserNotification>> {
        if (problem)
            *problem = state.description();
        return std::nullopt;
    };
    const auto array = JSONDecoding::parseArray(body, state);
    if (!array)
        return failed();
    QList<UserNotification> notices;
    notices.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        // The index leads the path given to the decoder, so the fields of the third notice are
        // read under "[2]".
        const QString path = QStringLiteral("[%1]").arg(i);
        if (!array->at(i).isObject()) {
            state.fail(JSONDecoding::Failure::TypeMismatch, path, QStringLiteral("Expected an object"));
            return failed();
        }
        const auto notice = decode(array->at(i).toObject(), state, path);
        if (!notice)
            return failed();
        notices.append(*notice);
    }
    return notices;
}

UserNotification UserNotification::fromPushedPayload(const QVariantMap& payload)
{
    const auto text = [&payload](const char* key) {
        // The type is tested because `toString()` would turn a number such as 42 into "42"; here
        // it becomes the empty text.
        const QVariant value = payload.value(QLatin1String(key));
        return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("");
    };
    const auto link = [&payload](const char* key) -> std::optional<QUrl> {
        const QVariant value = payload.value(QLatin1String(key));
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
            return std::nullopt;
        // Strict parsing rejects an address with a raw space, which the tolerant mode would
        // repair.
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        return url;
    };
    UserNotification notice;
    notice.id = text("id");
    notice.action_link = link("action_link");
    notice.object_link = link("object_link");
    notice.action_text = text("action_text");
    notice.body = text("body");
    notice.image_url = link("image_url");
    notice.title = text("title");
    notice.created_at = text("created_at");
    notice.message_type = text("message_type");
    return notice;
}

QDateTime UserNotification::createdDate() const
{
    // A pushed notice without a date holds an empty text, not an absent one, so it goes through
    // the parser rather than the branch for no value.
    return created_at ? DateFormatting::dateFromAgeTimestamp(*created_at) : QDateTime();
}

QString UserNotification::timestampNow()
{
    return DateFormatting::ageTimestampFromDate(QDateTime::currentDateTime());
}
