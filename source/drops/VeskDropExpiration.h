#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class VeskDropExpiration;
using VeskDropExpirationRef = std::shared_ptr<const VeskDropExpiration>;

// One expiry choice of a drop's share link: after an amount of time, after a
// number of views, never, or a menu entry (a separator, the advanced form).
class VeskDropExpiration
{
public:
    enum TimeUnit
    {
        Hours = 0,
        Days = 1,
        Weeks = 2,
        Months = 3,
        NoTimeLimit = 4
    };
    enum Tag
    {
        Separator = 5000,
        AdvancedSettings = 5002,
        Custom = 5003,
        Never = 5004
    };

    static VeskDropExpirationRef initWithName(const QString& name, std::optional<qint64> expiresAfterTime,
                                              int timeUnit, int tag);
    // A choice by views has no time limit.
    static VeskDropExpirationRef initWithName(const QString& name, std::optional<qint64> expiresAfterViews,
                                              int tag);

    // Both limits; either may be absent.
    static VeskDropExpirationRef initWithName(const QString& name, std::optional<qint64> expiresAfterTime,
                                              int timeUnit, std::optional<qint64> expiresAfterViews, int tag);

    // The standard choices in menu order; the separators are one shared object.
    static QList<VeskDropExpirationRef> standardOptions();

    QString name() const { return m_name; }
    std::optional<qint64> expiresAfterTime() const { return m_expiresAfterTime; }
    int timeUnit() const { return m_timeUnit; }
    std::optional<qint64> expiresAfterViews() const { return m_expiresAfterViews; }
    int tag() const { return m_tag; }
    bool isSeparator() const { return m_tag == Separator; }
    void setTag(int tag) { m_tag = tag; }
    void setName(const QString& name) { m_name = name; }

    // Rebuilds the name from the limits: "in 3 days or after 5 views",
    // "in 1 hour", "after 1 view", "expired" for a view limit of 0.
    void prepareExpirationName();
    // " hour", " day", " week", " month" (plural adds "s"); "" otherwise.
    static QString stringForExpirationUnit(int unit, bool plural);
    // `now` plus the time limit in the local calendar (a month is a calendar
    // month); `now` itself without one. Invalid when the amount is negative or
    // the date would lie past the year 9999.
    QDateTime getExpirationDate(const QDateTime& now = QDateTime::currentDateTime()) const;

    // Keyed archive: "name", "expiresAfterTime", "timeUnit", "expiresAfterViews", "tag".
    QVariantMap archive() const;
    static VeskDropExpirationRef fromArchive(const QVariantMap& archive);

private:
    QString m_name;
    std::optional<qint64> m_expiresAfterTime;
    int m_timeUnit = NoTimeLimit;
    std::optional<qint64> m_expiresAfterViews;
    int m_tag = 0;
};
