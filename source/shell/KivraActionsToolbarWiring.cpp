/*
 * Fills the toolbar's shared table of callbacks, so that its buttons reach the capture, recording,
 * upload and menu code without the toolbar knowing them. Commands come by name to perform(), which
 * picks the object to call; the other callbacks act on the main window or the menu commands. Those
 * two are looked up at the time of the call rather than stored, so a callback does nothing when
 * its target does not exist.
 */
#include "shell/KivraActionsToolbarWiring.h"

#include "capture/VeskScreenshotCommands.h"
#include "foundation/ApplicationServices.h"
#include "mainwindow/VeskWindowController.h"
#include "mainwindow/actions/ActionsToolbarServices.h"
#include "platform/Log.h"
#include "shell/KivraMenuCommands.h"
#include "shell/KivraRecordingCommands.h"
#include "upload/VeskChooseFromDiskController.h"
#include "upload/VeskPasteboardController.h"

#include <QWidget>

namespace {

// Runs the command called member. Names are compared exactly, case included, so they have to match
// what the toolbar passes. The flag inHD counts only for recordScreen. For uploadFromComputer the
// sender shrinks to a flag: an empty one gives true, "button" gives false.
void perform(const QString& member, const QString& sender, bool inHD)
{
    VeskScreenshotCommands& screenshots = VeskScreenshotCommands::shared();
    if (member == QLatin1String("takeScreenshot"))
        screenshots.takeScreenshot(sender);
    else if (member == QLatin1String("takeScreenshotAndAnnotate"))
        screenshots.takeScreenshotAndAnnotate(sender);
    else if (member == QLatin1String("takeFullScreenScreenshot"))
        screenshots.takeFullScreenScreenshot(sender);
    else if (member == QLatin1String("takeDelayedScreenshot"))
        screenshots.takeDelayedScreenshot(sender);
    else if (member == QLatin1String("takeWindowScreenshot"))
        screenshots.takeWindowScreenshot(sender);
    else if (member == QLatin1String("takePreviousScreenshot"))
        screenshots.takePreviousScreenshot(sender);
    else if (member == QLatin1String("takeScrollingScreenshot"))
        screenshots.takeScrollingScreenshot(sender);
    else if (member == QLatin1String("recordScreen"))
        KivraRecordingCommands::shared().recordScreen(sender, inHD);
    else if (member == QLatin1String("recordFromCamera"))
        KivraRecordingCommands::shared().recordFromCamera(sender);
    else if (member == QLatin1String("uploadFromComputer"))
        VeskChooseFromDiskController::chooseFileAndUpload(sender.isEmpty());
    else if (member == QLatin1String("uploadFromClipboard"))
        VeskPasteboardController::uploadFromClipboard(sender, std::nullopt);
    else if (member == QLatin1String("copyRequestVideoURL")) {
        // Without menu commands the request is dropped silently; only a name that matches no
        // branch is logged as an error.
        if (KivraMenuCommands* commands = KivraMenuCommands::current())
            commands->perform(QStringLiteral("copyRequestVideoURL"), sender);
    } else
        Log::error(QStringLiteral("[actions] unknown command %1").arg(member));
}

} // namespace

void KivraActionsToolbarWiring::install()
{
    ActionsToolbarServices& services = ActionsToolbarServices::shared();
    // A plain function without captured state, so the table can hold it for any length of time.
    services.perform = perform;
    services.hideWindow = [] {
        if (VeskWindowController* window = VeskWindowController::current())
            window->hideWindow();
    };
    services.showMoreActions = [] {
        if (VeskWindowController* window = VeskWindowController::current())
            window->showMoreActions();
    };
    // This command's name ends in a colon, unlike copyRequestVideoURL above; the string goes to
    // the menu commands as written. The sender is fixed to "button", and the widget is not used.
    services.openWebApp = [](QWidget*) {
        if (KivraMenuCommands* commands = KivraMenuCommands::current())
            commands->perform(QStringLiteral("openWebApp:"), QStringLiteral("button"));
    };
    // The button is handed on to the window here, while the web app and notices callbacks ignore
    // theirs.
    services.showContextMenu = [](QWidget* button) {
        if (VeskWindowController* window = VeskWindowController::current())
            window->showContextMenu(button);
    };
    services.showNotificationsPanel = [](QWidget*) {
        if (VeskWindowController* window = VeskWindowController::current())
            window->showNotificaitonsPanel();
    };
    // The pointer is passed straight through and not kept, so it only has to stay valid as long as
    // the window needs it.
    services.showAchievementsPanel = [](const Achievements* achievements) {
        if (VeskWindowController* window = VeskWindowController::current())
            window->showAchievementsPanel(achievements);
    };
}

void KivraActionsToolbarWiring::uninstall()
{
    // Resets the whole table at once, so a callback added to install() needs no matching line
    // here.
    ActionsToolbarServices::shared() = {};
}
