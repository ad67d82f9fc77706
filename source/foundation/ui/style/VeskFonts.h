#pragma once

#include <QFont>
#include <QString>

// The application's four fonts by name ("SFUIText-Light", "-Regular",
// "-Medium", "-Bold"): Roboto's Light, Regular, Medium and Bold faces. A face
// the system cannot give (not installed, file unreadable) and any other name
// fall back to the application font at the asked size, so a font is always
// there. Main thread (fonts need the GUI application).
class VeskFonts
{
public:
    static QFont fontNamed(const QString& name, qreal pointSize);
    // Whether the named face itself was found.
    static bool hasFace(const QString& name);
};
