#pragma once

#include "service/VSKPlanItem.h"
#include "service/VSKPlanLimit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class VSKPlan;

// The plans offered for upgrade ("items") and the named limits ("limits") that
// a service answer carries for the account's plan. "items" is a list of
// Collection+JSON item objects (address, "data" and a "store" link); "limits"
// is an object from limit name to number, or a list of {"name", "value"}.
// A value that is null or of another kind, or an entry of such a value that
// is, is not read at all: the plan keeps what it knew.
class VSKPlanAnswer
{
public:
    // Organisation answers always carry "limits", so there its absence is a
    // fault; other answers carry them only now and then.
    enum class Limits
    {
        Optional,
        Expected
    };

    VSKPlanAnswer() = default;
    static VSKPlanAnswer read(const QVariantMap& answer, Limits limits);

    // Nothing when the answer has no usable value.
    std::optional<QList<std::shared_ptr<VSKPlanItem>>> items() const { return m_items; }
    std::optional<QList<VSKPlanLimit>> limits() const { return m_limits; }
    // What could not be read, one phrase per field ("limits is missing").
    QStringList problems() const { return m_problems; }

    // Gives the plan the items and limits that were read and leaves the
    // others as they were; logs the problems as below.
    void applyTo(VSKPlan& plan, const QString& context) const;
    // One warning naming every field that could not be read, when there is
    // one: "<context>: <problems>; the plan's known values are kept".
    void logProblems(const QString& context) const;

private:
    std::optional<QList<std::shared_ptr<VSKPlanItem>>> m_items;
    std::optional<QList<VSKPlanLimit>> m_limits;
    QStringList m_problems;
};
