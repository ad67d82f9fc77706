/*
 * Ties the annotation editor to the rest of the application through callbacks. The editor's
 * manager gets answers about the recording and a way to hide the main window, while the capture,
 * thumbnail and upload code get ways to open a drop in the editor. The second half holds two
 * commands that open an existing drop, by slug or by name. Both try DropsController first; only
 * the slug command then asks the web service, and the user gets a notice when no drop can be
 * opened.
 */
#include "shell/KivraAnnotateWiring.h"

#include "annotate/editor/VeskAnnotateManager.h"
#include "capture/KivraThumbnailWindowController.h"
#include "capture/VeskScreenshot.h"
#include "capture/VeskScreenshotCommands.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "foundation/AccountStatus.h"
#include "mainwindow/ViewerContentViewController.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "recordings/control/VeskRecordScreenController.h"
#include "service/VSKAPIv5.h"
#include "shell/KivraApplicationServices.h"
#include "shell/MainWindowControl.h"
#include "shell/RecordingControl.h"
#include "upload/VeskUploadController.h"

namespace {
const QString NotFoundTitle = QStringLiteral("Item not found");
const QString FlyoutLink = QStringLiteral("orvane://flyout");
} // namespace

void KivraAnnotateWiring::install()
{
    // Several callbacks below capture this reference, so the manager has to live until uninstall()
    // has dropped them.
    VeskAnnotateManager& manager = VeskAnnotateManager::sharedManager();
    VeskAnnotateManager::hooks().isRecording = [] { return RecordingControl::shared().isRecording(); };
    // The stay-on-top main window steps aside for the editor window.
    VeskAnnotateManager::hooks().hideMainWindow = [] { MainWindowControl::shared().hideWindow(); };
    // Worked out at each call: the camera window is given only while a recording runs, otherwise
    // the answer is null.
    VeskAnnotateManager::hooks().recordingCameraWindow = []() -> QWidget* {
        const VeskRecordScreenController& recorder = VeskRecordScreenController::sharedController();
        return recorder.isRecording() ? recorder.windowCamera() : nullptr;
    };
    // The second argument of openAnnotate differs by source: true for a capture, the caller's own
    // flag for the thumbnail window, false for uploads and for the commands below.
    VeskScreenshot::hooks().openInAnnotationEditor = [&manager](const VSKDropRef& drop) {
        manager.openAnnotate(drop, true);
    };
    KivraThumbnailWindowController::openAnnotate = [&manager](const VSKDropRef& drop, bool fromAnnotation) {
        manager.openAnnotate(drop, fromAnnotation);
    };
    VeskUploadController& uploads = VeskUploadController::sharedController();
    // Works together with didCreateDrop: the editor opens on a placeholder, and the manager is
    // told separately when a drop has been created.
    uploads.openInAnnotationEditor = [&manager](const VSKDropRef& placeholder) {
        manager.openAnnotate(placeholder, false);
    };
    uploads.didCreateDrop = [&manager](const VSKDropRef& drop) { manager.dropCreated(drop); };
    // The drop viewer of every editor window reaches the main window through
    // the shell; the delegate adds the collections popover.
    ViewerContentViewController::Services viewer;
    viewer.showMainWindow = [] { MainWindowControl::shared().showWindow(); };
    viewer.mainWindow = [] { return MainWindowControl::shared().window(); };
    // The constructor of KivraApplicationServices calls the delegate's
    // installCollectionPopoverServices() after this, so the order of the two matters when either
    // changes.
    ViewerContentViewController::installServices(std::move(viewer));
}

void KivraAnnotateWiring::uninstall()
{
    VeskAnnotateManager::hooks() = {};
    // Only this field is cleared, since install() sets no other hook of VeskScreenshot; the
    // manager's hooks above are reset as a whole.
    VeskScreenshot::hooks().openInAnnotationEditor = nullptr;
    KivraThumbnailWindowController::openAnnotate = nullptr;
    VeskUploadController& uploads = VeskUploadController::sharedController();
    uploads.openInAnnotationEditor = nullptr;
    uploads.didCreateDrop = nullptr;
    ViewerContentViewController::installServices({});
}

// ---- The "annotate" and "file" commands

void KivraApplicationServices::annotate(const QString& slug)
{
    // Without a drop: a new screenshot for the editor.
    if (slug.isEmpty()) {
        VeskScreenshotCommands::shared().takeScreenshotAndAnnotate(QString());
        return;
    }
    // Read before the request goes out, so the reply is compared with the account that asked, even
    // if another one has signed in meanwhile.
    const qint64 userId = AccountStatus::shared().userId().toLongLong();
    bool opened = false;
    // The code counts on the callback running before this call returns: it writes to a local
    // variable through a reference, and that variable is read right afterwards. A null drop leaves
    // it false, which leads on to the web service.
    DropsController::shared().fetchDropWithSlug(slug, [&opened](const VSKDropRef& drop) {
        if (!drop)
            return;
        opened = true;
        VeskAnnotateManager::sharedManager().openAnnotate(drop, false);
    });
    if (opened)
        return;
    VSKAPIv5& api = VSKAPIv5::shared();
    // Has to precede the request it is meant for; a failure of that request is told to the user by
    // the notice below.
    api.setSuppressNextError(true);
    api.getDropWithId(slug, [userId](VSKDropRef drop, std::optional<PlatformError> error) {
        if (error || !drop) {
            VeskNotification::notifyWithTitle(
                NotFoundTitle, QStringLiteral("The item does not exist or cannot be accessed."), FlyoutLink);
            return;
        }
        // Only the owner may edit. For account 42 a drop with user ID 42 goes on to the editor,
        // while one with 43 ends in a notice that carries the drop's share link.
        if (qint64(drop->userID()) != userId) {
            VeskNotification::notifyWithTitle(
                QStringLiteral("Item cannot be edited"),
                QStringLiteral("You cannot edit the requested item. Click OK to view on the web."),
                drop->shareURL().toString());
            return;
        }
        // Set before the editor is asked to open, so the drop already has its local file address
        // by then.
        drop->setLocalURL(drop->prepareCacheURL());
        // The editor is user interface and belongs on the main thread; the lambda holds its own
        // copy of the drop reference until it runs there.
        Dispatch::onMainThread([drop] { VeskAnnotateManager::sharedManager().openAnnotate(drop, false); });
    });
}

void KivraApplicationServices::openDropNamed(const QString& name)
{
    // An empty name is ignored, unlike an empty slug in annotate(), which starts a new screenshot.
    if (name.isEmpty())
        return;
    Log::info(QStringLiteral("[annotate] the drop named %1 is asked for").arg(name));
    // The comparison is exact, case included. Names need not be unique: the first match in the
    // list's order is opened and the rest are not looked at.
    for (const VSKDropRef& drop : DropsController::shared().drops()->drops()) {
        if (drop && drop->name() == name) {
            VeskAnnotateManager::sharedManager().openAnnotate(drop, false);
            return;
        }
    }
    // Reached when no drop in the list matched. The web service is not asked here, which is why
    // the text also names an item not yet loaded.
    VeskNotification::notifyWithTitle(
        NotFoundTitle,
        QStringLiteral(
            "An item with that name does not exist, has not yet been loaded, or cannot be accessed."),
        FlyoutLink);
}
