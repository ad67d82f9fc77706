/*
 * Fills the main window's table of panel factories with adapters between the window and the
 * recording classes, and hooks the notification list to the window. One adapter holds a recording
 * helper and passes its delegate calls on to the window; the other makes, finds and closes the
 * floating controls. The controls' window controller sits in one static pointer, so separate
 * adapter objects and recordingScreenWindowController() see the same one. The recording panel
 * itself is shared through RecordingViewManager, which may hold a panel these controls did not
 * make.
 */
#include "shell/KivraMainWindowPanelsWiring.h"

#include "shell/KivraActionsListWiring.h"
#include "shell/KivraActionsToolbarWiring.h"
#include "shell/KivraCollectionsTabWiring.h"

#include "mainwindow/MainWindowPanels.h"
#include "mainwindow/VeskWindowController.h"
#include "notifications/UserNotificationsHost.h"
#include "notifications/UserNotificationsViewController.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskRecordingHelper.h"
#include "recordings/control/VeskRecordingHelperDelegate.h"
#include "recordings/control/VeskRecordingScreenWindowController.h"
#include "recordings/panels/KivraRecordingHelperView.h"
#include "recordings/panels/RecordingPanelHost.h"
#include "recordings/panels/VeskRecordingControlPanel.h"
#include "shell/KivraRequestFormWiring.h"
#include "shell/KivraWebPanelWiring.h"

#include <QApplication>
#include <QPointer>

namespace {

// Returned by reference so that callers can assign it as well as read it. The QPointer turns null
// by itself when the controller is destroyed, so a controller deleted elsewhere is never handed
// out.
QPointer<VeskRecordingScreenWindowController>& currentControls()
{
    static QPointer<VeskRecordingScreenWindowController> controller;
    return controller;
}

// The recording setup in the main window: the helper's host is the window.
class HostedRecordingHelper final : public MainWindowRecordingHelper, public VeskRecordingHelperDelegate
{
public:
    explicit HostedRecordingHelper(VeskWindowController* window) : m_window(window)
    {
        // Set before prepareView(), so that a delegate call made while the view is being prepared
        // already reaches this object.
        m_helper.setDelegate(this);
        m_helper.view()->prepareView();
    }
    // The helper is a member and outlives this body, so the delegate is cleared first; otherwise
    // the helper would still point at a partly destroyed object during its own destruction.
    ~HostedRecordingHelper() override { m_helper.setDelegate(nullptr); }

    // MainWindowRecordingHelper
    QWidget* view() const override { return m_helper.view(); }
    std::optional<CaptureDevice> currentAudioDevice() const override { return m_helper.currentAudioDevice(); }
    std::optional<CaptureDevice> currentVideoDevice() const override { return m_helper.currentVideoDevice(); }
    void updateRecordingControls() override { m_helper.updateRecordingControls(); }
    void popoverDidHide() override { m_helper.popoverDidHide(); }

