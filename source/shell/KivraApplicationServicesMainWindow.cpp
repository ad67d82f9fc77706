/*
 * Makes the main window's controller once and connects it to the rest of the application. Creation
 * runs in order: recording-state questions, hover fading, window hooks, the controller, then its
 * anchor and settings menu, and last its publication through MainWindowAccess. The hooks let the
 * window reach the delegate, permissions, recording and drawing code through plain callbacks.
 * Callbacks that need the delegate hold a guarded pointer and do nothing once it is gone.
 */
#include "shell/KivraApplicationServices.h"

#include "dropsui/list/VeskDropsRecordingState.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/style/ButtonHoverFader.h"
#include "mainwindow/VeskWindowController.h"
#include "recordings/control/VeskRecordScreenController.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"
#include "settings/VeskPermissionsManager.h"
#include "shell/KivraDelegate.h"
#include "shell/KivraFullScreenSpaceSupport.h"
#include "shell/KivraMenuCommands.h"
#include "shell/RecordingControl.h"
#include "shell/RecordingPanels.h"
#include "shell/VeskStatusItemController.h"

#include <QCoreApplication>

VeskWindowController* KivraApplicationServices::windowController() const
{
    // Null until createWindowController has run, and again after the controller is destroyed, so
    // callers have to check it.
    return m_windowController;
}

VeskWindowController* KivraApplicationServices::createWindowController()
{
    if (m_windowController)
        return m_windowController;
    // The answers are computed at each question. The third is true only for a recording that does
    // not upload with HLS: recording with HLS on gives false.
    VeskDropsRecordingState::install(
        [] { return RecordingControl::shared().isRecording(); },
        [] { return RecordingControl::shared().isProcessing(); },
        [] { return RecordingControl::shared().isRecording() && !VeskPreferences::shouldUploadWithHLS(); });
    // From the first window on, every push button of the application fades on hover.
    ButtonHoverFader::install();
    // The hooks are set before the controller is constructed, so they already answer if its
    // construction uses them.
    installWindowHooks();
    m_windowController = new VeskWindowController(nullptr, QCoreApplication::instance());
    // Under the status item at each showing: it may have moved since.
    QPointer<KivraDelegate> delegate(m_delegate);
    m_windowController->setAnchorGeometry([delegate] {
        return delegate && delegate->statusItemController()
                   ? delegate->statusItemController()->anchorGeometry()
                   : QRect();
    });
    // Without a delegate the window simply gets no settings menu.
    if (m_delegate)
        m_windowController->setSettingsMenu(m_delegate->settingsMenu());
    MainWindowAccess::setApplicationWindowController(m_windowController);
    return m_windowController;
}

void KivraApplicationServices::installWindowHooks()
{
    // A reference to the shared table: the assignments below replace the hooks for the whole
    // application, not a copy.
    auto& hooks = VeskWindowController::hooks();
    QPointer<KivraDelegate> delegate(m_delegate);
    hooks.initializeAnalytics = [delegate] {
        if (delegate)
            delegate->initializeAnalytics();
    };
    hooks.restartServices = [delegate] {
        if (delegate)
            delegate->restartServices();
    };
    hooks.statusItemSetProcessingRecording = [delegate] {
        if (delegate)
            delegate->statusItemSetProcessingRecording();
    };
    hooks.screenPermissionGranted = [delegate] {
        if (delegate)
            delegate->screenPermissionGranted();
    };
    hooks.hidePreferences = [] {
        if (KivraMenuCommands* commands = KivraMenuCommands::current())
            commands->hidePreferences();
    };
    hooks.setRecordingProcessing = [](bool processing) {
        VeskRecordScreenController::sharedController().setIsProcessing(processing);
    };
    hooks.shouldShowOnboardingToMail = [](const QString& email) {
        return VeskPreferences::shouldShowOnboardingToMail(email);
    };
    hooks.hasScreenRecordingPermission = [] { return VeskPermissionsManager::shared().hasPermission(0); };
    hooks.requestScreenAccess = [] { return VeskPermissionsManager::shared().requestScreenAccess(); };
    hooks.isRecording = [] { return RecordingControl::shared().isRecording(); };
    hooks.isDrawingOnScreen = [] { return VeskRecordingAnnotationWindowController::isDrawing(); };
    // Leaves the annotation mode first and then lowers the flag that isDrawingOnScreen reads.
    hooks.cancelDrawingOnScreen = [] {
        RecordingPanels::shared().cancelAnnotationMode();
        VeskRecordingAnnotationWindowController::setIsDrawing(false);
    };
    // The shared full-screen support may be another implementation; the cast then gives null and
    // the window is shown without this preparation.
    hooks.windowWillShow = [](QWidget* window, QScreen* screen) {
        if (auto* support = dynamic_cast<KivraFullScreenSpaceSupport*>(&FullScreenSpaceSupport::shared()))
            support->windowWillShow(window, screen);
    };
}
