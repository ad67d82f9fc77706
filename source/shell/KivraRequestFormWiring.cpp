/*
 * Plugs the request form into the main window as a factory, so the form is made only when the
 * window asks for it, and routes its link copying and web app opening to the shell.
 */
#include "shell/KivraRequestFormWiring.h"

#include "mainwindow/MainWindowPanels.h"
#include "mainwindow/request/RequestVideoViewController.h"
#include "mainwindow/request/RequestVideoWrapper.h"
#include "shell/KivraDelegate.h"
#include "shell/KivraWebApp.h"

void KivraRequestFormWiring::install()
{
    MainWindowPanels::factories().requestForm = []() -> QWidget* {
        return RequestVideoWrapper::makeController();
    };
    RequestVideoWrapper::Services& services = RequestVideoWrapper::services();
    services.copyRequestVideoURL = [] { KivraDelegate::copyRequestVideoURL(); };
    services.openWebApp = [](const QString& sender) { KivraWebApp::open(sender); };
}
