/*
 * Fills the hook table of the recording panels with calls into the main window, the recording
 * commands and the system information, and installs the object that carries requests the other
 * way, from the shell to the panel. Nearly all hooks look up their target when called, so
 * install() itself touches none of those objects. The hook table is shared with
 * KivraRecordingWiring, which sets recordScreenController in it; both functions here leave that
 * entry as it was.
 */
#include "shell/KivraRecordingPanelWiring.h"

#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskRecordingScreenWindowController.h"
#include "recordings/panels/RecordingPanelHost.h"
#include "recordings/panels/VeskRecordingControlPanel.h"
#include "service/VSKPlan.h"
#include "service/WorkspaceLinks.h"
#include "shell/KivraMainWindowPanelsWiring.h"
#include "shell/KivraRecordingCommands.h"
#include "shell/KivraSystemInfo.h"
#include "shell/MainWindowControl.h"
#include "shell/RecordingPanels.h"

namespace {

// The panel requests of the shell reach the panel in use.
class PanelRequests : public RecordingPanels
{
public:
    void configureForFullScreenRecording() override
    {
        // The panel is looked up for each request because it may not exist; without one the
        // request is dropped silently.
        if (VeskRecordingControlPanel* panel = RecordingViewManager::shared().getRecordingView())
            panel->configureForFullScreenRecording();
    }
    void cancelAnnotationMode() override
    {
        // Does nothing when no panel is open, so a menu may send this at any time.
        if (VeskRecordingControlPanel* panel = RecordingViewManager::shared().getRecordingView())
            panel->cancelAnnotationMode();
    }
};

} // namespace

void KivraRecordingPanelWiring::install()
{
    RecordingPanelHost::Hooks& hooks = RecordingPanelHost::hooks();
    hooks.recordingScreenWindowController = [] {
        return KivraMainWindowPanelsWiring::recordingScreenWindowController();
    };
    hooks.hideRecordingController = [] { MainWindowControl::shared().hideRecordingController(); };
    hooks.hideWindow = [] { MainWindowControl::shared().hideWindow(); };
    hooks.hideWindowIgnoringSheet = [] { MainWindowControl::shared().hideWindow(); };
    hooks.upgradeAccount = [] { WorkspaceLinks::openAddress(VSKPlan::plansURL()); };
    hooks.toggleNotesWindow = [] { KivraRecordingCommands::shared().toggleNotesWindow(); };
    hooks.isNotesWindowVisible = [] { return KivraRecordingCommands::shared().isNotesWindowVisible(); };
    hooks.startInstantRecording = [] { KivraRecordingCommands::shared().startInstantRecording(); };
    hooks.isLowDiskSpace = [] { return KivraSystemInfo::isLowDiskSpace(); };
    RecordingPanels::install(std::make_shared<PanelRequests>());
}

void KivraRecordingPanelWiring::uninstall()
{
    // The recorder's delegate hook belongs to KivraRecordingWiring. It must be copied before the
    // reset below, which empties the whole table, and is then put back.
    const auto delegate = RecordingPanelHost::hooks().recordScreenController;
    RecordingPanelHost::hooks() = {};
    RecordingPanelHost::hooks().recordScreenController = delegate;
    RecordingPanels::install(nullptr);
}
