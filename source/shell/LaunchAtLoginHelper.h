#pragma once

#include <QString>

// The desktop's launch-at-login entry: an autostart file
// "$XDG_CONFIG_HOME/autostart/kivra.desktop" (~/.config when the variable is
// unset) that starts the running executable. Main thread only.
class LaunchAtLoginHelper
{
public:
    // Writes " Launch at login <state>" before and after setting the state.
    static void launchAtLoginWithEnable(bool enable);

    // The entry is present and not marked Hidden.
    static bool isEnabled();
    // Writes the entry (enable) or removes it; false when that failed.
    static bool setEnabled(bool enable);

    static QString autostartFilePath();
    // The Exec value for an executable path, quoted as desktop entries ask:
    // inside double quotes, '"', '`', '$' and '\' are escaped with '\', and
    // every '\' is doubled again for the string escaping of the value; '%'
    // becomes "%%".
    static QString execValue(const QString& executable);
};
