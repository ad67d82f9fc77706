/*
 * Works out the MP4 path, runs ffmpeg on a background thread and passes on whichever file is
 * usable. The result starts as the movie and is replaced only after a successful run, so each
 * failure path falls back to it without further code.
 */
#include "video/VeskConvertMovToMP4Manager.h"

#include "foundation/PipeText.h"
#include "foundation/URLs.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "video/FFmpegProcess.h"
#include "video/FailedOutput.h"
#include "video/VeskVideoConversionJob.h"

QUrl VeskConvertMovToMP4Manager::outputURL(const QUrl& movie)
{
    return QUrl::fromLocalFile(URLs::replaceExtensionWithMP4(movie.toLocalFile()));
}

QStringList VeskConvertMovToMP4Manager::arguments(const QString& moviePath, const QString& outputPath)
{
    return {QStringLiteral("-i"),
            moviePath,
            QStringLiteral("-c:v"),
            QStringLiteral("libx265"),
            QStringLiteral("-tag:v"),
            QStringLiteral("hvc1"),
            QStringLiteral("-c:a"),
            QStringLiteral("aac"),
            QStringLiteral("-movflags"),
            QStringLiteral("+faststart"),
            outputPath};
}

void VeskConvertMovToMP4Manager::processVideo(const QUrl& movie, Completion completion)
{
    Log::info(QStringLiteral("[export] start"));
    // Read before the work moves to the background, so the task uses the path configured at the
    // time of the call.
    const QString ffmpeg = VeskVideoConversionJob::configuredFFmpegPath();
    Dispatch::background([movie, ffmpeg, completion = std::move(completion)] {
        const QUrl output = outputURL(movie);
        const QString outputPath = output.toLocalFile();
        QUrl result = movie;
        // A movie already named "a.mp4" would be both input and output, so ffmpeg is not started
        // for it.
        if (outputPath.isEmpty() || outputPath == movie.toLocalFile()) {
            Log::error(QStringLiteral("Export session failed"));
        } else {
            const FailedOutput before(outputPath);
            const FFmpegProcess::Outcome outcome =
                FFmpegProcess::run(ffmpeg, arguments(movie.toLocalFile(), outputPath), {});
            if (outcome.succeeded()) {
                Log::error(QStringLiteral("Export session successful ") + output.toString());
                result = output;
            } else {
                Log::error(QStringLiteral("Export session failed"));
                const QString text = PipeText::errorString(outcome.standardError);
                if (!text.isEmpty())
                    Log::info(QStringLiteral("[export] ") + text);
                // Removes a partial MP4, but keeps an older file there that ffmpeg refused to
                // overwrite.
                before.discard();
            }
        }
        if (completion)
            completion(result);
    });
}
