/*
 * Registers the factory for the main window's actions list, which gives each new list the window
 * that is current when the factory is called.
 */
#include "shell/KivraActionsListWiring.h"

#include "mainwindow/MainWindowPanels.h"
#include "mainwindow/VeskWindowController.h"
#include "mainwindow/actions/ActionsViewController.h"

void KivraActionsListWiring::install()
{
    MainWindowPanels::factories().actionsList = []() -> QWidget* {
        auto* list = new ActionsViewController;
        auto* window = VeskWindowController::current();
        list->setWindowController(window);
        // The window is looked up again when the list hides, as the one current at creation may be
        // gone by then; without one nothing happens.
        list->setHideList([] {
            if (auto* current = VeskWindowController::current())
                current->hideMoreActions();
        });
        return list;
    };
}
