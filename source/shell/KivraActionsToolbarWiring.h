#pragma once

// Gives the actions toolbar of the main window the application's commands:
// captures, recordings, uploads, the request link, and the main window's
// actions list, context menu, notices and achievements. Installed once at
// launch.
class KivraActionsToolbarWiring
{
public:
    KivraActionsToolbarWiring() = delete;
    static void install();
    static void uninstall();
};
