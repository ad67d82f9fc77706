/*
 * Answers questions about the build by key, looking first at overrides and then at values fixed at
 * compile time. The named getters all go through infoValue(), so an override reaches them too. A
 * mutex guards the override map, which is shared by the whole process.
 */
#include "platform/BuildInfo.h"

#include "platform/BuildInfoConfig.h"

#include <QHash>
#include <QMutex>

namespace {
QMutex overridesLock;
QHash<QString, QVariant>& overrides()
{
    // Built on first use, so it is ready even when another static object asks during start-up.
    static QHash<QString, QVariant> map;
    return map;
}
} // namespace

QVariant BuildInfo::infoValue(const QString& key)
{
    {
        QMutexLocker locker(&overridesLock);
        const auto it = overrides().constFind(key);
        // An override holding an invalid value is returned as well, hiding the built-in one; the
        // string getters then answer an empty string.
        if (it != overrides().cend())
            return it.value();
    }
    if (key == QLatin1String("CFBundleShortVersionString"))
        return QStringLiteral(KIVRA_SHORT_VERSION);
    if (key == QLatin1String("CFBundleVersion"))
        return QStringLiteral(KIVRA_BUILD_NUMBER);
    if (key == QLatin1String("CFBundleIdentifier"))
        return QStringLiteral(KIVRA_BUNDLE_IDENTIFIER);
    if (key == QLatin1String("VeskEnvironment"))
        return QStringLiteral(KIVRA_ENVIRONMENT);
    return {};
}

QString BuildInfo::shortVersion()
{
    return infoValue(QStringLiteral("CFBundleShortVersionString")).toString();
}

QString BuildInfo::buildNumber()
{
    return infoValue(QStringLiteral("CFBundleVersion")).toString();
}

QString BuildInfo::bundleIdentifier()
{
    return infoValue(QStringLiteral("CFBundleIdentifier")).toString();
}

QString BuildInfo::environment()
{
    return infoValue(QStringLiteral("VeskEnvironment")).toString();
}

void BuildInfo::overrideInfoValue(const QString& key, const QVariant& value)
{
    QMutexLocker locker(&overridesLock);
    overrides().insert(key, value);
}

void BuildInfo::clearOverrides()
{
    QMutexLocker locker(&overridesLock);
    overrides().clear();
}
