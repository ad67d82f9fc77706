#pragma once

#include "dropsui/security/VeskDropSecurityOption.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class VeskDropSecuritySettings;
using VeskDropSecuritySettingsRef = std::shared_ptr<VeskDropSecuritySettings>;

// The security form of an item as the service sends it: the options offered
// (in the service's order), the one in force and the people who have access
// under the specific-people option. Every get and set is indivisible.
class VeskDropSecuritySettings
{
public:
    // "current_option" (the empty text becomes "un"), "options" (a list of
    // option dictionaries; anything else gives no options, an element that is
    // no dictionary is skipped) and "users" (a list of texts; anything else
    // gives none). Missing keys leave their fields absent or empty.
    static VeskDropSecuritySettingsRef initWithJSONDictionary(const QVariantMap& dictionary);
    static QList<VeskDropSecurityOptionRef> optionsFromDictionary(const QVariant& options);

    std::optional<QString> currentOption() const;
    void setCurrentOption(const std::optional<QString>& option);
    QList<VeskDropSecurityOptionRef> options() const;
    void setOptions(const QList<VeskDropSecurityOptionRef>& options);
    std::optional<QStringList> users() const;
    void setUsers(const std::optional<QStringList>& users);

private:
    mutable QMutex m_lock;
    std::optional<QString> m_currentOption;
    QList<VeskDropSecurityOptionRef> m_options;
    std::optional<QStringList> m_users;
};
