/*
 * Registers the module's two URL schemes and makes its screens; registration must come first,
 * since a new VeskAuthController creates a web engine profile at once.
 */
#include "service/ui/signin/SignInScreenPlugin.h"

#include "service/ui/signin/FullPanelWebViewController.h"
#include "service/ui/signin/OrvaneSchemeHandler.h"
#include "service/ui/signin/VeskAuthController.h"
#include "service/ui/signin/WebPanelSchemeHandler.h"

bool SignInScreenPlugin::prepareWebEngine()
{
    // Two separate calls, so a failed first registration does not skip the second.
    const bool orvane = OrvaneSchemeHandler::registerScheme();
    const bool kivra = WebPanelSchemeHandler::registerScheme();
    return orvane && kivra;
}

QWidget* SignInScreenPlugin::createSignInScreen(QWidget* parent)
{
    return new VeskAuthController(parent);
}

WebPanelScreen* SignInScreenPlugin::createWebPanel(const WebPanelScreen::Actions& actions, QWidget* parent)
{
    return new FullPanelWebViewController(actions, parent);
}
