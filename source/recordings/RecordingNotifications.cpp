/*
 * Defines the getters for the notification names through one macro, so that each name is written
 * once as a shared constant.
 */
#include "recordings/RecordingNotifications.h"

// The local static is built on the first call, which C++ makes safe between threads, and later
// calls return a reference to the same string, so a caller may hold it without copying.
#define KIVRA_NOTIFICATION_NAME(getter, text)                                                                \
    const QString& RecordingNotifications::getter()                                                          \
    {                                                                                                        \
        static const QString name = QStringLiteral(text);                                                    \
        return name;                                                                                         \
    }

KIVRA_NOTIFICATION_NAME(audioDeviceChanged, "audioDeviceChanged")
KIVRA_NOTIFICATION_NAME(cameraDeviceChanged, "cameraDeviceChanged")
KIVRA_NOTIFICATION_NAME(systemAudioChanged, "systemAudioChanged")
KIVRA_NOTIFICATION_NAME(startRecordingFromPanel, "startRecordingFromPanel")
KIVRA_NOTIFICATION_NAME(cameraMirroredStateChanged, "cameraMirroredStateChanged")
KIVRA_NOTIFICATION_NAME(videoFailed, "videoFailedNotification")

#undef KIVRA_NOTIFICATION_NAME
