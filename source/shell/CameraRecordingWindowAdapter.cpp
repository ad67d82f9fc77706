/*
 * Forwards the calls of the shell's camera window interface to one controller of the recording
 * subsystem, which is created with the adapter and destroyed with it. Nothing is cached or checked
 * on the way, so state, window and settings are those the controller gives at the moment of the
 * call.
 */
#include "shell/CameraRecordingWindowAdapter.h"

#include "recordings/control/VeskCameraRecordingWindowController.h"

CameraRecordingWindowAdapter::CameraRecordingWindowAdapter(bool startImmediately)
    : m_controller(std::make_unique<VeskCameraRecordingWindowController>(startImmediately))
{
}

// Defaulted here, where the controller's header is included: std::unique_ptr needs the complete
// type to delete it, and the adapter's header only declares the class.
CameraRecordingWindowAdapter::~CameraRecordingWindowAdapter() = default;

int CameraRecordingWindowAdapter::state() const
{
    // Passed on without translation, so the controller's numbers have to agree with the
    // interface's State, for example 2 for Recording.
    return m_controller->state();
}

bool CameraRecordingWindowAdapter::isStartPending() const
{
    return m_controller->isStartPending();
}

QWidget* CameraRecordingWindowAdapter::window() const
{
    return m_controller->window();
}

void CameraRecordingWindowAdapter::mainButtonClicked()
{
    m_controller->recordingPanelViewMainButtonClicked();
}

void CameraRecordingWindowAdapter::finishButtonClicked()
{
    m_controller->recordingPanelViewFinishButtonClicked();
}

void CameraRecordingWindowAdapter::cancelRecording()
{
    // One call does both halves of the interface's promise, ending the recording and closing the
    // window.
    m_controller->cancelAndClose();
}

void CameraRecordingWindowAdapter::configureRecorderWithDevice(const QString& camera)
{
    m_controller->configureRecorderWithDevice(camera);
}

QVariantMap CameraRecordingWindowAdapter::recordingTypeProperties() const
{
    return m_controller->recordingTypeProperties();
}

void CameraRecordingWindowAdapter::dismissPreviewKeepingControlsPanel()
{
    m_controller->dismissPreviewKeepingControlsPanel();
}

void CameraRecordingWindowAdapter::changeCameraToDevice(const QString& camera)
{
    m_controller->changeCameraToDevice(camera);
}

void CameraRecordingWindowAdapter::changeAudioToDevice(const QString& microphone)
{
    m_controller->changeAudioToDevice(microphone);
}
