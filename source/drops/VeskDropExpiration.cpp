/*
 * Describes a choice of when a drop expires: after a time, after a number of views, after both or
 * not at all. The initWithName() forms fill a new object, prepareExpirationName() can replace its
 * name with one made from the limits, and getExpirationDate() turns the time limit into a date
 * counted from a given moment. standardOptions() builds a ready list of choices. archive() and
 * fromArchive() carry an object through a map in which an absent key stands for an absent limit.
 */
#include "drops/VeskDropExpiration.h"

#include <QList>

// The forms differ by argument count: four arguments set a time, three set views, five set both. A
// number after the name therefore changes its meaning when an argument is added or removed.
VeskDropExpirationRef VeskDropExpiration::initWithName(const QString& name,
                                                       std::optional<qint64> expiresAfterTime, int timeUnit,
                                                       int tag)
{
    auto made = std::make_shared<VeskDropExpiration>();
    made->m_name = name;
    made->m_expiresAfterTime = expiresAfterTime;
    made->m_timeUnit = timeUnit;
    made->m_tag = tag;
    return made;
}

VeskDropExpirationRef VeskDropExpiration::initWithName(const QString& name,
                                                       std::optional<qint64> expiresAfterViews, int tag)
{
    auto made = std::make_shared<VeskDropExpiration>();
    made->m_name = name;
    made->m_expiresAfterViews = expiresAfterViews;
    // With this unit getExpirationDate() returns the given moment unchanged, since views say
    // nothing about a date.
    made->m_timeUnit = NoTimeLimit;
    made->m_tag = tag;
    return made;
}

VeskDropExpirationRef VeskDropExpiration::initWithName(const QString& name,
                                                       std::optional<qint64> expiresAfterTime, int timeUnit,
                                                       std::optional<qint64> expiresAfterViews, int tag)
{
    auto made = std::make_shared<VeskDropExpiration>();
    made->m_name = name;
    made->m_expiresAfterTime = expiresAfterTime;
    made->m_timeUnit = timeUnit;
    made->m_expiresAfterViews = expiresAfterViews;
    made->m_tag = tag;
    return made;
}

// A time of 2 in Days with 10 views gives "in 2 days or after 10 views", and a view count of 0
// reads "expired". Without any limit the name becomes a null string, which archive() leaves out.
void VeskDropExpiration::prepareExpirationName()
{
    QString text;
    if (m_expiresAfterTime) {
        text += QStringLiteral("in ") + QString::number(quint64(*m_expiresAfterTime)) +
                stringForExpirationUnit(m_timeUnit, *m_expiresAfterTime > 1);
        if (m_expiresAfterViews)
            text += QStringLiteral(" or ");
    }
    if (m_expiresAfterViews) {
        const qint64 views = *m_expiresAfterViews;
        if (views == 1)
            text += QStringLiteral("after 1 view");
        else if (views != 0)
            text += QStringLiteral("after %1 views").arg(quint64(views));
        else
            text += QStringLiteral("expired");
    }
    m_name = text;
}

// The texts begin with a blank because they are put directly after the number. A unit without a
// text of its own gives a null string, so the number then stands alone.
QString VeskDropExpiration::stringForExpirationUnit(int unit, bool plural)
{
    QString text;
    switch (unit) {
    case Hours:
        text = QStringLiteral(" hour");
        break;
    case Days:
        text = QStringLiteral(" day");
        break;
    case Weeks:
        text = QStringLiteral(" week");
        break;
    case Months:
        text = QStringLiteral(" month");
        break;
    default:
        return QString();
    }
    return plural ? text + QLatin1Char('s') : text;
}

