/*
 * Decodes the achievements answer by walking down its nested objects and collecting problems in a
 * shared JSONDecoding state. The byte form parses the body and hands the object to the other form,
 * which builds a result only if nothing failed.
 */
#include "service/Achievements.h"

#include "foundation/JSONDecoding.h"
#include "foundation/JSONRecordFields.h"

std::optional<Achievements> Achievements::decode(const QJsonObject& object, JSONDecoding& state)
{
    const auto meta = state.requireObject(object, QStringLiteral("meta_achievements"), QString());
    const QString levelPath = QStringLiteral("meta_achievements.beginner_level");
    const auto level = meta ? state.requireObject(*meta, QStringLiteral("beginner_level"),
                                                  QStringLiteral("meta_achievements"))
                            : std::nullopt;
    const auto list =
        level ? JSONRecordFields::requireStringList(state, *level, QStringLiteral("achievements"), levelPath)
              : std::nullopt;
    const auto completed =
        level ? JSONRecordFields::requireInteger(state, *level, QStringLiteral("completed"), levelPath)
              : std::nullopt;
    // Read even when the nested objects are missing, because it sits at the top level and depends
    // on none of them.
    const auto disable = state.requireBool(object, QStringLiteral("disable_prize_steps"), QString());
    // The optionals are dereferenced below without further checks, so every failed requirement
    // must have marked the state by now.
    if (state.failed())
        return std::nullopt;
    Achievements achievements;
    achievements.m_list = *list;
    achievements.m_completed = *completed;
    achievements.m_disable = *disable;
    return achievements;
}

std::optional<Achievements> Achievements::decode(const QByteArray& body, QString* problem)
{
    JSONDecoding state;
    const auto object = JSONDecoding::parseObject(body, state);
    const auto achievements = object ? decode(*object, state) : std::nullopt;
    // The problem text is written only on failure; on success the caller's string keeps its old
    // content.
    if (!achievements && problem)
        *problem = state.description();
    return achievements;
}
