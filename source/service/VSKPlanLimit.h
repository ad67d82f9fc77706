#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One named limit of a plan, such as "gif_length" with 60, the value a number
// as the service sends it. A plain value.
class VSKPlanLimit
{
public:
    VSKPlanLimit() = default;
    VSKPlanLimit(QString name, QVariant value) : m_name(std::move(name)), m_value(std::move(value)) {}

    // "name" and "value" of the dictionary; a missing or wrong-typed entry
    // leaves its field empty.
    static VSKPlanLimit initWithCollectionItem(const QVariantMap& dictionary);
    // A text "name" and a number "value", or nothing.
    static std::optional<VSKPlanLimit> strictFromDictionary(const QVariantMap& dictionary);
    static bool isNumber(const QVariant& value);

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QVariant value() const { return m_value; }
    void setValue(const QVariant& value) { m_value = value; }

    // "name" and "value"; a missing key leaves its field empty.
    QVariantMap toArchive() const;
    static VSKPlanLimit fromArchive(const QVariantMap& archive);

    bool operator==(const VSKPlanLimit& other) const
    {
        return m_name == other.m_name && m_value == other.m_value;
    }

private:
    QString m_name;
    QVariant m_value;
};
