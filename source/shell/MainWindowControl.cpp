#include "MainWindowControl.h"

#include "ApplicationServices.h"
#include "KivraApplicationServices.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "VeskWindowController.h"

namespace {
std::shared_ptr<MainWindowControl>& installed()
{
    static std::shared_ptr<MainWindowControl> control;
    return control;
}
} // namespace

void MainWindowControl::showWindow()
{
    ApplicationServices::shared().showMainWindow();
}

void MainWindowControl::hideWindow()
{
    ApplicationServices::shared().hideMainWindow();
}

void MainWindowControl::close()
{
    hideWindow();
}

void MainWindowControl::toggleWindow(const QString& source)
{
    if (auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared())) {
        services->createWindowController()->toggleWindow(source);
        return;
    }
    showWindow();
}

QWidget* MainWindowControl::window() const
{
    auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared());
    VeskWindowController* controller = services ? services->windowController() : nullptr;
    return controller && controller->isWindowLoaded() ? controller->window() : nullptr;
}

void MainWindowControl::showRecordingController()
{
    Log::info(QStringLiteral("[main window] recording controller requested"));
}

void MainWindowControl::hideRecordingController()
{
    Log::info(QStringLiteral("[main window] recording controller hidden"));
}

void MainWindowControl::showRecordingControlsPanel()
{
    Log::info(QStringLiteral("[main window] recording controls requested"));
}

MainWindowControl& MainWindowControl::shared()
{
    static MainWindowControl defaults;
    return installed() ? *installed() : defaults;
}

void MainWindowControl::install(std::shared_ptr<MainWindowControl> control)
{
    installed() = std::move(control);
}

void MainWindowControl::observeWindowNotifications()
{
    static bool observing = false;
    if (observing)
        return;
    observing = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(QStringLiteral("VeskWindowControllerShowWindowNotification"),
                       [](const Notification&) { shared().showWindow(); });
    center.addObserver(QStringLiteral("VeskWindowControllerHideWindowNotification"),
                       [](const Notification&) { shared().hideWindow(); });
}
