#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class VeskDropSecurityOption;
using VeskDropSecurityOptionRef = std::shared_ptr<const VeskDropSecurityOption>;

// One sharing option the service offers for an item: its code ("un" anyone
// with the link, "pw" password, ...), the title shown for it and the kind of
// row that edits it ("email", "checkbox" or "password").
class VeskDropSecurityOption
{
public:
    // Takes "name", "label" and "type" when they are texts; anything else
    // leaves the field absent.
    static VeskDropSecurityOptionRef initWithJSONDictionary(const QVariantMap& dictionary);

    std::optional<QString> name() const { return m_name; }
    std::optional<QString> label() const { return m_label; }
    std::optional<QString> type() const { return m_type; }

    // "name", "label" and "type"; an absent field leaves its key out.
    QVariantMap jsonDictionary() const;

private:
    std::optional<QString> m_name;
    std::optional<QString> m_label;
    std::optional<QString> m_type;
};
