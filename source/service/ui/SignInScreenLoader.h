#pragma once

#include "service/ui/WebPanelScreen.h"

#include <QString>
#include <QStringList>

class QWidget;
class SignInScreenFactory;

// Loads the sign-in module ("kivra_signin.so") on first use and makes sign-in
// screens and web panels with it. Until then the process holds no part of Qt WebEngine, which
// keeps start-up quick and the idle footprint small for everyone already
// signed in.
//
// The module resolves the application's own symbols (logging, settings, the
// sign-in state) against the executable, which exports them; a module that
// cannot resolve them all fails to load and says why. Main thread only.
class SignInScreenLoader
{
public:
    static constexpr const char* ModuleName = "kivra_signin";

    // Where the module is looked for, in order: beside the executable, then in
    // "../lib/kivra" from it (an installed copy).
    static QStringList searchPaths();

    // The factory of the loaded module, loading it first; null when it cannot
    // be loaded (errorString() says why, and the reason is logged once).
    static SignInScreenFactory* factory();
    static bool isLoaded();
    static QString errorString();

    // A new sign-in screen owned by the parent, or null when the module is
    // missing.
    static QWidget* createSignInScreen(QWidget* parent);
    // A new web panel whose view the parent owns, or null when the module is
    // missing.
    static WebPanelScreen* createWebPanel(const WebPanelScreen::Actions& actions, QWidget* parent);
};
