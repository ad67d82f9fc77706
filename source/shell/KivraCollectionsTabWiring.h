#pragma once

#include <QString>

// Gives the main window its collections tab and the tab what it needs of
// the application: the upgrade page of the security features popover.
// Installed once at launch.
class KivraCollectionsTabWiring
{
public:
    KivraCollectionsTabWiring() = delete;
    static void install();
    static void uninstall();
    // Opens the plans page of the signed-in account; the term of the call
    // to action does not change the address.
    static void upgradeAccountFromSecurityPopover(const QString& term);
};
