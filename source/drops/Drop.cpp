/*
 * Turns the JSON of a drop into a record and back. Decoding threads one JSONDecoding state through
 * the field reads; a failure noted there by a field or a nested record makes the whole result
 * empty. Nested "items" come back through the same decode function, so a drop can hold drops to
 * whatever depth the answer has. Encoding mirrors the reading key by key, so a field added to one
 * side needs its line in the other.
 */
#include "drops/Drop.h"

#include "drops/RecordDecoding.h"
#include "drops/URLEscaping.h"

#include <limits>

// The record holds vectors of Collection and of Drop itself, and both types are still incomplete
// inside the struct's definition. These members are defined here, where both are complete, because
// copying or destroying the vectors needs the full element types.
Drop::Drop() = default;
Drop::~Drop() = default;
Drop::Drop(const Drop&) = default;
Drop::Drop(Drop&&) noexcept = default;
Drop& Drop::operator=(const Drop&) = default;
Drop& Drop::operator=(Drop&&) noexcept = default;

std::optional<QUrl> Drop::contentURL() const
{
    if (!content_url)
        return std::nullopt;
    return URLEscaping::reencodedURL(*content_url);
}

// The callback reads all fields without stopping at a failure. The value_or defaults only let it
// run on: RecordDecoding::record checks the state after the callback and discards the half-filled
// drop. A new required field must therefore record its failure in the state, or its default would
// pass as real data.
std::optional<Drop> Drop::decode(const QJsonValue& value, JSONDecoding& state, const QString& path)
{
    return RecordDecoding::record<Drop>(state, value, path, [&](const QJsonObject& o, Drop& drop) {
        auto key = [](const char* name) { return QString::fromLatin1(name); };
        drop.slug = state.requireString(o, key("slug"), path).value_or(QString());
        drop.name = state.optionalString(o, key("name"), path);
        drop.created_at = state.requireString(o, key("created_at"), path).value_or(QString());
        drop.updated_at = state.requireString(o, key("updated_at"), path).value_or(QString());
        drop.item_type = state.optionalString(o, key("item_type"), path);
        drop.view_counter = RecordDecoding::requireUnsigned(state, o, key("view_counter"), path).value_or(0);
        drop.content_url = state.optionalString(o, key("content_url"), path);
        drop.disabled_reason = state.optionalString(o, key("disabled_reason"), path);
        drop.remote_url = RecordDecoding::requireURL(state, o, key("remote_url"), path).value_or(QUrl());
        drop.onboarding = state.optionalBool(o, key("onboarding"), path);
        drop.isFailedUpload = state.optionalBool(o, key("isFailedUpload"), path);
        drop.source = state.requireString(o, key("source"), path).value_or(QString());
        drop.thumbnail_url = state.requireString(o, key("thumbnail_url"), path).value_or(QString());
        // The list is required but may be empty: a missing key or null fails inside value, while
        // [] gives an empty vector. When value or list returns nothing the state has already
        // failed, so no else branch is needed.
        if (const auto collections = RecordDecoding::value(state, o, key("collections"), path, true)) {
            if (auto list = RecordDecoding::list<Collection>(state, *collections,
                                                             JSONDecoding::join(path, key("collections"))))
                drop.collections = std::move(*list);
        }
        drop.download_url = state.optionalString(o, key("download_url"), path);
        drop.embed_url = state.optionalString(o, key("embed_url"), path);
        drop.favorite = state.requireBool(o, key("favorite"), path).value_or(false);
        drop.share_url = RecordDecoding::requireURL(state, o, key("share_url"), path).value_or(QUrl());
        drop.security = RecordDecoding::optionalRecord<Security>(state, o, key("security"), path);
        drop.checksum = state.optionalString(o, key("checksum"), path);
        drop.has_security = state.optionalBool(o, key("has_security"), path);
        // Unlike "collections", a missing or null "items" leaves the optional empty, which stays
        // distinct from a present list without elements.
        drop.items = RecordDecoding::optionalList<Drop>(state, o, key("items"), path);
        drop.user_id = RecordDecoding::requireInteger(state, o, key("user_id"), path).value_or(0);
        drop.uuid = state.optionalString(o, key("uuid"), path);
        drop.organization =
            RecordDecoding::optionalRecord<OrganizationRetention>(state, o, key("organization"), path);
    });
}

std::optional<Drop> Drop::fromJSON(const QByteArray& body, JSONDecoding& state)
{
    return RecordDecoding::oneFromBody<Drop>(body, state);
}

std::optional<std::vector<Drop>> Drop::listFromJSON(const QByteArray& body, JSONDecoding& state)
{
    return RecordDecoding::listFromBody<Drop>(body, state);
}

QJsonObject Drop::encode() const
{
    QJsonObject o;
    auto put = [&o](const char* key, const QJsonValue& value) { o.insert(QString::fromLatin1(key), value); };
    auto putOptional = [&put](const char* key, const auto& value) {
        // Tests whether the optional holds a value, not the value itself, so a present false is
        // still written as false.
        if (value)
            put(key, QJsonValue(*value));
    };
    put("slug", slug);
    putOptional("name", name);
    put("created_at", created_at);
    put("updated_at", updated_at);
    putOptional("item_type", item_type);
    // QJsonValue holds whole numbers as signed 64-bit, so a counter up to 2^63 - 1 is written
    // exactly and a larger one as a double. A decoded counter in that upper range came from a
    // double, so converting it back loses nothing: 2^63 is read and written as 2^63.
    put("view_counter", view_counter <= quint64(std::numeric_limits<qint64>::max())
                            ? QJsonValue(qint64(view_counter))
                            : QJsonValue(double(view_counter)));
    putOptional("content_url", content_url);
    putOptional("disabled_reason", disabled_reason);
    put("remote_url", RecordDecoding::urlText(remote_url));
    putOptional("onboarding", onboarding);
    putOptional("isFailedUpload", isFailedUpload);
    put("source", source);
    put("thumbnail_url", thumbnail_url);
    // Written even when empty, because decode requires the key.
    put("collections", RecordDecoding::encodeList(collections));
    putOptional("download_url", download_url);
    putOptional("embed_url", embed_url);
    put("favorite", favorite);
    put("share_url", RecordDecoding::urlText(share_url));
    if (security)
        put("security", security->encode());
    putOptional("checksum", checksum);
    putOptional("has_security", has_security);
    if (items)
        put("items", RecordDecoding::encodeList(*items));
    put("user_id", user_id);
    putOptional("uuid", uuid);
    if (organization)
        put("organization", organization->encode());
    return o;
}
