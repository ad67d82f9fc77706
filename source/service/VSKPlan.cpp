#include "VSKPlan.h"

#include "VSKAPIv5.h"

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

KIVRA_PLAN_PROPERTY(QString, href, setHref, m_href)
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
#undef KIVRA_PLAN_PROPERTY

bool VSKPlan::planTrial() const
{
    QMutexLocker locker(&m_lock);
    return m_planTrial;
}

void VSKPlan::setPlanTrial(bool trial)
{
    QMutexLocker locker(&m_lock);
    m_planTrial = trial;
}

bool VSKPlan::isPro() const
{
    return expiration().isValid();
}

QUrl VSKPlan::plansURL()
{
    // The configured service's page (the local one in development), never a
    // fixed production address.
    QString base = VSKAPIv5::shared().baseURL();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/plans"));
}

QString VSKPlan::description() const
{
    return QStringLiteral("[plan] name: %1, message: %2, action: %3, items: ()")
        .arg(planName(), message(), action());
}

QVariantMap VSKPlan::toArchive() const
{
    QMutexLocker locker(&m_lock);
    QVariantMap archive;
    auto put = [&archive](const char* key, const QVariant& value) {
        if (value.isValid() && !(value.typeId() == QMetaType::QString && value.toString().isNull()))
            archive.insert(QString::fromLatin1(key), value);
    };
    put("href", m_href);
    put("title", m_title);
    put("message", m_message);
    put("action", m_action);
    if (m_expiration.isValid())
        archive.insert(QStringLiteral("expiration"), m_expiration.toUTC());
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
    auto plan = std::make_shared<VSKPlan>();
    auto text = [&archive](const char* key) {
        const QVariant value = archive.value(QString::fromLatin1(key));
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    plan->m_href = text("href");
    plan->m_title = text("title");
    plan->m_message = text("message");
    plan->m_action = text("action");
    const QVariant expiration = archive.value(QStringLiteral("expiration"));
    if (expiration.typeId() == QMetaType::QDateTime)
        plan->m_expiration = expiration.toDateTime();
    plan->m_planName = text("planName");
    plan->m_planCode = text("planCode");
    plan->m_recordingLimit = archive.value(QStringLiteral("recordingLimit"));
    plan->m_gifRecordingLimit = archive.value(QStringLiteral("gifRecordingLimit"));
    plan->m_subscription = archive.value(QStringLiteral("subscription"));
    plan->m_organizationId = archive.value(QStringLiteral("organizationId"));
    return plan;
}
