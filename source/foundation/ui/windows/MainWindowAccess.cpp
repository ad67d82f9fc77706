/*
 * Keeps two weak links to controllers: one process-wide slot for the main window's controller, and
 * one per window, stored on the widget as a dynamic property. Both are QPointers, so a destroyed
 * controller reads back as null and ownership stays elsewhere.
 */
#include "foundation/ui/windows/MainWindowAccess.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {
const char* const ControllerProperty = "kivraWindowController";

QPointer<MainWindowAccess>& installed()
{
    static QPointer<MainWindowAccess> controller;
    return controller;
}
} // namespace

MainWindowAccess* MainWindowAccess::applicationWindowController()
{
    return installed();
}

void MainWindowAccess::setApplicationWindowController(MainWindowAccess* controller)
{
    installed() = controller;
}

QObject* MainWindowAccess::controllerOfWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    // A window without the property yields an invalid QVariant, which converts to a null QPointer.
    return window->property(ControllerProperty).value<QPointer<QObject>>();
}

void MainWindowAccess::setControllerOfWindow(QWidget* window, QObject* controller)
{
    if (window)
        window->setProperty(ControllerProperty, QVariant::fromValue(QPointer<QObject>(controller)));
}
