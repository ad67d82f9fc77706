/*
 * Turns the security dictionary of an item into a settings object and guards its fields with one
 * mutex. Parsing is lenient: a value of the wrong type is logged and left out, and the rest is
 * still read. The accessors hand out copies made under the lock, so a caller can walk a list while
 * another thread replaces it.
 */
#include "dropsui/security/VeskDropSecuritySettings.h"

#include "foundation/JSONDecoding.h"

#include <QDebug>

VeskDropSecuritySettingsRef VeskDropSecuritySettings::initWithJSONDictionary(const QVariantMap& dictionary)
{
    // The fields are written without the lock because no other thread can hold this object before
    // it is returned.
    auto settings = std::make_shared<VeskDropSecuritySettings>();
    const QVariant current = dictionary.value(QStringLiteral("current_option"));
    if (current.typeId() == QMetaType::QString) {
        const QString text = current.toString();
        // So "" is stored as "un" and "pw" stays "pw", while a number is logged and leaves the
        // option absent.
        settings->m_currentOption = text.isEmpty() ? QStringLiteral("un") : text;
    } else if (current.isValid() && !current.isNull()) {
        qWarning() << "[security] current_option is no text; none taken";
    }
    settings->m_options = optionsFromDictionary(dictionary.value(QStringLiteral("options")));
    const QVariant users = dictionary.value(QStringLiteral("users"));
    settings->m_users = JSONDecoding::textList(users);
    // A missing or null list is normal and stays quiet; only a value that is present but unusable
    // is logged.
    if (users.isValid() && !users.isNull() && !settings->m_users)
        qWarning() << "[security] users is not a list of texts; none taken";
    return settings;
}

QList<VeskDropSecurityOptionRef> VeskDropSecuritySettings::optionsFromDictionary(const QVariant& options)
{
    QList<VeskDropSecurityOptionRef> result;
    if (!options.isValid() || options.isNull())
        return result;
    if (options.typeId() != QMetaType::QVariantList) {
        qWarning() << "[security] options is not a list; no options taken";
        return result;
    }
    for (const QVariant& element : options.toList()) {
        if (element.typeId() != QMetaType::QVariantMap) {
            qWarning() << "[security] an option is no dictionary; skipped";
            continue;
        }
        result << VeskDropSecurityOption::initWithJSONDictionary(element.toMap());
    }
    return result;
}

std::optional<QString> VeskDropSecuritySettings::currentOption() const
{
    QMutexLocker locker(&m_lock);
    return m_currentOption;
}

// The lock covers this one call. A caller that reads the option and then sets it can be
// interleaved with another thread.
void VeskDropSecuritySettings::setCurrentOption(const std::optional<QString>& option)
{
    QMutexLocker locker(&m_lock);
    m_currentOption = option;
}

QList<VeskDropSecurityOptionRef> VeskDropSecuritySettings::options() const
{
    QMutexLocker locker(&m_lock);
    return m_options;
}

void VeskDropSecuritySettings::setOptions(const QList<VeskDropSecurityOptionRef>& options)
{
    QMutexLocker locker(&m_lock);
    m_options = options;
}

std::optional<QStringList> VeskDropSecuritySettings::users() const
{
    QMutexLocker locker(&m_lock);
    return m_users;
}

void VeskDropSecuritySettings::setUsers(const std::optional<QStringList>& users)
{
    QMutexLocker locker(&m_lock);
    m_users = users;
}
