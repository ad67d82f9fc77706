#pragma once

#include "foundation/PlatformError.h"

// Errors of the recording engine that the rest of the application tells apart.
// The engine reports SystemStoppedCapture when the system took the capture
// away from under it: the X display or the sound server went away while it
// was recording. The recording-error alert then adds advice about closing
// applications and freeing storage.
struct RecordingEngineError
{
    static inline const QString Domain = QStringLiteral("Kivra.RecordingEngine");
    enum Code : qint64
    {
        SystemStoppedCapture = -3821,
        // The desktop ended the screen cast (its own stop button, the output
        // gone): the recording ends as the user's stop would.
        UserStoppedSharing = -3817,
        // The user refused the desktop's screen cast question.
        ScreenCastRefused = -3801,
    };

    static PlatformError systemStoppedCapture(const QString& description)
    {
        return PlatformError{Domain, SystemStoppedCapture, {}, description};
    }
    static bool isSystemStoppedCapture(const PlatformError& error)
    {
        return error.domain == Domain && error.code == SystemStoppedCapture;
    }
};
