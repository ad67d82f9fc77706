#include "KivraActionsListWiring.h"

#include "ActionsViewController.h"
#include "MainWindowAccess.h"
#include "MainWindowPanels.h"
#include "VeskWindowController.h"

void KivraActionsListWiring::install()
{
    MainWindowPanels::factories().actionsList = []() -> QWidget* {
        auto* list = new ActionsViewController;
        auto* window = qobject_cast<VeskWindowController*>(MainWindowAccess::applicationWindowController());
        list->setWindowController(window);
        list->setHideList([] {
            if (auto* current =
                    qobject_cast<VeskWindowController*>(MainWindowAccess::applicationWindowController()))
                current->hideMoreActions();
        });
        return list;
    };
}
