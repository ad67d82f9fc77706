#pragma once

#include <QString>

// The application's version, build, bundle and build-environment texts, read from
// the build's information values. A value the build lacks answers a null string.
class VeskConstants
{
public:
    // "<short version> [Direct] (<build>)", for example "7.1.0 [Direct] (1234)". A
    // missing value reads "(null)" in its place.
    static QString applicationVersionString();
    // "VeskEnvironment"
    static QString applicationEnvironment();
    // "CFBundleShortVersionString"
    static QString applicationShortBundleString();
    // "CFBundleVersion"
    static QString applicationBuildString();
    // "CFBundleIdentifier"
    static QString applicationBundleString();

    // How a missing value is written into a text: "(null)".
    static QString textOrNull(const QString& value);
};
