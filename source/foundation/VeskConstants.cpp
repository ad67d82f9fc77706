/*
 * Reads each text from the build information and joins version and build into one label.
 */
#include "foundation/VeskConstants.h"

#include "platform/BuildInfo.h"

QString VeskConstants::applicationVersionString()
{
    return QStringLiteral("%1 %2 (%3)")
        .arg(textOrNull(applicationShortBundleString()), QStringLiteral("[Direct]"),
             textOrNull(applicationBuildString()));
}

QString VeskConstants::applicationEnvironment()
{
    return BuildInfo::environment();
}

QString VeskConstants::applicationShortBundleString()
{
    return BuildInfo::shortVersion();
}

QString VeskConstants::applicationBuildString()
{
    return BuildInfo::buildNumber();
}

QString VeskConstants::applicationBundleString()
{
    return BuildInfo::bundleIdentifier();
}

QString VeskConstants::textOrNull(const QString& value)
{
    // Only a null string is replaced; an empty one passes through, so an empty build number would
    // read "()".
    return value.isNull() ? QStringLiteral("(null)") : value;
}
