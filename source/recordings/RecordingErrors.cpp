/*
 * Checks raw error numbers against the two recording error enumerations and turns their cases into
 * a PlatformError. Each error carries its case name in the domain and its raw value as the code,
 * so domain() builds on caseName() and error() on domain(). The range checks and the switches
 * repeat what the enumerations hold, so a new case has to be added to both.
 */
#include "recordings/RecordingErrors.h"

std::optional<AudioRecordingError> RecordingErrors::audioError(qint64 rawValue)
{
    // The bounds are the first and last raw values: 2 gives notDetected, 3 gives nullopt. Without
    // them the cast would make a value that no case names.
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return static_cast<AudioRecordingError>(rawValue);
}

std::optional<VideoRecordingError> RecordingErrors::videoError(qint64 rawValue)
{
    if (rawValue < 0 || rawValue > 5)
        return std::nullopt;
    return static_cast<VideoRecordingError>(rawValue);
}

QString RecordingErrors::caseName(AudioRecordingError error)
{
    switch (error) {
    case AudioRecordingError::noSA:
        return QStringLiteral("noSA");
    case AudioRecordingError::noMic:
        return QStringLiteral("noMic");
    case AudioRecordingError::notDetected:
        return QStringLiteral("notDetected");
    }
    // Reached only by a value outside the enumeration; domain() would then end at the dot.
    return {};
}

QString RecordingErrors::caseName(VideoRecordingError error)
{
    switch (error) {
    case VideoRecordingError::start:
        return QStringLiteral("start");
    case VideoRecordingError::stop:
        return QStringLiteral("stop");
    case VideoRecordingError::noVideo:
        return QStringLiteral("noVideo");
    case VideoRecordingError::stopUnknownError:
        return QStringLiteral("stopUnknownError");
    case VideoRecordingError::frameError:
        return QStringLiteral("frameError");
    case VideoRecordingError::emptyFilePath:
        return QStringLiteral("emptyFilePath");
    }
    return {};
}

QString RecordingErrors::domain(AudioRecordingError error)
{
    return QStringLiteral("Kivra.AudioRecordingError.") + caseName(error);
}

QString RecordingErrors::domain(VideoRecordingError error)
{
    return QStringLiteral("Kivra.VideoRecordingError.") + caseName(error);
}

PlatformError RecordingErrors::error(AudioRecordingError error)
{
    return PlatformError{domain(error), static_cast<qint64>(error), {}, {}};
}

PlatformError RecordingErrors::error(VideoRecordingError error, const QString& message)
{
    return PlatformError{domain(error), static_cast<qint64>(error), {}, message};
}
