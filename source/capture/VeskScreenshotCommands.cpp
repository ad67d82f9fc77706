/*
 * Starts the captures that shortcuts, menus and URL commands ask for. Each command follows a
 * similar path: check the screen permission, hide the main window where needed, start the capture
 * and, for several of them, report the start to analytics. The captures come from the controller's
 * overlays or, in the frozen variants, from the capture tool's own interactive selection. Commands
 * that could collide with a capture begun moments ago first go through killSystemScreenshot and do
 * their work in its callback. Full-screen, window and previous-area captures can wait on a timer,
 * so that a menu has time to close.
 */
#include "capture/VeskScreenshotCommands.h"
#include "capture/ScrollCaptureManager.h"
#include "foundation/LaunchSteps.h"

#include "capture/ScreenshotSelectionOption.h"
#include "capture/VeskScreenshot.h"
#include "capture/VeskScreenshotController.h"
#include "capture/VeskSessionPreferences.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "foundation/WindowServices.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/Log.h"
#include "platform/desktop/ScreenGrabber.h"
#include "platform/desktop/ScreenshotTool.h"

#include <QGuiApplication>
#include <QIcon>
#include <QTimer>

namespace {

// Blocks in a modal alert and returns true for the first button added, so the order of the
// addButtonWithTitle calls matters. A missing icon resource just leaves the alert's icon unset.
bool askWithAlert()
{
    KivraAlert alert;
    alert.setAlertStyle(KivraAlert::Informational);
    const QIcon icon(QStringLiteral(":/images/previousarea_mm.png"));
    if (!icon.isNull())
        alert.setIconPixmap(icon.pixmap(64, 64));
    alert.setMessageText(QStringLiteral("First, select an area"));
    alert.setInformativeText(
        QStringLiteral("To use this option, you must first take a screenshot by selecting custom area."));
    alert.addButtonWithTitle(QStringLiteral("Capture area"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    return alert.runModal() == KivraAlert::FirstButtonReturn;
}

} // namespace

VeskScreenshotCommands::Hooks& VeskScreenshotCommands::hooks()
{
    // Named members: a positional list shifts when a hook is added in between.
    static Hooks hooks{.hasScreenPermission = [] { return true; },
                       .screenPermissionRefused = {},
                       .askToSelectArea = askWithAlert};
    return hooks;
}

VeskScreenshotCommands::VeskScreenshotCommands(VeskScreenshotController& controller)
    : m_controller(controller)
{
}

VeskScreenshotCommands& VeskScreenshotCommands::shared()
{
    static VeskScreenshotCommands commands(VeskScreenshotController::shared());
    return commands;
}

// An unset permission hook counts as permission granted. On refusal the caller has to stop: this
// method has then already run the refusal hook or opened the permissions pane.
bool VeskScreenshotCommands::checkRecordingScreenPermission()
{
    if (!hooks().hasScreenPermission || hooks().hasScreenPermission())
        return true;
    Log::warning(QStringLiteral("[screenshot] no permission to read the screen"));
    if (hooks().screenPermissionRefused)
        hooks().screenPermissionRefused();
    else
        WindowServices::shared().showPreferences(QStringLiteral("permissions"));
    return false;
}

// The comparison is with the shortcut sender alone, so an empty sender hides the window too.
void VeskScreenshotCommands::closeKivraWindowOnScreenshot(const QString& sender)
{
    if (sender != ShortcutSender)
        WindowServices::shared().hideMainWindow();
}

void VeskScreenshotCommands::sendStarted(const QString& type, const QString& sender)
{
    AnalyticsReporter::shared().trackEvent(QStringLiteral("screenshot_started"),
                                           {{QStringLiteral("type"), type}}, sender);
}

// The overlay preference chooses the path: without overlays the tool's own selection is used. The
// permission is checked inside the callback, right before the overlays are shown.
void VeskScreenshotCommands::takeScreenshot(const QString& sender)
{
    if (!VeskPreferences::showScreenshotOverlay()) {
        takeFrozenScreenshot(sender);
        return;
    }
    VeskScreenshot::killSystemScreenshot([this, sender] {
        if (!checkRecordingScreenPermission())
            return;
        closeKivraWindowOnScreenshot(sender);
        m_controller.showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
        sendStarted(QStringLiteral("normal"), sender);
    });
}

void VeskScreenshotCommands::takeFrozenScreenshot(const QString& sender)
{
    VeskScreenshot::killSystemScreenshot([this, sender] {
        if (!checkRecordingScreenPermission())
            return;
        closeKivraWindowOnScreenshot(sender);
        VeskScreenshot::takeScreenshot();
        sendStarted(QStringLiteral("frozen screenshot"), sender);
    });
}

// Which capture runs depends on the overlay preference: the controller's overlays, or the tool's
// interactive selection. The second path first ends a recent capture and consults the permission
// again in the callback, as that may run later.
void VeskScreenshotCommands::takeScreenshotAndAnnotate(const QString& sender)
{
    if (!checkRecordingScreenPermission())
        return;
    if (VeskPreferences::showScreenshotOverlay()) {
        closeKivraWindowOnScreenshot(sender);
        m_controller.showScreenshotSelectionForAnnotate();
        sendStarted(QStringLiteral("and_annotated"), sender);
        return;
    }
    VeskScreenshot::killSystemScreenshot([this, sender] {
        if (!checkRecordingScreenPermission())
            return;
        closeKivraWindowOnScreenshot(sender);
        VeskScreenshot::takeScreenshotAndAnnotate();
        // The same type as in takeFrozenScreenshot, so analytics does not tell the two apart by
        // it.
        sendStarted(QStringLiteral("frozen screenshot"), sender);
    });
}

void VeskScreenshotCommands::takeDelayedScreenshot(const QString& sender)
{
    if (!checkRecordingScreenPermission())
        return;
    closeKivraWindowOnScreenshot(sender);
    m_controller.showScreenshotSelectionForDelayedScreenshot();
    sendStarted(QStringLiteral("delayed"), sender);
}

void VeskScreenshotCommands::takeFullScreenScreenshot(const QString& sender)
{
    if (!checkRecordingScreenPermission())
        return;
    closeKivraWindowOnScreenshot(sender);
    // With fewer than two screens there is nothing to choose and the capture starts directly;
    // otherwise the overlays let the user pick a screen.
    if (VeskScreenshotController::capturableScreens().size() < 2) {
        VeskScreenshotController* controller = &m_controller;
        // The tool sets up during the wait; it grabs when the wait ends. The
        // one screen is the whole desktop, which may need no tool.
        if (!ScreenshotTool::asksPortalItself(ScreenGrabber::desktopGeometry()))
            controller->warmUpTool();
        // An empty sender waits 0 ms, which still means the next turn of the event loop; others
        // wait 1000 ms. The controller is the timer's context, so the call is dropped if the
        // controller is destroyed during the wait, and the raw pointer stays valid.
        QTimer::singleShot(sender.isEmpty() ? 0 : MenuDelayMs, controller,
                           [controller] { controller->takeScreenshotOnCurrentScreen(); });
    } else {
        m_controller.showScreenshotSelection();
    }
}

void VeskScreenshotCommands::takeWindowScreenshot(const QString& sender)
{
    if (!checkRecordingScreenPermission())
        return;
    closeKivraWindowOnScreenshot(sender);
    VeskScreenshotController* controller = &m_controller;
    // Called before the timer starts, so the tool's setup runs during the menu delay instead of
    // adding to it.
    controller->warmUpTool();
    QTimer::singleShot(sender.isEmpty() ? 0 : MenuDelayMs, controller,
                       [controller] { controller->takeWindowScreenshot(); });
}

void VeskScreenshotCommands::takePreviousScreenshot(const QString& sender)
{
    const QRectF last = VeskSessionPreferences::sessionPreferences().getLastImageSelectionRect();
    // An empty rectangle means no area is on record. The user is asked to select one, and agreeing
    // leads into the normal area capture, which makes its own permission check.
    if (last == QRectF()) {
        if (hooks().askToSelectArea && hooks().askToSelectArea())
            takeScreenshot(sender);
        return;
    }
    if (!checkRecordingScreenPermission())
        return;
    closeKivraWindowOnScreenshot(sender);
    VeskScreenshotController* controller = &m_controller;
    // Unlike the two commands above, this one waits the full delay for an empty sender as well.
    // The rectangle is read again when the timer fires, so an area recorded during the wait is the
    // one captured.
    QTimer::singleShot(MenuDelayMs, controller, [controller] {
        controller->takeLastScreenshot(
            VeskSessionPreferences::sessionPreferences().getLastImageSelectionRect());
    });
}

void VeskScreenshotCommands::takeScrollingScreenshot(const QString& sender)
{
    const auto status = ScrollCaptureManager::shared().status();
    // A scrolling capture that is not idle is left alone; the command just logs its status.
    if (status != ScrollingScreenshotStatus::idle) {
        Log::info(QStringLiteral("[ScrollingCapture] status: %1").arg(int(status)));
        return;
    }
    Log::info(QStringLiteral("[ScrollingCapture] initiated."));
    // The counterpart is the controller's beginListeningForScreenshots hook, which it calls on a
    // cancel and when a scrolling capture ends.
    LaunchSteps::shared().stopListeningForScreenshots();
    VeskScreenshot::killSystemScreenshot([this, sender] {
        if (!checkRecordingScreenPermission())
            return;
        closeKivraWindowOnScreenshot(sender);
        m_controller.showScreenshotSelectionWithOption(ScreenshotSelectionScrolling, false);
        sendStarted(QStringLiteral("scrolling"), sender);
    });
}
