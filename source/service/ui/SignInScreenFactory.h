#pragma once

#include "service/ui/WebPanelScreen.h"

#include <QtPlugin>

class QWidget;

// What the sign-in module offers: the sign-in screen, a widget that shows the
// service's sign-in page in a web view, and the main window's web panel. The
// module carries everything that needs Qt WebEngine, so the application loads
// the web engine only when one of them is first opened (see SignInScreenLoader).
class SignInScreenFactory
{
public:
    virtual ~SignInScreenFactory() = default;
    // Makes the "orvane" and "kivra" schemes known to the web engine; must run
    // before the first web view or profile exists. The loader calls it once,
    // at load.
    virtual bool prepareWebEngine() = 0;
    // A new sign-in screen, owned by the parent; it starts loading at once.
    virtual QWidget* createSignInScreen(QWidget* parent) = 0;
    // A new web panel (its view owned by the parent); it loads its page when
    // it is first shown.
    virtual WebPanelScreen* createWebPanel(const WebPanelScreen::Actions& actions, QWidget* parent) = 0;
};

#define SignInScreenFactory_iid "com.halvex.Kivra.SignInScreenFactory/2"
Q_DECLARE_INTERFACE(SignInScreenFactory, SignInScreenFactory_iid)
