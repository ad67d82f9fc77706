#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class JSONDecoding;

// The completed onboarding steps in the answer form that puts everything under
// "data": {"data": {"meta_achievements": {"beginner_level": {"achievements":
// [...], "completed": n}}}}. Made only by decoding.
class AchievementsV5
{
public:
    static std::optional<AchievementsV5> decode(const QByteArray& body, QString* problem = nullptr);
    static std::optional<AchievementsV5> decode(const QJsonObject& object, JSONDecoding& state);

    QStringList list() const { return m_list; }
    qint64 completed() const { return m_completed; }
    void setCompleted(qint64 completed) { m_completed = completed; }

private:
    AchievementsV5() = default;

    QStringList m_list;
    qint64 m_completed = 0;
};
