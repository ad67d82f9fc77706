/*
 * Stores which list a drops view shows and finds its main window controller.
 */
#include "VeskDropsController.h"

#include "VeskWindowController.h"

VeskDropsController::VeskDropsController(VeskDropsListType listType, QWidget* parent)
    : VeskViewController(parent), m_listType(listType)
{
}

VeskDropsController::~VeskDropsController() = default;

VeskWindowController* VeskDropsController::mainWindowController() const
{
    // The cast gives null for a controller of another class, which then falls back to the
    // application's.
    if (auto* controller = qobject_cast<VeskWindowController*>(windowController()))
        return controller;
    return VeskWindowController::applicationWindowController();
}
