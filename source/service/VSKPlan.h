#pragma once

#include "drops/VSKObject.h"
#include "service/VSKPlanItem.h"
#include "service/VSKPlanLimit.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// The account's plan: its name and code, trial flag, recording limits, named
// limits and the plans offered for upgrade. Every plan built from the account
// answer carries the moment it was built as its expiration.
class VSKPlan : public VSKObject
{
public:
    VSKPlan() = default;

    QString title() const;
    void setTitle(const QString& title);
    QString message() const;
    void setMessage(const QString& message);
    QString action() const;
    void setAction(const QString& action);
    QDateTime expiration() const;
    void setExpiration(const QDateTime& expiration);
    QString planName() const;
    void setPlanName(const QString& name);
    QString planCode() const;
    void setPlanCode(const QString& code);
    bool planTrial() const;
    void setPlanTrial(bool trial);
    QVariant recordingLimit() const;
    void setRecordingLimit(const QVariant& limit);
    QVariant gifRecordingLimit() const;
    void setGifRecordingLimit(const QVariant& limit);
    QVariant subscription() const;
    void setSubscription(const QVariant& subscription);
    QVariant organizationId() const;
    void setOrganizationId(const QVariant& id);
    // The plans offered for upgrade, in the service's order.
    QList<std::shared_ptr<VSKPlanItem>> items() const;
    void setItems(const QList<std::shared_ptr<VSKPlanItem>>& items);
    // The plan's named limits; not archived.
    QList<VSKPlanLimit> limits() const;
    void setLimits(const QList<VSKPlanLimit>& limits);

    // Where the first offered plan is bought; empty without offers.
    QUrl storeURL() const;

    // YES whenever an expiration is set, which every signed-in plan has.
    bool isPro() const;
    bool isLegacy() const { return false; }
    // The service's plans page.
    static QUrl plansURL();
    QString description() const;

    // Archive: "href", "title", "message", "action", "expiration", "items",
    // "planName", "planCode", "recordingLimit", "gifRecordingLimit",
    // "subscription", "organizationId". The trial flag and the limits are not
    // archived. A missing key (as in archives written before a field existed)
    // or one of another kind leaves its field empty.
    QVariantMap toArchive() const;
    static std::shared_ptr<VSKPlan> fromArchive(const QVariantMap& archive);

private:
    QString m_title;
    QString m_message;
    QString m_action;
    QDateTime m_expiration;
    QString m_planName;
    QString m_planCode;
    bool m_planTrial = false;
    QVariant m_recordingLimit;
    QVariant m_gifRecordingLimit;
    QVariant m_subscription;
    QVariant m_organizationId;
    QList<std::shared_ptr<VSKPlanItem>> m_items;
    QList<VSKPlanLimit> m_limits;
};
