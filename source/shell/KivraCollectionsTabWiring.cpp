#include "KivraCollectionsTabWiring.h"

#include "CollectionsViewController.h"
#include "Log.h"
#include "VSKPlan.h"
#include "VeskSecurityPopover.h"
#include "VeskWindowController.h"
#include "WorkspaceLinks.h"

void KivraCollectionsTabWiring::install()
{
    VeskWindowController::hooks().makeCollectionsViewController = []() -> VeskViewController* {
        return new CollectionsViewController();
    };
    VeskSecurityPopover::hooks().upgradeAccountFromSecurityPopover = &upgradeAccountFromSecurityPopover;
}

void KivraCollectionsTabWiring::uninstall()
{
    VeskWindowController::hooks().makeCollectionsViewController = {};
    VeskSecurityPopover::hooks().upgradeAccountFromSecurityPopover = {};
}

void KivraCollectionsTabWiring::upgradeAccountFromSecurityPopover(const QString&)
{
    const QUrl address = VSKPlan::plansURL();
    Log::info(QStringLiteral("[Kivra] Opening broswer with URL: %1")
                  .arg(address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    WorkspaceLinks::openURLWithToken(address.toString());
}