// A missing amount counts as 0. The result is invalid for a negative amount and for a date after
// the year 9999.
QDateTime VeskDropExpiration::getExpirationDate(const QDateTime& now) const
{
    const qint64 amount = m_expiresAfterTime.value_or(0);
    if (amount < 0)
        return {};
    // Beyond about 10 000 years every unit lies past the last date we accept;
    // stopping here keeps the arithmetic below from overflowing.
    constexpr qint64 MaximumDays = 10000LL * 366;
    QDateTime date;
    switch (m_timeUnit) {
    case Hours:
        // Dividing the amount, instead of multiplying it, keeps the test itself from overflowing.
        // At most about 87.8 million hours pass, and 3600 times that fits easily into 64 bits.
        date = amount / 24 > MaximumDays ? QDateTime() : now.addSecs(amount * 3600);
        break;
    case Days:
        date = amount > MaximumDays ? QDateTime() : now.addDays(amount);
        break;
    case Weeks:
        date = amount > MaximumDays / 7 ? QDateTime() : now.addDays(amount * 7);
        break;
    case Months:
        // Counting 28 days to a month, the limit is 3660000 / 28 = 130714, so the cast to int
        // loses nothing. addMonths() keeps to the calendar: one month after 31 January is the last
        // day of February.
        date = amount > MaximumDays / 28 ? QDateTime() : now.addMonths(int(amount));
        break;
    default:
        return now;
    }
    // The limits above only prevent overflow and let some later dates through, so the year is
    // checked here.
    if (!date.isValid() || date.date().year() > 9999)
        return {};
    return date;
}

QList<VeskDropExpirationRef> VeskDropExpiration::standardOptions()
{
    // One separator object fills three places in the list, so a position cannot be found by
    // comparing pointers.
    const VeskDropExpirationRef separator = initWithName(QString(), std::nullopt, Separator);
    return {
        initWithName(QStringLiteral("Never"), std::nullopt, NoTimeLimit, Never),
        separator,
        initWithName(QStringLiteral("in 1 hour"), 1, Hours, 0),
        initWithName(QStringLiteral("in 1 day"), 1, Days, 1),
        initWithName(QStringLiteral("in 1 week"), 1, Weeks, 2),
        separator,
        initWithName(QStringLiteral("after 1 view"), 1, 4),
        initWithName(QStringLiteral("after 10 views"), 10, 5),
        separator,
        initWithName(QStringLiteral("Advanced settings..."), std::nullopt, NoTimeLimit, AdvancedSettings),
    };
}

// Limits that are not set are left out rather than written as 0, because a view limit of 0 means
// "expired".
QVariantMap VeskDropExpiration::archive() const
{
    QVariantMap map{{QStringLiteral("timeUnit"), m_timeUnit}, {QStringLiteral("tag"), m_tag}};
    if (!m_name.isNull())
        map.insert(QStringLiteral("name"), m_name);
    if (m_expiresAfterTime)
        map.insert(QStringLiteral("expiresAfterTime"), *m_expiresAfterTime);
    if (m_expiresAfterViews)
        map.insert(QStringLiteral("expiresAfterViews"), *m_expiresAfterViews);
    return map;
}

// Never refuses an archive: a limit that is missing or cannot be read as a number stays unset.
VeskDropExpirationRef VeskDropExpiration::fromArchive(const QVariantMap& archive)
{
    auto made = std::make_shared<VeskDropExpiration>();
    made->m_name = archive.value(QStringLiteral("name")).toString();
    bool ok = false;
    const qint64 time = archive.value(QStringLiteral("expiresAfterTime")).toLongLong(&ok);
    if (ok)
        made->m_expiresAfterTime = time;
    const qint64 views = archive.value(QStringLiteral("expiresAfterViews")).toLongLong(&ok);
    if (ok)
        made->m_expiresAfterViews = views;
    const int unit = archive.value(QStringLiteral("timeUnit")).toInt(&ok);
    // A missing, unreadable or out-of-range unit becomes NoTimeLimit, so later switches on the
    // unit meet a known value.
    made->m_timeUnit = ok && unit >= Hours && unit <= NoTimeLimit ? unit : int(NoTimeLimit);
    made->m_tag = archive.value(QStringLiteral("tag")).toInt();
    return made;
}
