#include "SignInScreenPlugin.h"

#include "FullPanelWebViewController.h"
#include "OrvaneSchemeHandler.h"
#include "VeskAuthController.h"
#include "WebPanelSchemeHandler.h"

bool SignInScreenPlugin::prepareWebEngine()
{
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
