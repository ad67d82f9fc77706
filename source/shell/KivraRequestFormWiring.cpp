#include "KivraRequestFormWiring.h"

#include "KivraDelegate.h"
#include "KivraWebApp.h"
#include "MainWindowPanels.h"
#include "RequestVideoViewController.h"
#include "RequestVideoWrapper.h"

void KivraRequestFormWiring::install()
{
    MainWindowPanels::factories().requestForm = []() -> QWidget* {
        return RequestVideoWrapper::makeController();
    };
    RequestVideoWrapper::Services& services = RequestVideoWrapper::services();
    services.copyRequestVideoURL = [] { KivraDelegate::copyRequestVideoURL(); };
    services.openWebApp = [](const QString& sender) { KivraWebApp::open(sender); };
}
