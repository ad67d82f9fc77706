/*
 * Turns name and value dictionaries into plan limits and back, with isNumber as the one test of
 * what counts as a value. The lenient reader keeps whichever half is usable, and the strict one
 * refuses the whole entry.
 */
#include "service/VSKPlanLimit.h"

#include <cmath>

namespace {
QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QVariant numberOf(const QVariant& value)
{
    return VSKPlanLimit::isNumber(value) ? value : QVariant();
}
} // namespace

// Decides by stored type, not by convertibility: 60 and 60.5 pass, but the text "60" and the
// boolean true do not.
bool VSKPlanLimit::isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

VSKPlanLimit VSKPlanLimit::initWithCollectionItem(const QVariantMap& dictionary)
{
    return VSKPlanLimit(textOf(dictionary.value(QStringLiteral("name"))),
                        numberOf(dictionary.value(QStringLiteral("value"))));
}

std::optional<VSKPlanLimit> VSKPlanLimit::strictFromDictionary(const QVariantMap& dictionary)
{
    const QVariant name = dictionary.value(QStringLiteral("name"));
    const QVariant value = dictionary.value(QStringLiteral("value"));
    // For {"name": "gif_length", "value": "60"} this gives nothing, while initWithCollectionItem
    // would give a limit named "gif_length" with an invalid value.
    if (name.typeId() != QMetaType::QString || !isNumber(value))
        return std::nullopt;
    return VSKPlanLimit(name.toString(), value);
}

QVariantMap VSKPlanLimit::toArchive() const
{
    QVariantMap archive;
    if (!m_name.isNull())
        archive.insert(QStringLiteral("name"), m_name);
    // The constructor and setValue accept any variant, so the value is tested again before it is
    // written.
    if (isNumber(m_value))
        archive.insert(QStringLiteral("value"), m_value);
    return archive;
}

VSKPlanLimit VSKPlanLimit::fromArchive(const QVariantMap& archive)
{
    return initWithCollectionItem(archive);
}