    // VeskRecordingHelperDelegate
    void hideRecordingController() override
    {
        // The helper can outlive the window it was made for; this call and the ones below then do
        // nothing.
        if (m_window)
            m_window->hideRecordingController();
    }
    void showRecordingController() override
    {
        if (m_window)
            m_window->showRecordingController();
    }
    void showWindow() override
    {
        if (m_window)
            m_window->showWindow();
    }
    void hideWindow() override
    {
        if (m_window)
            m_window->hideWindow();
    }
    void hideWindowIgnoringSheet() override
    {
        if (m_window)
            m_window->hideWindowIgnoringSheet();
    }
    void resizeHeightConstraint(bool screenRowHidden) override
    {
        if (m_window)
            m_window->resizeHeightConstraint(screenRowHidden);
    }
    void audioDeviceChangedWithDevice(const std::optional<CaptureDevice>& device) override
    {
        if (m_window)
            m_window->audioDeviceChangedWithDevice(device);
    }
    void videoDeviceChangedWithDevice(const std::optional<CaptureDevice>& device) override
    {
        if (m_window)
            m_window->videoDeviceChangedWithDevice(device);
    }
    bool isRecordingPanelEmbeddedElsewhere() const override
    {
        // With the window gone the answer is false, the same as for a window that embeds no panel.
        return m_window && m_window->isRecordingPanelEmbeddedElsewhere();
    }

private:
    // Not owned, and null once the window is destroyed, which is why each forwarding call tests
    // it.
    QPointer<VeskWindowController> m_window;
    VeskRecordingHelper m_helper;
};

// The floating recording controls over a screen, driven by the screen
// recorder, and the shared recording view.
class HostedRecordingControls final : public MainWindowRecordingControls
{
public:
    QObject* windowController() const override { return currentControls(); }
    void createControls(const QRect& screenFrame, int recordingType,
                        const std::optional<CaptureDevice>& camera,
                        const std::optional<CaptureDevice>& microphone, const QRect& panelFrame) override
    {
        // The application is the parent, so the controller does not depend on the adapter that
        // made it; closeControls() ends it earlier.
        auto* controller = new VeskRecordingScreenWindowController(screenFrame, true, qApp);
        currentControls() = controller;
        auto* panel = VeskRecordingControlPanel::createPanelWithRecordingSource(
            VeskRecordingControlPanel::SourceScreen, recordingType,
            RecordingPanelHost::recordScreenController());
        // A missing camera or microphone is skipped, so the panel keeps whatever it chose when it
        // was created.
        if (camera)
            panel->setCurrentCam(camera);
        if (microphone)
            panel->setCurrentMic(microphone);
        // Registered before the window is shown, so code that asks for the shared recording view
        // from then on finds this panel.
        RecordingViewManager::shared().setRecordingView(panel);
        controller->addRecordingPanelView(panel, panelFrame);
        controller->showWindow();
    }
    void closeControls() override
    {
        // The pointer is taken and the slot emptied before anything is closed. A nested call
        // during close() finds null and returns, and windowController() reports no controls
        // although the object lives a little longer.
        VeskRecordingScreenWindowController* controller = currentControls();
        currentControls() = nullptr;
        if (!controller)
            return;
        // The shared view is cleared only while it is still this controller's panel; a panel
        // registered by someone else in the meantime stays in place.
        if (RecordingViewManager::shared().getRecordingView() == controller->recordingPanelView())
            RecordingViewManager::shared().setRecordingView(nullptr);
        controller->close();
        // Deleted from the event loop rather than here, so a close that started in one of the
        // controller's own handlers can return first.
        controller->deleteLater();
    }
    void moveToFullScreenDefaultPosition() override
    {
        if (VeskRecordingScreenWindowController* controller = currentControls())
            controller->movePanelToFullScreenDefaultPosition();
    }
    QWidget* panelWindow() const override
    {
        return currentControls() ? currentControls()->panelWindow() : nullptr;
    }
    QWidget* sharedRecordingViewWindow() const override
    {
        VeskRecordingControlPanel* view = RecordingViewManager::shared().getRecordingView();
        // QWidget::window() returns the widget itself when it has no parent, so a panel not yet
        // placed in a window must be answered as null.
        return view && view->parentWidget() ? view->window() : nullptr;
    }
    bool hasSharedRecordingView() const override
    {
        return RecordingViewManager::shared().getRecordingView() != nullptr;
    }
    bool isRecordingInitiated() const override
    {
        return RecordingViewManager::shared().isRecordingInitiated();
    }
    void setSharedMicrophone(const std::optional<CaptureDevice>& device) override
    {
        // Unlike createControls(), this passes an empty device on to the panel too. Without a
        // shared view the change is dropped.
        if (VeskRecordingControlPanel* view = RecordingViewManager::shared().getRecordingView())
            view->setCurrentMic(device);
    }
    void setSharedCamera(const std::optional<CaptureDevice>& device) override
    {
        if (VeskRecordingControlPanel* view = RecordingViewManager::shared().getRecordingView())
            view->setCurrentCam(device);
    }
};

} // namespace

void KivraMainWindowPanelsWiring::install()
{
    KivraActionsToolbarWiring::install();
    MainWindowPanels& panels = MainWindowPanels::factories();
    KivraCollectionsTabWiring::install();
    // Each call makes a new helper bound to the window passed in, and the unique_ptr gives it to
    // the caller.
    panels.recordingHelper = [](VeskWindowController* window) -> std::unique_ptr<MainWindowRecordingHelper> {
        return std::make_unique<HostedRecordingHelper>(window);
    };
    panels.recordingControls = []() -> std::unique_ptr<MainWindowRecordingControls> {
        return std::make_unique<HostedRecordingControls>();
    };
    panels.notificationList = [] { return new UserNotificationsViewController(); };
    KivraActionsListWiring::install();
    // The first function opens the notification list in the main window, the second tells whether
    // it is there. Both look the window up when called, so the presenter can be set before a
    // window exists and follows a later one.
    UserNotificationsHost::setPanelPresenter({
        [] {
            if (VeskWindowController* window = VeskWindowController::current()) {
                window->showWindow();
                window->showNotificaitonsPanel();
            }
        },
        [] {
            VeskWindowController* window = VeskWindowController::current();
            return window && window->userNotificaionsViewController();
        },
    });
    KivraRequestFormWiring::install();
    KivraWebPanelWiring::install();
}

void KivraMainWindowPanelsWiring::uninstall()
{
    KivraActionsToolbarWiring::uninstall();
    // Empties the whole table at once, not just the factories set in install().
    MainWindowPanels::factories() = {};
    KivraCollectionsTabWiring::uninstall();
    UserNotificationsHost::setPanelPresenter({});
}

VeskRecordingScreenWindowController* KivraMainWindowPanelsWiring::recordingScreenWindowController()
{
    return currentControls();
}
