/*
 * Ties the common fetching code to the main list; the application object, as parent, owns the
 * shared instance.
 */
#include "dropsui/client/DropsController.h"

#include <QCoreApplication>

DropsController& DropsController::shared()
{
    static DropsController* instance = new DropsController(QCoreApplication::instance());
    return *instance;
}

DropsController::DropsController(QObject* parent)
    : VeskDropsApiClientController(VeskDropsListTypeDrops, parent)
{
}
