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

void VeskVideoConversionJob::reportError(VideoConversionError::Case errorCase, const JobCallback& callback)
{
    if (!m_errorTracked.exchange(true))
        AnalyticsReporter::shared().trackError(VideoConversionError::report(errorCase), errorProperties());
    callback.fail(VideoConversionError::jobError(errorCase));
}

FFmpegProcess::Outcome VeskVideoConversionJob::runFFmpeg(const QStringList& arguments,
                                                         FFmpegProcess::Options options) const
{
    if (!options.abandoned)
        options.abandoned = [this] { return isCancelled(); };
    return FFmpegProcess::run(m_ffmpegPath, arguments, options);
}
