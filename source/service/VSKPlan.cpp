/*
 * Holds a plan's fields behind one lock and converts the plan to and from an archive map. The
 * accessors lock for a single read or write, and the derived answers (pro state, store address,
 * description) are built on those accessors. Archiving holds the lock across the plan's own fields
 * instead, so they are written as one consistent state. The keys and value kinds written there
 * must stay in step with those the reading side accepts.
 */
#include "service/VSKPlan.h"

#include "service/VSKAPIv5.h"

#include <QStringList>
#include <QVariantList>

// Defines a getter and a setter that hold m_lock for one access. The getter returns a copy, so
// changing a returned list does not change the plan; the offers inside are still shared pointers
// to the same objects. A type with a comma outside parentheses, such as QMap<QString, QUrl>, would
// be split into two macro arguments.
#define KIVRA_PLAN_PROPERTY(Type, getter, setter, member)                                                    \
    Type VSKPlan::getter() const                                                                             \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void VSKPlan::setter(const Type& value)                                                                  \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        member = value;                                                                                      \
    }

KIVRA_PLAN_PROPERTY(QString, title, setTitle, m_title)
KIVRA_PLAN_PROPERTY(QString, message, setMessage, m_message)
KIVRA_PLAN_PROPERTY(QString, action, setAction, m_action)
KIVRA_PLAN_PROPERTY(QDateTime, expiration, setExpiration, m_expiration)
KIVRA_PLAN_PROPERTY(QString, planName, setPlanName, m_planName)
KIVRA_PLAN_PROPERTY(QString, planCode, setPlanCode, m_planCode)
KIVRA_PLAN_PROPERTY(QVariant, recordingLimit, setRecordingLimit, m_recordingLimit)
KIVRA_PLAN_PROPERTY(QVariant, gifRecordingLimit, setGifRecordingLimit, m_gifRecordingLimit)
KIVRA_PLAN_PROPERTY(QVariant, subscription, setSubscription, m_subscription)
KIVRA_PLAN_PROPERTY(QVariant, organizationId, setOrganizationId, m_organizationId)
KIVRA_PLAN_PROPERTY(QList<std::shared_ptr<VSKPlanItem>>, items, setItems, m_items)
KIVRA_PLAN_PROPERTY(QList<VSKPlanLimit>, limits, setLimits, m_limits)
#undef KIVRA_PLAN_PROPERTY

bool VSKPlan::planTrial() const
{
    QMutexLocker locker(&m_lock);
    return m_planTrial;
}

// Written out because the header takes the flag by value, while the macro would define a setter
// taking a const reference.
void VSKPlan::setPlanTrial(bool trial)
{
    QMutexLocker locker(&m_lock);
    m_planTrial = trial;
}

bool VSKPlan::isPro() const
{
    // Only the presence of a valid date counts; it is not compared with the current time, so a
    // past date also answers true.
    return expiration().isValid();
}

QUrl VSKPlan::plansURL()
{
    // The configured service's page (the local one in development), never a
    // fixed production address.
    QString base = VSKAPIv5::shared().baseURL();
    // Removes all trailing slashes so that the joined path has exactly one: "host//" gives
    // "host/plans".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/plans"));
}

QUrl VSKPlan::storeURL() const
{
    // Works on one copy of the list, so the emptiness test and the access to the first offer see
    // the same state even if another thread calls setItems() in between.
    const auto offers = items();
    return offers.isEmpty() || !offers.first() ? QUrl() : offers.first()->storeURL();
}

QString VSKPlan::description() const
{
    // The getters lock one by one, so a change made meanwhile by another thread can show in some
    // parts of the text and not in others.
    QStringList offers;
    for (const auto& item : items())
        if (item)
            offers.append(item->description());
    return QStringLiteral("[plan] name: %1, message: %2, action: %3, items: (%4)")
        .arg(planName(), message(), action(), offers.join(QStringLiteral(", ")));
}

QVariantMap VSKPlan::toArchive() const
{
    QVariantMap archive;
    encodeObjectFields(archive);
    // From here the members are read directly, since the getters would lock m_lock a second time.
    QMutexLocker locker(&m_lock);
    auto put = [&archive](const char* key, const QVariant& value) {
        // Leaves out unset values, so their keys are absent and read back as unset. An empty but
        // non-null text is still written.
        if (value.isValid() && !(value.typeId() == QMetaType::QString && value.toString().isNull()))
            archive.insert(QString::fromLatin1(key), value);
    };
    put("title", m_title);
    put("message", m_message);
    put("action", m_action);
    // Stored as a QDateTime in UTC, not as text; fromArchive() accepts no other kind.
    if (m_expiration.isValid())
        archive.insert(QStringLiteral("expiration"), m_expiration.toUTC());
    QVariantList items;
    for (const auto& item : m_items)
        if (item)
            items.append(item->toArchive());
    // Written even when there are no offers, as an empty list.
    archive.insert(QStringLiteral("items"), items);
    put("planName", m_planName);
    put("planCode", m_planCode);
    put("recordingLimit", m_recordingLimit);
    put("gifRecordingLimit", m_gifRecordingLimit);
    put("subscription", m_subscription);
    put("organizationId", m_organizationId);
    return archive;
}

std::shared_ptr<VSKPlan> VSKPlan::fromArchive(const QVariantMap& archive)
{
    // The fields are set without the lock because no other thread can know the new plan yet.
    auto plan = std::make_shared<VSKPlan>();
    // An address that is no text is left empty, like any other field.
    plan->decodeObjectFields(archive);
    auto text = [&archive](const char* key) {
        const QVariant value = archive.value(QString::fromLatin1(key));
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    plan->m_title = text("title");
    plan->m_message = text("message");
    plan->m_action = text("action");
    const QVariant expiration = archive.value(QStringLiteral("expiration"));
    // A date stored as text is ignored, which leaves the expiration invalid and makes isPro()
    // false.
    if (expiration.typeId() == QMetaType::QDateTime)
        plan->m_expiration = expiration.toDateTime();
    const QVariant items = archive.value(QStringLiteral("items"));
    if (items.typeId() == QMetaType::QVariantList)
        for (const QVariant& item : items.toList())
            if (item.typeId() == QMetaType::QVariantMap)
                plan->m_items.append(VSKPlanItem::fromArchive(item.toMap()));
    plan->m_planName = text("planName");
    plan->m_planCode = text("planCode");
    // These four fields are variants, so they take over whatever kind of value was archived,
    // without a check.
    plan->m_recordingLimit = archive.value(QStringLiteral("recordingLimit"));
    plan->m_gifRecordingLimit = archive.value(QStringLiteral("gifRecordingLimit"));
    plan->m_subscription = archive.value(QStringLiteral("subscription"));
    plan->m_organizationId = archive.value(QStringLiteral("organizationId"));
    return plan;
}
