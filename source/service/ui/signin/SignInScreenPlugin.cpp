#include "SignInScreenPlugin.h"

#include "OrvaneSchemeHandler.h"
#include "VeskAuthController.h"

bool SignInScreenPlugin::prepareWebEngine()
{
    return OrvaneSchemeHandler::registerScheme();
}

QWidget* SignInScreenPlugin::createSignInScreen(QWidget* parent)
{
    return new VeskAuthController(parent);
}
