/*
 * Decodes and encodes two nested optional levels of a retention setting. The outer decode hands
 * the inner object to Preferences::decode with its own path, and both report through the shared
 * state. Absence survives a round trip: {"preferences": {}} gives a present but empty record and
 * is written back the same way.
 */
#include "drops/OrganizationRetention.h"

#include "drops/RecordDecoding.h"

std::optional<OrganizationRetention::Preferences>
OrganizationRetention::Preferences::decode(const QJsonValue& value, JSONDecoding& state, const QString& path)
{
    const auto object = RecordDecoding::object(state, value, path);
    if (!object)
        return std::nullopt;
    Preferences preferences;
    preferences.items_retention =
        RecordDecoding::optionalInteger(state, *object, QStringLiteral("items_retention"), path);
    // optionalInteger returns nothing both for an absent key and for a bad value; only the state
    // tells them apart.
    if (state.failed())
        return std::nullopt;
    return preferences;
}

QJsonObject OrganizationRetention::Preferences::encode() const
{
    QJsonObject object;
    if (items_retention)
        object.insert(QStringLiteral("items_retention"), *items_retention);
    return object;
}

std::optional<OrganizationRetention> OrganizationRetention::decode(const QJsonValue& value,
                                                                   JSONDecoding& state, const QString& path)
{
    const auto object = RecordDecoding::object(state, value, path);
    if (!object)
        return std::nullopt;
    OrganizationRetention retention;
    const QString key = QStringLiteral("preferences");
    if (const auto preferences = RecordDecoding::value(state, *object, key, path, false))
        retention.preferences = Preferences::decode(*preferences, state, JSONDecoding::join(path, key));
    // Without this check, preferences that failed to decode would look like preferences that were
    // never sent.
    if (state.failed())
        return std::nullopt;
    return retention;
}

QJsonObject OrganizationRetention::encode() const
{
    QJsonObject object;
    if (preferences)
        object.insert(QStringLiteral("preferences"), preferences->encode());
    return object;
}
