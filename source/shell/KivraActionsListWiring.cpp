#include "KivraActionsListWiring.h"

#include "ActionsViewController.h"
#include "MainWindowPanels.h"
#include "VeskWindowController.h"

void KivraActionsListWiring::install()
{
    MainWindowPanels::factories().actionsList = []() -> QWidget* {
        auto* list = new ActionsViewController;
        auto* window = VeskWindowController::current();
        list->setWindowController(window);
        list->setHideList([] {
            if (auto* current = VeskWindowController::current())
                current->hideMoreActions();
        });
        return list;
    };
}
