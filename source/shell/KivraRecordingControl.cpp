/*
 * Answers the shell's recording questions and commands by forwarding each call to one of three
 * shared objects. The recorder takes the recording itself, its type, source and audio input; the
 * view manager knows about the control panel and the no-audio alert; the floating window
 * controller opens the camera bubble preview. Nothing about the recording is cached here, so each
 * answer is the state at the moment of the call. Only the making of the camera-only window can be
 * replaced, through cameraWindowFactory().
 */
#include "shell/KivraRecordingControl.h"

#include "platform/desktop/AudioDevices.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskRecordScreenController.h"

namespace {
// Fetched again on each call, so no reference to the recorder is held between calls.
VeskRecordScreenController& recorder()
{
    return VeskRecordScreenController::sharedController();
}
} // namespace

bool KivraRecordingControl::isRecording() const
{
    return recorder().isRecording();
}

int KivraRecordingControl::recordingType() const
{
    return recorder().recordingType();
}

bool KivraRecordingControl::isProcessing() const
{
    return recorder().isProcessing();
}

void KivraRecordingControl::cancelRecording()
{
    recorder().cancelRecording();
}

void KivraRecordingControl::setMeetingType(const QString& type)
{
    recorder().setMeetingType(type);
}

void KivraRecordingControl::setRecordingSource(const QString& source)
{
    recorder().setRecordingSource(source);
}

void KivraRecordingControl::handleRecordKeysPressed(const QString& sender)
{
    recorder().handleRecordKeysPressed(sender);
}

void KivraRecordingControl::handleImmediateFullScreenSelection(QScreen* screen, bool skipIntro)
{
    recorder().handleImmediateFullScreenSelection(screen, skipIntro);
}

void KivraRecordingControl::handleImmediateRegionSelection()
{
    recorder().handleImmediateRegionSelection();
}

void KivraRecordingControl::setAudioInput(const QString& microphone)
{
    recorder().setAudioInput(microphone);
}

void KivraRecordingControl::changeAudioInputWithDevice(const QString& microphone)
{
    recorder().changeAudioInputWithDevice(microphone);
}

bool KivraRecordingControl::audioDetected() const
{
    return recorder().audioDetected();
}

void KivraRecordingControl::setIsRecordingInitiated(bool initiated)
{
    RecordingViewManager::shared().setIsRecordingInitiated(initiated);
}

bool KivraRecordingControl::noAudioDetectedAlertShown() const
{
    return RecordingViewManager::shared().noAudioDetectedAlertShown();
}

bool KivraRecordingControl::usesFloatingControlPanel() const
{
    // The answer comes from whether a panel exists at this moment, so it can change between two
    // calls.
    return RecordingViewManager::shared().getRecordingView() != nullptr;
}

bool KivraRecordingControl::cameraBubbleIsFromRestart() const
{
    return recorder().isFromRestart();
}

void KivraRecordingControl::startCameraBubblePreview()
{
    VeskCameraRecordingFloatingWindowController::shared().startPreview();
}

std::shared_ptr<CameraRecordingWindow> KivraRecordingControl::makeCameraRecordingWindow(bool startImmediately)
{
    // An installed factory takes precedence over the base class.
    if (cameraWindowFactory())
        return cameraWindowFactory()(startImmediately);
    // The qualified name is needed: an unqualified call would dispatch back to this override and
    // recurse without end.
    return RecordingControl::makeCameraRecordingWindow(startImmediately);
}

QString KivraRecordingControl::defaultAudioDevice() const
{
    // The caller can be held up here for as long as 1500 ms; no microphone found gives an empty
    // string, not an error.
    const std::optional<CaptureDevice> microphone = AudioDevices::defaultMicrophone(DefaultAudioQueryMs);
    return microphone ? microphone->uniqueId : QString();
}

std::function<std::shared_ptr<CameraRecordingWindow>(bool)>& KivraRecordingControl::cameraWindowFactory()
{
    // Starts empty, which selects the base class's window. The reference handed out lets the
    // camera side assign its own function in place.
    static std::function<std::shared_ptr<CameraRecordingWindow>(bool)> factory;
    return factory;
}
