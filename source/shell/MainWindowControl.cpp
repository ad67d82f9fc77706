/*
 * Turns the shell's window commands into calls on the window services and the main window
 * controller, behind a control that can be replaced as a whole. Callers go through shared(), which
 * answers the installed control or a built-in default. Some commands make the window controller
 * when needed, while others act only on a window that is already loaded.
 */
#include "shell/MainWindowControl.h"

#include "foundation/ApplicationServices.h"
#include "foundation/WindowServices.h"
#include "mainwindow/VeskWindowController.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "shell/KivraApplicationServices.h"

namespace {
// A function-local static is made on first use, so install() and shared() work whatever the order
// in which other statics are initialised.
std::shared_ptr<MainWindowControl>& installed()
{
    static std::shared_ptr<MainWindowControl> control;
    return control;
}

// Finds the controller without making one. The answer is null when the application services are of
// another type, when no controller exists yet, or when its window isn't loaded.
VeskWindowController* loadedWindowController()
{
    auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared());
    VeskWindowController* controller = services ? services->windowController() : nullptr;
    return controller && controller->isWindowLoaded() ? controller : nullptr;
}
} // namespace

void MainWindowControl::showWindow()
{
    WindowServices::shared().showMainWindow();
}

void MainWindowControl::hideWindow()
{
    WindowServices::shared().hideMainWindow();
}

void MainWindowControl::close()
{
    // Goes through the virtual hideWindow(), so a subclass that overrides only that changes
    // closing too.
    hideWindow();
}

void MainWindowControl::toggleWindow(const QString& source)
{
    if (auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared())) {
        // Makes the controller if there is none, so the first toggle can bring the window up.
        services->createWindowController()->toggleWindow(source);
        return;
    }
    // With other application services there is no controller to ask whether the window is visible,
    // so the toggle can only show it.
    showWindow();
}

QWidget* MainWindowControl::window() const
{
    VeskWindowController* controller = loadedWindowController();
    return controller ? controller->window() : nullptr;
}

void MainWindowControl::showRecordingController()
{
    Log::info(QStringLiteral("[main window] recording controller requested"));
    auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared());
    if (!services)
        return;
    // The recording setup shows inside the main window, which comes up for it.
    VeskWindowController* controller = services->createWindowController();
    controller->showWindow();
    controller->showRecordingController();
    Log::info(QStringLiteral("[main window] recording setup shown"));
}

void MainWindowControl::hideRecordingController()
{
    Log::info(QStringLiteral("[main window] recording controller hidden"));
    // Hiding must not create a window just to hide something in it, so without a loaded window
    // this only logs.
    if (VeskWindowController* controller = loadedWindowController())
        controller->hideRecordingController();
}

void MainWindowControl::showRecordingControlsPanel()
{
    Log::info(QStringLiteral("[main window] recording controls requested"));
    if (VeskWindowController* controller = loadedWindowController())
        controller->showRecordingControlsPanel();
}

MainWindowControl& MainWindowControl::shared()
{
    static MainWindowControl defaults;
    // Decided anew at each call. Don't keep the reference across install(): replacing the control
    // may destroy the one it refers to.
    return installed() ? *installed() : defaults;
}

void MainWindowControl::install(std::shared_ptr<MainWindowControl> control)
{
    installed() = std::move(control);
}

void MainWindowControl::observeWindowNotifications()
{
    // Guards against a second pair of observers, which would make one posted notification show or
    // hide the window twice.
    static bool observing = false;
    if (observing)
        return;
    observing = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // shared() is called when the notification arrives, not when the observer is added, so a
    // control installed later still gets the command.
    center.addObserver(QStringLiteral("VeskWindowControllerShowWindowNotification"),
                       [](const Notification&) { shared().showWindow(); });
    center.addObserver(QStringLiteral("VeskWindowControllerHideWindowNotification"),
                       [](const Notification&) { shared().hideWindow(); });
}
