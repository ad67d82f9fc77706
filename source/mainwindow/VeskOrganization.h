#pragma once

#include "service/VSKPlanAnswer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class VSKAccount;
class VeskAccountController;

// One organisation of the signed-in user, as the service lists it: "id" (the
// hashid) and "attributes" with the name, whether it is the personal one, the
// plan, its limits, the retention policy, the log collection domains and the
// request-form defaults. Read from the organisations answer; the raw
// dictionary stays with it, as the settings menu's entries carry it.
class VeskOrganization
{
public:
    // Which trial flag applies: the menu build reads "trial", a switch reads
    // "plan_trial"; the build also clears the retention policy first.
    enum class Occasion
    {
        MenuBuild,
        Switch
    };

    // Nothing, with the reason in `problem`, when the value is not a
    // dictionary, has no text "id", no dictionary "attributes" or no text
    // "name". Every other key is read leniently: a wrong type counts as absent.
    static std::optional<VeskOrganization> fromVariant(const QVariant& value, QString* problem = nullptr);
    // The organisations of an answer in its order; entries that cannot be read
    // are left out and logged. Nothing when the answer is not a list.
    static std::optional<QList<VeskOrganization>> listFromVariant(const QVariant& value);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    bool isPersonal() const { return m_personal; }
    QString planName() const { return m_planName; }
    QString planCode() const { return m_planCode; }
    bool trial() const { return m_trial; }
    bool planTrial() const { return m_planTrial; }
    std::optional<qint64> gifLength() const { return m_gifLength; }
    std::optional<qint64> maxVideoLength() const { return m_maxVideoLength; }
    QVariant itemsRetention() const { return m_itemsRetention; }
    // Empty when "log_collection_domains" is no list.
    QStringList logCollectionDomains() const { return m_logCollectionDomains; }
    QVariantMap requestContentTypeDefaults() const { return m_requestContentTypeDefaults; }
    QVariantMap dictionary() const { return m_dictionary; }

    // Gives the account's plan this organisation's name, code, trial flag and
    // limits, the account its retention policy, and the account controller
    // its log collection domains and request-form defaults. The caller
    // archives the account. A limit that is missing or no whole number leaves
    // the plan's limit as it was; so do named limits or offers without a
    // usable value, with one warning.
    void applyTo(VSKAccount& account, VeskAccountController& controller, Occasion occasion) const;

private:
    QString m_id;
    QString m_name;
    bool m_personal = false;
    QString m_planName;
    QString m_planCode;
    bool m_trial = false;
    bool m_planTrial = false;
    std::optional<qint64> m_gifLength;
    std::optional<qint64> m_maxVideoLength;
    VSKPlanAnswer m_planAnswer;
    QVariant m_itemsRetention;
    QStringList m_logCollectionDomains;
    QVariantMap m_requestContentTypeDefaults;
    QVariantMap m_dictionary;
};
