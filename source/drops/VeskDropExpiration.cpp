#include "VeskDropExpiration.h"

#include <QList>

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
    made->m_timeUnit = NoTimeLimit;
    made->m_tag = tag;
    return made;
}

QList<VeskDropExpirationRef> VeskDropExpiration::standardOptions()
{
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
    made->m_timeUnit = ok && unit >= Hours && unit <= NoTimeLimit ? unit : int(NoTimeLimit);
    made->m_tag = archive.value(QStringLiteral("tag")).toInt();
    return made;
}
