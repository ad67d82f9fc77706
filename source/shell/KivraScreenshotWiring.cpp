/*
 * Connects the screenshot controller and commands to the rest of the shell: alerts, preferences,
 * the recording view, the upload watcher, permissions and the global shortcuts. Hooks carry the
 * controller's needs outwards, while shortcuts, the overlay signal and the "orvane" command all
 * end in the shared VeskScreenshotCommands. What tells these callers apart is the sender they
 * pass: the shortcuts give ShortcutSender, the other two an empty string.
 */
#include "shell/KivraScreenshotWiring.h"

#include "capture/KivraThumbnailWindowController.h"
#include "capture/VeskScreenshot.h"
#include "capture/VeskScreenshotCommands.h"
#include "capture/VeskScreenshotController.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "settings/VeskPermissionsManager.h"
#include "shell/KivraApplicationServices.h"
#include "shell/KivraHotkeys.h"
#include "shell/KivraMenuCommands.h"
#include "shell/MainWindowControl.h"
#include "upload/VeskAutoUploadController.h"

#include <QPointer>

void KivraScreenshotWiring::install()
{
    VeskScreenshotController& controller = VeskScreenshotController::shared();
    // Guards the two functions below, which are stored outside the controller and could be called
    // after it is destroyed.
    QPointer<VeskScreenshotController> owner(&controller);
    // Clears the flag when the capture tool exits. The alert check below reads the same flag, so
    // it stops reporting a capture from then on.
    VeskScreenshot::hooks().toolDidExit = [owner] {
        if (owner)
            owner->setIsTakingScreenshot(false);
    };
    // Alerts that come up during a capture wait until it is over.
    DialogPresenter::setCaptureRunning([owner] { return owner && owner->isTakingScreenshot(); });
    // The area command now takes the tool's own selection.
    QObject::connect(&controller, &VeskScreenshotController::overlayWasDisabled, &controller,
                     [] { VeskScreenshotCommands::shared().takeScreenshot(QString()); });
    KivraThumbnailWindowController::installForUploads();
    // A cancelled capture lets the screenshot-folder watcher listen again.
    controller.hooks().beginListeningForScreenshots = [] {
        VeskAutoUploadController::sharedController().beginListeningForScreenshots();
    };
    controller.hooks().closePreferences = [] {
        // The menu commands may not exist, in which case there is nothing to close.
        if (KivraMenuCommands* commands = KivraMenuCommands::current())
            commands->hidePreferences();
    };
    controller.hooks().hideRecordingView = [] { MainWindowControl::shared().hideRecordingController(); };

    VeskScreenshotCommands::hooks().hasScreenPermission = [] {
        return VeskPermissionsManager::shared().hasPermission(int(PermissionType::screenRecording));
    };
    // A refusal resets the permissions when they need it, else explains.
    VeskScreenshotCommands::hooks().screenPermissionRefused = [] {
        // Both hooks are tested before the call because calling an empty std::function throws. The
        // reset runs only when both are set and the first reports a need; in the other cases the
        // preference panel opens at the screen recording permission.
        const VeskPermissionsManager::Hooks& permissions = VeskPermissionsManager::hooks();
        if (permissions.isNeedToResetPermissions && permissions.isNeedToResetPermissions() &&
            permissions.resetPermissions)
            permissions.resetPermissions();
        else
            VeskPermissionsManager::shared().openPreferencePanel(int(PermissionType::screenRecording));
    };

    const QString sender = VeskScreenshotCommands::ShortcutSender;
    KivraHotkeys& hotkeys = KivraHotkeys::shared();
    // Takes a pointer to a member function, so one helper serves all the shortcuts. An action must
    // have the signature void(const QString&) to be bound here.
    const auto bind = [&hotkeys, sender](KivraHotkeys::Command command,
                                         void (VeskScreenshotCommands::*action)(const QString&)) {
        // The stored function outlives install(), so it copies the action and the sender; the
        // hotkeys reference is used only during the binding itself.
        hotkeys.setCommand(command, [action, sender] { (VeskScreenshotCommands::shared().*action)(sender); });
    };
    // One line per shortcut; a new capture command needs its own line here to be reachable from
    // the keyboard.
    bind(KivraHotkeys::TakeScreenshot, &VeskScreenshotCommands::takeScreenshot);
    bind(KivraHotkeys::TakeScreenshotAndAnnotate, &VeskScreenshotCommands::takeScreenshotAndAnnotate);
    bind(KivraHotkeys::TakeDelayedScreenshot, &VeskScreenshotCommands::takeDelayedScreenshot);
    bind(KivraHotkeys::TakeFullScreenScreenshot, &VeskScreenshotCommands::takeFullScreenScreenshot);
    bind(KivraHotkeys::TakeScrollingScreenshot, &VeskScreenshotCommands::takeScrollingScreenshot);
    bind(KivraHotkeys::TakeWindowScreenshot, &VeskScreenshotCommands::takeWindowScreenshot);
    bind(KivraHotkeys::TakePreviousScreenshot, &VeskScreenshotCommands::takePreviousScreenshot);
}

// The "orvane" commands of screenshots reach the same commands as the menus.
void KivraApplicationServices::takeScreenshot()
{
    VeskScreenshotCommands::shared().takeScreenshot(QString());
}
