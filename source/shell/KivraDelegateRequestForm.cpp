// KivraDelegate: the request-content form.

#include "shell/KivraDelegate.h"

#include "foundation/ApplicationServices.h"
#include "mainwindow/VeskWindowController.h"
#include "platform/Log.h"
#include "shell/KivraApplicationServices.h"

void KivraDelegate::copyRequestVideoURL()
{
    // Being static, this has no delegate to ask and goes through the shared services. The cast
    // gives null for services of another type, which then counts as no main window.
    auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared());
    VeskWindowController* controller = services ? services->windowController() : nullptr;
    if (!controller) {
        Log::info(QStringLiteral("[request video] no main window yet"));
        return;
    }
    controller->showRequestVideoController();
}
