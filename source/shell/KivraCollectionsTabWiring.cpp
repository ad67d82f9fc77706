/*
 * Fills the hooks through which the main window, the security popover and the collections tab
 * reach code they do not know themselves, and empties them again. The upgrade hook opens the plans
 * page with the account's token.
 */
#include "shell/KivraCollectionsTabWiring.h"

#include "mainwindow/VeskWindowController.h"
#include "mainwindow/ViewerContentViewController.h"
#include "mainwindow/collections/CollectionsTabContentView.h"
#include "mainwindow/collections/CollectionsViewController.h"
#include "mainwindow/collections/VeskSecurityPopover.h"
#include "platform/Log.h"
#include "service/VSKPlan.h"
#include "service/WorkspaceLinks.h"

void KivraCollectionsTabWiring::install()
{
    VeskWindowController::hooks().makeCollectionsViewController = []() -> VeskViewController* {
        return new CollectionsViewController();
    };
    VeskSecurityPopover::hooks().upgradeAccountFromSecurityPopover = &upgradeAccountFromSecurityPopover;
    // "Create new collection" opens the application's collection editor, the
    // same one the viewer's collections button opens (installed with it).
    CollectionsTabContentView::hooks().showCollectionPopover = [](const VSKDropRef& drop, QWidget* view) {
        // The viewer's service is looked up at each click, so it may be installed after this hook;
        // while it is unset the click does nothing.
        if (const auto& show = ViewerContentViewController::services().showCollectionPopover)
            show(drop, view);
    };
}

void KivraCollectionsTabWiring::uninstall()
{
    // Empties the same three hooks that install() fills; a hook added there has to be cleared here
    // too.
    VeskWindowController::hooks().makeCollectionsViewController = {};
    VeskSecurityPopover::hooks().upgradeAccountFromSecurityPopover = {};
    CollectionsTabContentView::hooks().showCollectionPopover = {};
}

void KivraCollectionsTabWiring::upgradeAccountFromSecurityPopover(const QString&)
{
    const QUrl address = VSKPlan::plansURL();
    // The query and user info are left out of the log, as they can carry private values; the
    // address opened below keeps them.
    Log::info(QStringLiteral("[Kivra] Opening broswer with URL: %1")
                  .arg(address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    WorkspaceLinks::openURLWithToken(address.toString());
}
