/*
 * Reads organisations from the service's decoded JSON and copies a chosen one onto the account.
 * listFromVariant walks the answer and hands each entry to fromVariant, which insists on a few
 * keys and reads the rest through small type-checking helpers. applyTo later writes the stored
 * values to the plan, the account and the account controller, so nothing is parsed again at that
 * point.
 */
#include "mainwindow/VeskOrganization.h"

#include "platform/Log.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"

#include <cmath>

namespace {
bool isMap(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// Converts nothing: a numeric id of 12 gives an empty string, not "12", and so counts as missing.
QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// JSON numbers arrive as doubles; a whole number in range is an integer.
std::optional<qint64> integerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The bound lies just below 2^53 (about 9.007e15), where a double still holds whole
        // numbers exactly and the cast cannot overflow. So 30.0 gives 30, while 30.5, NaN and 1e16
        // give nothing.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return std::nullopt;
    }
}

// An absent key is an invalid variant, which integerOf answers with nothing, so it reads as false.
// The number 2 reads as true, the text "true" as false.
bool flagOf(const QVariant& value)
{
    const auto number = integerOf(value);
    return number && *number != 0;
}
} // namespace

std::optional<VeskOrganization> VeskOrganization::fromVariant(const QVariant& value, QString* problem)
{
    // Gives every refusal below the same form: the reason goes to the caller if it asked for one,
    // and the result is empty.
    const auto fail = [problem](const QString& reason) -> std::optional<VeskOrganization> {
        if (problem)
            *problem = reason;
        return std::nullopt;
    };
    if (!isMap(value))
        return fail(QStringLiteral("not a dictionary"));
    const QVariantMap dictionary = value.toMap();
    const QString id = textOf(dictionary.value(QStringLiteral("id")));
    if (id.isEmpty())
        return fail(QStringLiteral("no text \"id\""));
    const QVariant attributesValue = dictionary.value(QStringLiteral("attributes"));
    if (!isMap(attributesValue))
        return fail(QStringLiteral("no dictionary \"attributes\""));
    const QVariantMap attributes = attributesValue.toMap();
    // Only the type is checked, so an empty name passes, unlike an empty id above.
    if (attributes.value(QStringLiteral("name")).typeId() != QMetaType::QString)
        return fail(QStringLiteral("no text \"name\""));

    VeskOrganization organization;
    organization.m_id = id;
    organization.m_dictionary = dictionary;
    organization.m_name = attributes.value(QStringLiteral("name")).toString();
    organization.m_personal = attributes.value(QStringLiteral("personal")).typeId() == QMetaType::Bool
                                  ? attributes.value(QStringLiteral("personal")).toBool()
                                  : flagOf(attributes.value(QStringLiteral("personal")));
    organization.m_planName = textOf(attributes.value(QStringLiteral("plan_name")));
    organization.m_planCode = textOf(attributes.value(QStringLiteral("plan_code")));
    organization.m_trial = flagOf(attributes.value(QStringLiteral("trial")));
    organization.m_planTrial = flagOf(attributes.value(QStringLiteral("plan_trial")));
    // toMap() gives an empty map when "limits" is absent or of another type, and both limits then
    // stay unset.
    const QVariantMap limits = attributes.value(QStringLiteral("limits")).toMap();
    organization.m_gifLength = integerOf(limits.value(QStringLiteral("gif_length")));
    organization.m_maxVideoLength = integerOf(limits.value(QStringLiteral("max_video_length")));
    // Kept with the organisation so that applyTo can use it without going back to the attributes.
    organization.m_planAnswer = VSKPlanAnswer::read(attributes, VSKPlanAnswer::Limits::Expected);
    const QVariant preferences = attributes.value(QStringLiteral("preferences"));
    // Without this key the retention remains an invalid QVariant, and applyTo passes that on to
    // the account.
    if (isMap(preferences))
        organization.m_itemsRetention = preferences.toMap().value(QStringLiteral("items_retention"));
    const QVariant domains = attributes.value(QStringLiteral("log_collection_domains"));
    if (domains.typeId() == QMetaType::QVariantList) {
        for (const QVariant& domain : domains.toList())
            if (domain.typeId() == QMetaType::QString)
                organization.m_logCollectionDomains.append(domain.toString());
    }
    const QVariant defaults = attributes.value(QStringLiteral("request_content_type_defaults"));
    if (isMap(defaults))
        organization.m_requestContentTypeDefaults = defaults.toMap();
    return organization;
}

std::optional<QList<VeskOrganization>> VeskOrganization::listFromVariant(const QVariant& value)
{
    // An empty list is a valid answer and gives an empty result; nullopt is kept for an answer of
    // the wrong type, so a caller can tell the two apart.
    if (value.typeId() != QMetaType::QVariantList) {
        Log::warning(QStringLiteral("[organizations] the answer is not a list; the menu stays as it was"));
        return std::nullopt;
    }
    QList<VeskOrganization> organizations;
    const QVariantList entries = value.toList();
    // The index is needed for the log and counts from zero, so "entry 0" is the first one.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QString problem;
        if (auto organization = fromVariant(entries.at(i), &problem))
            organizations.append(std::move(*organization));
        else
            Log::warning(QStringLiteral("[organizations] entry %1 left out: %2").arg(i).arg(problem));
    }
    return organizations;
}

void VeskOrganization::applyTo(VSKAccount& account, VeskAccountController& controller,
                               Occasion occasion) const
{
    // An account without a plan gets a new one first, so the setters below have an object to write
    // to.
    auto plan = account.plan();
    if (!plan) {
        plan = std::make_shared<VSKPlan>();
        account.setPlan(plan);
    }
    plan->setPlanName(m_planName);
    plan->setPlanCode(m_planCode);
    plan->setPlanTrial(occasion == Occasion::MenuBuild ? m_trial : m_planTrial);
    // An unset limit is skipped instead of written as zero, which leaves the plan's earlier value
    // in force.
    if (m_gifLength)
        plan->setGifRecordingLimit(QVariant::fromValue(*m_gifLength));
    if (m_maxVideoLength)
        plan->setRecordingLimit(QVariant::fromValue(*m_maxVideoLength));
    // Comes after the two plain limits, so if both write the same plan value, this one stands. The
    // text names the organisation for the log.
    m_planAnswer.applyTo(*plan, QStringLiteral("[organizations] organization %1").arg(m_id));
    if (occasion == Occasion::MenuBuild)
        account.setRetentionPolicy(QVariant());
    account.setRetentionPolicy(m_itemsRetention);
    controller.setLogCollectionDomains(m_logCollectionDomains);
    controller.setRequestContentDefaults(m_requestContentTypeDefaults);
}
