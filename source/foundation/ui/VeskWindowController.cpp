/*
 * Holds one application-wide window controller through a weak pointer, so setting it passes no
 * ownership.
 */
#include "VeskWindowController.h"

#include <QPointer>

namespace {
QPointer<VeskWindowController>& installed()
{
    static QPointer<VeskWindowController> controller;
    return controller;
}
} // namespace

VeskWindowController* VeskWindowController::applicationWindowController()
{
    // Null before a controller is set and again once it has been destroyed.
    return installed();
}

void VeskWindowController::setApplicationWindowController(VeskWindowController* controller)
{
    installed() = controller;
}
