#include "KivraScreenshotWiring.h"

#include "DialogPresenter.h"
#include "KivraApplicationServices.h"
#include "KivraHotkeys.h"
#include "KivraThumbnailWindowController.h"
#include "VeskAutoUploadController.h"
#include "VeskScreenshot.h"
#include "VeskScreenshotCommands.h"
#include "VeskScreenshotController.h"

#include <QPointer>

void KivraScreenshotWiring::install()
{
    VeskScreenshotController& controller = VeskScreenshotController::shared();
    QPointer<VeskScreenshotController> owner(&controller);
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

    const QString sender = VeskScreenshotCommands::ShortcutSender;
    KivraHotkeys& hotkeys = KivraHotkeys::shared();
    const auto bind = [&hotkeys, sender](KivraHotkeys::Command command,
                                         void (VeskScreenshotCommands::*action)(const QString&)) {
        hotkeys.setCommand(command, [action, sender] { (VeskScreenshotCommands::shared().*action)(sender); });
    };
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

void KivraApplicationServices::annotate(const QString& slug)
{
    // Without a drop: a new screenshot for the editor.
    if (slug.isEmpty())
        VeskScreenshotCommands::shared().takeScreenshotAndAnnotate(QString());
    else
        ApplicationServices::annotate(slug);
}
