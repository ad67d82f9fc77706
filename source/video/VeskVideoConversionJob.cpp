/*
 * Gives ffmpeg jobs their shared steps: finding the executable, running it and reporting failure.
 * runConversion() builds on runFFmpeg() and answers with a bool, leaving it to the job to end its
 * run, while reportError() both tracks the error and ends the run. A job that needs its own
 * handling can call runFFmpeg() directly.
 */
#include "video/VeskVideoConversionJob.h"

#include <QFileInfo>

#include "foundation/AnalyticsReporter.h"
#include "foundation/PipeText.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "video/FailedOutput.h"

VeskVideoConversionJob::VeskVideoConversionJob() : m_ffmpegPath(configuredFFmpegPath()) {}

QString VeskVideoConversionJob::configuredFFmpegPath()
{
    const QString path = UserDefaults::standard().stringForKey(QString::fromLatin1(ffmpegPathKey));
    // An empty setting counts as unset.
    return path.isEmpty() ? QString::fromLatin1(defaultFFmpegPath) : path;
}

RetryAnswer VeskVideoConversionJob::onRetry(const JobError& error)
{
    Q_UNUSED(error);
    return RetryAnswer::after(std::chrono::milliseconds(0));
}

void VeskVideoConversionJob::reportError(VideoConversionError::Case errorCase, const JobCallback& callback)
{
    // exchange() sets the flag and reads its old value in one step, so two threads cannot both
    // send the report. The job callback still fails on every call.
    if (!m_errorTracked.exchange(true))
        AnalyticsReporter::shared().trackError(VideoConversionError::report(errorCase), errorProperties());
    callback.fail(VideoConversionError::jobError(errorCase));
}

FFmpegProcess::Outcome VeskVideoConversionJob::runFFmpeg(const QStringList& arguments,
                                                         FFmpegProcess::Options options) const
{
    // A caller's own stop condition is kept. The default one captures this, which is fine because
    // the run ends before this method returns.
    if (!options.abandoned)
        options.abandoned = [this] { return isCancelled(); };
    return FFmpegProcess::run(m_ffmpegPath, arguments, options);
}

bool VeskVideoConversionJob::runConversion(const QString& tag, const QStringList& arguments,
                                           const QString& outputPath) const
{
    FFmpegProcess::Options options;
    options.launched = [tag](bool running) {
        Log::info(tag + QStringLiteral("isRunning = ") +
                  (running ? QStringLiteral("1") : QStringLiteral("0")));
    };
    const FailedOutput before(outputPath);
    const FFmpegProcess::Outcome outcome = runFFmpeg(arguments, options);
    // This report bypasses m_errorTracked, so a later reportError() from the job can still send
    // its own.
    if (!outcome.started) {
        AnalyticsReporter::shared().trackError(VideoConversionError::report(VideoConversionError::ffmpeg),
                                               {});
        return false;
    }
    // The size check is skipped without an output path. QFileInfo gives size 0 for a file that
    // does not exist, so a missing output counts as a failure as well.
    bool succeeded = outcome.succeeded();
    // ffmpeg can end with 0 and write nothing (a GIF of a screen where nothing
    // moved): an empty file is no result.
    if (succeeded && !outputPath.isEmpty() && QFileInfo(outputPath).size() <= 0) {
        Log::info(tag + QStringLiteral("conversion wrote no output: ") + outputPath);
        succeeded = false;
    }
    Log::info(tag + QStringLiteral("conversion ") +
              (succeeded ? QStringLiteral("successful") : QStringLiteral("failed")));
    if (!succeeded) {
        const QString text = PipeText::errorString(outcome.standardError);
        if (!text.isEmpty())
            Log::info(tag + QStringLiteral("conversion output: ") + text);
        // What the failed run began is no result.
        before.discard();
    }
    return succeeded;
}
