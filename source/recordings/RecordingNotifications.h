#pragma once

#include <QString>

// Names of the notifications about the user's recording devices, posted on the
// default NotificationCenter from the main thread. The device, where there is
// one, travels as the object (a CaptureDevice); none means "none" was chosen.
class RecordingNotifications
{
public:
    // A microphone was chosen, switched on again, or "none" (no object).
    static const QString& audioDeviceChanged();
    // A camera was chosen, switched on again, or "none" (no object).
    static const QString& cameraDeviceChanged();
    // The system-audio setting was written.
    static const QString& systemAudioChanged();
    // The recording panel's main button asks for a recording.
    static const QString& startRecordingFromPanel();
    // The mirrored-view setting was written.
    static const QString& cameraMirroredStateChanged();
    // A recording holds no video; note the name is "videoFailedNotification".
    static const QString& videoFailed();

    static inline const QString CameraPermissionGranted = QStringLiteral("cameraPermissionGranted");
    static inline const QString AudioPermissionGranted = QStringLiteral("audioPermissionGranted");
};
