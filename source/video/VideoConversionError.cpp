/*
 * Turns an error case into the forms that jobs and analytics take. Both build on domain(), so trim
 * carries a domain ending in ".trim" and the code 1002 in either form.
 */
#include "video/VideoConversionError.h"

QString VideoConversionError::caseName(Case value)
{
    switch (value) {
    case m3u8toMP4:
        return QStringLiteral("m3u8toMP4");
    case trim:
        return QStringLiteral("trim");
    case MP4toGif:
        return QStringLiteral("MP4toGif");
    case trimNoInput:
        return QStringLiteral("trimNoInput");
    case ffmpeg:
        return QStringLiteral("ffmpeg");
    }
    // Reached for a value outside the enum. Without a default branch, compilers can warn when a
    // new case is not handled.
    return QString();
}

QString VideoConversionError::domain(Case value)
{
    return QStringLiteral("Kivra.VideoConversionError.") + caseName(value);
}

JobError VideoConversionError::jobError(Case value)
{
    return JobError(domain(value), value);
}

AnalyticsReporter::ErrorReport VideoConversionError::report(Case value)
{
    return {domain(value), value, QString()};
}
