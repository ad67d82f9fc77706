// KivraDelegate: the request-content form.

#include "KivraDelegate.h"

#include "ApplicationServices.h"
#include "KivraApplicationServices.h"
#include "Log.h"
#include "VeskWindowController.h"

void KivraDelegate::copyRequestVideoURL()
{
    auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared());
    VeskWindowController* controller = services ? services->windowController() : nullptr;
    if (!controller) {
        Log::info(QStringLiteral("[request video] no main window yet"));
        return;
    }
    controller->showRequestVideoController();
}
