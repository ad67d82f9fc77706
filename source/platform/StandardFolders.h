#pragma once

#include <QString>

// The user's base folders after the XDG base-directory rules. Every value is read
// from the environment on each call, so tests move everything by setting HOME and
// the XDG variables. Paths carry no trailing slash.
class StandardFolders
{
public:
    static QString home();
    static QString configHome(); // $XDG_CONFIG_HOME or ~/.config
    static QString dataHome();   // $XDG_DATA_HOME or ~/.local/share
    static QString cacheHome();  // $XDG_CACHE_HOME or ~/.cache
    static QString stateHome();  // $XDG_STATE_HOME or ~/.local/state
    // $XDG_RUNTIME_DIR when it is set, absolute and owned by us; else the private
    // temporary folder.
    static QString runtimeDir();
    // "kivra-<uid>" in the system temporary folder, created 0700. Empty when it
    // exists but is not ours, is a link, or cannot be made private.
    static QString privateTempDir();

    // Creates a folder (and its parents) and gives it mode 0700.
    static bool makePrivateFolder(const QString& path);
};
