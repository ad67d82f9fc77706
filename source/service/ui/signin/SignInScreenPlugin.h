#pragma once

#include "service/ui/SignInScreenFactory.h"

#include <QObject>

// The entry of the sign-in module: makes VeskAuthController screens and
// FullPanelWebViewController panels.
class SignInScreenPlugin : public QObject, public SignInScreenFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SignInScreenFactory_iid)
    Q_INTERFACES(SignInScreenFactory)
public:
    bool prepareWebEngine() override;
    QWidget* createSignInScreen(QWidget* parent) override;
    WebPanelScreen* createWebPanel(const WebPanelScreen::Actions& actions, QWidget* parent) override;
};
