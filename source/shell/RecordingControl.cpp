/*
 * Supplies the fallback answers for the shell's recording commands: the state queries say that
 * nothing runs, some requests only write a log line, and the other setters drop their value. Two
 * calls do reach working code, the one for the camera window and the one for the default camera.
 * Callers go through shared(), which picks the object given to install() or else a built-in
 * default, so an implementation need override only the methods it supports.
 */
#include "shell/RecordingControl.h"

#include "platform/Log.h"
#include "recordings/control/CameraDevices.h"
#include "shell/CameraRecordingWindow.h"
#include "shell/RecordingSetupWiring.h"

#include <QDir>

namespace {
// Holds null until install() is given an object; that null is how shared() knows to use the
// defaults.
std::shared_ptr<RecordingControl>& installed()
{
    static std::shared_ptr<RecordingControl> control;
    return control;
}

void logRequest(const QString& what)
{
    Log::info(QStringLiteral("[recording] %1: no recorder in this build").arg(what));
}
} // namespace

bool RecordingControl::isRecording() const
{
    return false;
}

int RecordingControl::recordingType() const
{
    // Callers get a valid enum value even though nothing is recording; isRecording() is what tells
    // them so.
    return Video;
}

bool RecordingControl::isProcessing() const
{
    return false;
}

void RecordingControl::cancelRecording()
{
    logRequest(QStringLiteral("cancel"));
}

void RecordingControl::setMeetingType(const QString& type)
{
    Log::info(QStringLiteral("[recording] meeting type: %1").arg(type));
}

void RecordingControl::setRecordingSource(const QString& source)
{
    Log::info(QStringLiteral("[recording] recording source: %1").arg(source));
}

void RecordingControl::handleRecordKeysPressed(const QString& sender)
{
    logRequest(QStringLiteral("record keys (%1)").arg(sender));
}

void RecordingControl::handleImmediateFullScreenSelection(QScreen*, bool skipIntro)
{
    // The screen is ignored, since nothing is captured; only the choice about the intro reaches
    // the log.
    logRequest(skipIntro ? QStringLiteral("full screen without intro") : QStringLiteral("full screen"));
}

void RecordingControl::handleImmediateRegionSelection()
{
    logRequest(QStringLiteral("last region"));
}

void RecordingControl::setUsesCameraBubble(bool) {}

bool RecordingControl::usesCameraBubble() const
{
    return false;
}

void RecordingControl::setAudioInput(const QString&) {}

void RecordingControl::changeAudioInputWithDevice(const QString&) {}

bool RecordingControl::audioDetected() const
{
    return false;
}

void RecordingControl::setIsRecordingInitiated(bool) {}

bool RecordingControl::noAudioDetectedAlertShown() const
{
    return false;
}

bool RecordingControl::usesFloatingControlPanel() const
{
    return false;
}

bool RecordingControl::cameraBubbleIsFromRestart() const
{
    return false;
}

void RecordingControl::startCameraBubblePreview()
{
    logRequest(QStringLiteral("camera bubble preview"));
}

std::shared_ptr<CameraRecordingWindow> RecordingControl::makeCameraRecordingWindow(bool startImmediately)
{
    return RecordingSetupWiring::makeCameraRecordingWindow(startImmediately);
}

QString RecordingControl::defaultCameraDevice() const
{
    const std::optional<CaptureDevice> camera = CameraDevices::defaultCamera();
    return camera ? camera->uniqueId : QString();
}

QString RecordingControl::defaultAudioDevice() const
{
    return QString();
}

RecordingControl& RecordingControl::shared()
{
    static RecordingControl defaults;
    // Chosen anew at each call. The caller gets a plain reference with no share in the ownership,
    // so it must not be kept across install(), which may destroy the object behind it.
    return installed() ? *installed() : defaults;
}

void RecordingControl::install(std::shared_ptr<RecordingControl> control)
{
    installed() = std::move(control);
}
