#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class JSONDecoding;

// The onboarding steps the user has completed, as the achievements endpoint
// answers: {"meta_achievements": {"beginner_level": {"achievements": [...],
// "completed": n}}, "disable_prize_steps": b}. Made only by decoding.
class Achievements
{
public:
    // Every key is required; any missing key or value of another type fails.
    static std::optional<Achievements> decode(const QByteArray& body, QString* problem = nullptr);
    static std::optional<Achievements> decode(const QJsonObject& object, JSONDecoding& state);

    QStringList list() const { return m_list; } // names of the completed steps
    qint64 completed() const { return m_completed; }
    void setCompleted(qint64 completed) { m_completed = completed; }
    bool disable() const { return m_disable; } // prize steps switched off

private:
    Achievements() = default;

    QStringList m_list;
    qint64 m_completed = 0;
    bool m_disable = false;
};
