#include "VeskWindowController.h"

#include "Log.h"

// Panels hosted in the main window and the recording helper. Until they are
// filled in, each entry point only logs.

void VeskWindowController::showRecordingController()
{
    Log::info(QStringLiteral("[main window] showRecordingController"));
}

void VeskWindowController::hideRecordingController()
{
    Log::info(QStringLiteral("[main window] hideRecordingController"));
}

void VeskWindowController::showRecordingControlsPanel()
{
    Log::info(QStringLiteral("[main window] showRecordingControlsPanel"));
}

void VeskWindowController::hideRecordingScreenWindowController()
{
    Log::info(QStringLiteral("[main window] hideRecordingScreenWindowController"));
}

void VeskWindowController::moveRecordingControlsToFullScreenDefaultPosition()
{
    Log::info(QStringLiteral("[main window] moveRecordingControlsToFullScreenDefaultPosition"));
}

void VeskWindowController::screensChanged()
{
    Log::info(QStringLiteral("[main window] screensChanged"));
}

void VeskWindowController::showNotificaitonsPanel()
{
    Log::info(QStringLiteral("[main window] showNotificaitonsPanel"));
}

void VeskWindowController::hideNotificationsPanel()
{
    Log::info(QStringLiteral("[main window] hideNotificationsPanel"));
}

void VeskWindowController::hideFullPanelWebView()
{
    Log::info(QStringLiteral("[main window] hideFullPanelWebView"));
}

void VeskWindowController::showMoreActions()
{
    Log::info(QStringLiteral("[main window] showMoreActions"));
}

void VeskWindowController::hideMoreActions()
{
    Log::info(QStringLiteral("[main window] hideMoreActions"));
}

void VeskWindowController::showRequestVideoController()
{
    Log::info(QStringLiteral("[main window] showRequestVideoController"));
}

void VeskWindowController::hideRequestVideoController()
{
    Log::info(QStringLiteral("[main window] hideRequestVideoController"));
}

bool VeskWindowController::isRecordingHelperOpen() const
{
    return m_recordingHelper != nullptr;
}

bool VeskWindowController::isRecordingPanelEmbeddedElsewhere() const
{
    return false;
}

int VeskWindowController::calcRecordingNavigationView() const
{
    return calcRecordingNavigationView(false);
}

int VeskWindowController::calcRecordingNavigationView(bool) const
{
    return 268;
}

void VeskWindowController::resizeHeightConstraint(bool screenPickerHidden)
{
    setHeightNavigationView(calcRecordingNavigationView(screenPickerHidden));
}

void VeskWindowController::audioDeviceChangedWithDevice(const std::optional<CaptureDevice>&)
{
    Log::info(QStringLiteral("[main window] audioDeviceChangedWithDevice"));
}

void VeskWindowController::videoDeviceChangedWithDevice(const std::optional<CaptureDevice>&)
{
    Log::info(QStringLiteral("[main window] videoDeviceChangedWithDevice"));
}

void VeskWindowController::showAchievementsPanel(const Achievements*)
{
    Log::info(QStringLiteral("[main window] showAchievementsPanel"));
}
