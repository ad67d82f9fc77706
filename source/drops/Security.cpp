/*
 * Converts a drop's privacy and expiry settings between JSON and a Security value. decode passes
 * one JSONDecoding state through the field reads and asks it for failures once, after the last
 * read, so a half-filled record is not returned. encode goes the other way and inserts only the
 * fields that are present: an absent one adds no key, not a null.
 */
#include "drops/Security.h"

#include "drops/RecordDecoding.h"

std::optional<Security> Security::decode(const QJsonValue& value, JSONDecoding& state, const QString& path)
{
    const auto object = RecordDecoding::object(state, value, path);
    if (!object)
        return std::nullopt;
    Security security;
    security.password = state.optionalString(*object, QStringLiteral("password"), path);
    security.sharing = state.optionalString(*object, QStringLiteral("sharing"), path);
    security.expires = state.optionalString(*object, QStringLiteral("expires"), path);
    const QString viewsKey = QStringLiteral("expires_after_views");
    // The nested decoder gets the path extended by its own key, so it works with the location of
    // that entry, not of the whole record.
    if (const auto views = RecordDecoding::value(state, *object, viewsKey, path, false))
        security.expires_after_views =
            ExpiresAfterViews::decode(*views, state, JSONDecoding::join(path, viewsKey));
    security.expires_at = state.optionalString(*object, QStringLiteral("expires_at"), path);
    security.specific_users = state.optionalStringList(*object, QStringLiteral("specific_users"), path);
    if (state.failed())
        return std::nullopt;
    return security;
}

QJsonObject Security::encode() const
{
    QJsonObject object;
    if (password)
        object.insert(QStringLiteral("password"), *password);
    if (sharing)
        object.insert(QStringLiteral("sharing"), *sharing);
    if (expires)
        object.insert(QStringLiteral("expires"), *expires);
    if (expires_after_views)
        object.insert(QStringLiteral("expires_after_views"), expires_after_views->encode());
    if (expires_at)
        object.insert(QStringLiteral("expires_at"), *expires_at);
    if (specific_users)
        object.insert(QStringLiteral("specific_users"), QJsonArray::fromStringList(*specific_users));
    return object;
}
