/*
 * Reads the offers and limits out of a service answer and applies them to an existing plan. Each
 * part is held as an optional: set when it was read completely, empty when it was absent or
 * unreadable, and an empty part leaves the plan's current value alone. Problems are collected as
 * text while reading and logged together later.
 */
#include "service/VSKPlanAnswer.h"

#include "platform/Log.h"
#include "service/VSKJSONItem.h"
#include "service/VSKPlan.h"

#include <QVariantList>

namespace {
bool isNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// All or nothing: one entry that is not an object rejects the whole list, so a plan never receives
// a shortened one. The problem text is set only on failure. An empty list is a valid result and
// clears the plan's offers when applied.
std::optional<QList<std::shared_ptr<VSKPlanItem>>> itemsOf(const QVariant& value, QString* problem)
{
    if (value.typeId() != QMetaType::QVariantList) {
        *problem = QStringLiteral("items is not a list");
        return std::nullopt;
    }
    QList<std::shared_ptr<VSKPlanItem>> items;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap) {
            *problem = QStringLiteral("items holds an entry that is not an object");
            return std::nullopt;
        }
        items.append(VSKPlanItem::initWithCollectionItem(VSKJSONItem(entry.toMap())));
    }
    return items;
}

// Accepts two shapes: an object such as {"a": 5}, which gives one limit per name in key order, or
// a list of entries, which keeps its own order. As with the offers, one bad entry rejects them
// all.
std::optional<QList<VSKPlanLimit>> limitsOf(const QVariant& value, QString* problem)
{
    QList<VSKPlanLimit> limits;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap named = value.toMap();
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            if (!VSKPlanLimit::isNumber(it.value())) {
                *problem = QStringLiteral("limits.%1 is not a number").arg(it.key());
                return std::nullopt;
            }
            limits.append(VSKPlanLimit(it.key(), it.value()));
        }
        return limits;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& entry : value.toList()) {
            const auto limit = entry.typeId() == QMetaType::QVariantMap
                                   ? VSKPlanLimit::strictFromDictionary(entry.toMap())
                                   : std::nullopt;
            if (!limit) {
                *problem = QStringLiteral("limits holds an entry without a text name and a number value");
                return std::nullopt;
            }
            limits.append(*limit);
        }
        return limits;
    }
    *problem = QStringLiteral("limits is neither an object nor a list");
    return std::nullopt;
}
} // namespace

VSKPlanAnswer VSKPlanAnswer::read(const QVariantMap& answer, Limits limits)
{
    VSKPlanAnswer read;
    const auto items = answer.constFind(QStringLiteral("items"));
    if (items != answer.constEnd()) {
        QString problem;
        // An absent "items" key is no problem; a key holding null is reported.
        if (!isNull(*items))
            read.m_items = itemsOf(*items, &problem);
        else
            problem = QStringLiteral("items is missing");
        if (!read.m_items)
            read.m_problems.append(problem);
    }
    const auto named = answer.constFind(QStringLiteral("limits"));
    if (named == answer.constEnd() || isNull(*named)) {
        // An absent key is reported only when the caller expects limits, a null value in either
        // case.
        if (limits == Limits::Expected || named != answer.constEnd())
            read.m_problems.append(QStringLiteral("limits is missing"));
    } else {
        QString problem;
        read.m_limits = limitsOf(*named, &problem);
        if (!read.m_limits)
            read.m_problems.append(problem);
    }
    return read;
}

void VSKPlanAnswer::applyTo(VSKPlan& plan, const QString& context) const
{
    // Tests whether the optional is set, not whether the list has entries, so an empty list
    // replaces the old one.
    if (m_items)
        plan.setItems(*m_items);
    if (m_limits)
        plan.setLimits(*m_limits);
    logProblems(context);
}

void VSKPlanAnswer::logProblems(const QString& context) const
{
    if (m_problems.isEmpty())
        return;
    Log::warning(QStringLiteral("%1: %2; the plan's known values are kept")
                     .arg(context, m_problems.join(QStringLiteral("; "))));
}
