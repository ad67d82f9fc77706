#pragma once

#include <QString>
#include <QVariant>

// What the build says about itself: the application's "information dictionary".
// Keys are those the rest of the program asks for: "CFBundleShortVersionString",
// "CFBundleVersion", "CFBundleIdentifier" and "VeskEnvironment".
class BuildInfo
{
public:
    static QString shortVersion();
    static QString buildNumber();
    static QString bundleIdentifier();
    static QString environment();

    // The value under an information key; invalid when the build has none.
    static QVariant infoValue(const QString& key);

    // Tests replace single entries (or remove them with an invalid value) to see
    // how callers cope with a build that lacks them.
    static void overrideInfoValue(const QString& key, const QVariant& value);
    static void clearOverrides();
};
