/*
 * Converts a sharing option between a JSON dictionary and three optional texts, keeping an absent
 * field distinct from an empty one in both directions.
 */
#include "dropsui/security/VeskDropSecurityOption.h"

namespace {
std::optional<QString> textValue(const QVariantMap& dictionary, const QString& key)
{
    // A missing key gives an invalid variant, which fails the type test too. A number is not
    // turned into text: 5 counts as absent, while an empty string counts as present.
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}
} // namespace

VeskDropSecurityOptionRef VeskDropSecurityOption::initWithJSONDictionary(const QVariantMap& dictionary)
{
    auto option = std::make_shared<VeskDropSecurityOption>();
    option->m_name = textValue(dictionary, QStringLiteral("name"));
    option->m_label = textValue(dictionary, QStringLiteral("label"));
    option->m_type = textValue(dictionary, QStringLiteral("type"));
    return option;
}

QVariantMap VeskDropSecurityOption::jsonDictionary() const
{
    QVariantMap dictionary;
    if (m_name)
        dictionary.insert(QStringLiteral("name"), *m_name);
    if (m_label)
        dictionary.insert(QStringLiteral("label"), *m_label);
    if (m_type)
        dictionary.insert(QStringLiteral("type"), *m_type);
    return dictionary;
}
