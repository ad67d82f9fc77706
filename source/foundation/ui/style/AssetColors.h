#pragma once

#include <QColor>
#include <QString>

// The application's named colours, each with a light and a dark variant. A
// named colour follows the desktop: every call picks the variant of the
// appearance at that moment (Zovodazarize::isDarkMode).
class AssetColors
{
public:
    // The variant for the current appearance; an invalid colour for a name
    // the application does not have.
    static QColor colorNamed(const QString& name);
    // The variant for the given appearance.
    static QColor colorNamed(const QString& name, bool dark);
    static bool contains(const QString& name);
};
