#pragma once

#include "foundation/PlatformError.h"

#include <QString>

#include <optional>

// The recording engine's errors about sound.
enum class AudioRecordingError : qint64
{
    noSA = 0,
    noMic = 1,
    notDetected = 2
};
// The recording engine's errors about the picture and the file.
enum class VideoRecordingError : qint64
{
    start = 0,
    stop = 1,
    noVideo = 2,
    stopUnknownError = 3,
    frameError = 4,
    emptyFilePath = 5,
};

// Raw values and error domains ("Kivra.<enumeration>.<case>") of both enumerations.
class RecordingErrors
{
public:
    static std::optional<AudioRecordingError> audioError(qint64 rawValue);
    static std::optional<VideoRecordingError> videoError(qint64 rawValue);
    static QString caseName(AudioRecordingError error);
    static QString caseName(VideoRecordingError error);
    static QString domain(AudioRecordingError error);
    static QString domain(VideoRecordingError error);
    // The error with the case's domain and its raw value as code.
    static PlatformError error(AudioRecordingError error);
    static PlatformError error(VideoRecordingError error, const QString& message = {});
};
