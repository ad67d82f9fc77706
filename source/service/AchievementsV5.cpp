/*
 * Decodes the completed steps from the answer wrapped in "data", one nested object at a time. Each
 * level is read only if the one above was found, and a shared JSONDecoding state gathers failures
 * for both decode forms.
 */
#include "service/AchievementsV5.h"

#include "foundation/JSONDecoding.h"
#include "foundation/JSONRecordFields.h"

std::optional<AchievementsV5> AchievementsV5::decode(const QJsonObject& object, JSONDecoding& state)
{
    const auto data = state.requireObject(object, QStringLiteral("data"), QString());
    const auto meta =
        data ? state.requireObject(*data, QStringLiteral("meta_achievements"), QStringLiteral("data"))
             : std::nullopt;
    const auto level = meta ? state.requireObject(*meta, QStringLiteral("beginner_level"),
                                                  QStringLiteral("data.meta_achievements"))
                            : std::nullopt;
    // The paths passed along give the position from the root, "data" included, and must be kept in
    // step with the nesting read here.
    const QString levelPath = QStringLiteral("data.meta_achievements.beginner_level");
    const auto list =
        level ? JSONRecordFields::requireStringList(state, *level, QStringLiteral("achievements"), levelPath)
              : std::nullopt;
    const auto completed =
        level ? JSONRecordFields::requireInteger(state, *level, QStringLiteral("completed"), levelPath)
              : std::nullopt;
    // This check must stay ahead of the dereferences below, which rely on both values being
    // present.
    if (state.failed())
        return std::nullopt;
    AchievementsV5 achievements;
    achievements.m_list = *list;
    achievements.m_completed = *completed;
    return achievements;
}

std::optional<AchievementsV5> AchievementsV5::decode(const QByteArray& body, QString* problem)
{
    JSONDecoding state;
    // A body that can't be parsed skips the field decoding, and the description then comes from
    // the parse step.
    const auto object = JSONDecoding::parseObject(body, state);
    const auto achievements = object ? decode(*object, state) : std::nullopt;
    if (!achievements && problem)
        *problem = state.description();
    return achievements;
}
