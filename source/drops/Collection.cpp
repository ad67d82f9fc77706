/*
 * Converts a Collection from and to JSON. decode() fills one from an object, field by field, and
 * the two body readers pass raw bytes on to RecordDecoding. encode() writes the same ten keys
 * back, leaving out optional fields that hold no value. One JSONDecoding is shared by all fields
 * of a decode.
 */
#include "drops/Collection.h"

#include "drops/RecordDecoding.h"

// Defaulted here, where the member types must be complete. The noexcept moves let std::vector move
// collections instead of copying them when it grows.
Collection::Collection() = default;
Collection::~Collection() = default;
Collection::Collection(const Collection&) = default;
Collection::Collection(Collection&&) noexcept = default;
Collection& Collection::operator=(const Collection&) = default;
Collection& Collection::operator=(Collection&&) noexcept = default;

std::optional<Collection> Collection::decode(const QJsonValue& value, JSONDecoding& state,
                                             const QString& path)
{
    return RecordDecoding::record<Collection>(
        state, value, path, [&](const QJsonObject& o, Collection& collection) {
            auto key = [](const char* name) { return QString::fromLatin1(name); };
            collection.name = state.optionalString(o, key("name"), path);
            collection.items_count = RecordDecoding::optionalInteger(state, o, key("items_count"), path);
            // created_at and onboarding have no absent state, so a read that yields nothing leaves
            // an empty string or false in them.
            collection.created_at = state.requireString(o, key("created_at"), path).value_or(QString());
            collection.share_url = state.optionalString(o, key("share_url"), path);
            collection.id = state.optionalString(o, key("id"), path);
            collection.onboarding = state.requireBool(o, key("onboarding"), path).value_or(false);
            collection.email = state.optionalString(o, key("email"), path);
            collection.security = RecordDecoding::optionalRecord<Security>(state, o, key("security"), path);
            collection.items = RecordDecoding::optionalList<Drop>(state, o, key("items"), path);
            collection.user_id = RecordDecoding::optionalInteger(state, o, key("user_id"), path);
        });
}

std::optional<Collection> Collection::fromJSON(const QByteArray& body, JSONDecoding& state)
{
    return RecordDecoding::oneFromBody<Collection>(body, state);
}

std::optional<std::vector<Collection>> Collection::listFromJSON(const QByteArray& body, JSONDecoding& state)
{
    return RecordDecoding::listFromBody<Collection>(body, state);
}

QJsonObject Collection::encode() const
{
    QJsonObject o;
    // The test is for presence, not truth: an items_count of 0 is written, while an absent one
    // adds no key at all, not even null.
    auto putOptional = [&o](const char* key, const auto& value) {
        if (value)
            o.insert(QString::fromLatin1(key), QJsonValue(*value));
    };
    putOptional("name", name);
    putOptional("items_count", items_count);
    o.insert(QStringLiteral("created_at"), created_at);
    putOptional("share_url", share_url);
    putOptional("id", id);
    o.insert(QStringLiteral("onboarding"), onboarding);
    putOptional("email", email);
    // Nested records go through their own encoding, which putOptional does not do. A list that is
    // present but empty still writes its key.
    if (security)
        o.insert(QStringLiteral("security"), security->encode());
    if (items)
        o.insert(QStringLiteral("items"), RecordDecoding::encodeList(*items));
    putOptional("user_id", user_id);
    return o;
}
