#include "VeskVideoConversionJob.h"

#include "UserDefaults.h"

VeskVideoConversionJob::VeskVideoConversionJob() : m_ffmpegPath(configuredFFmpegPath()) {}

QString VeskVideoConversionJob::configuredFFmpegPath()
{
    const QString path = UserDefaults::standard().stringForKey(QString::fromLatin1(ffmpegPathKey));
    return path.isEmpty() ? QString::fromLatin1(defaultFFmpegPath) : path;
}

RetryAnswer VeskVideoConversionJob::onRetry(const JobError& error)
{
    Q_UNUSED(error);
    return RetryAnswer::after(std::chrono::milliseconds(0));
}
