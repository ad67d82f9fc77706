/*
 * Stacks a capture's numbered frames into one picture by running ffmpeg, and shrinks the job when
 * ffmpeg runs out of resources. onRun() calls stitchImages(), which repeats attempt() until it
 * succeeds or fails for good; each attempt lists the folder again and builds its arguments from
 * the payload's imageIndex. A retry lowers that index in the shared payload, so the notification
 * posted by onRemove() carries the index actually reached, which can be below the one asked for.
 */
#include "capture/ImageStitchJob.h"

#include "capture/ScrollCaptureManager.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/PipeText.h"
#include "foundation/SortedContents.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "video/VeskFFmpegArgs.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {
ScrollCaptureKivraFeature& feature()
{
    return ScrollCaptureKivraFeature::shared();
}
} // namespace

std::unique_ptr<ImageStitchJob> ImageStitchJob::create(const QVariantMap& params)
{
    // The format also decides which files attempt() lists as frames, so it has to match the one
    // the frames were written in.
    const auto format = VeskPreferences::uploadFullResolutionImages() ? ScrollingScreenshotOutputFormat::png
                                                                      : ScrollingScreenshotOutputFormat::jpg;
    const auto payload = ImageStitchPayload::fromParams(params);
    if (!payload) {
        feature().log(QStringLiteral("Failed to parse ImageStitchPayload params"));
        return nullptr;
    }
    return std::make_unique<ImageStitchJob>(*payload, format);
}

ImageStitchJob::ImageStitchJob(ImageStitchPayload payload, ScrollingScreenshotOutputFormat format)
    : m_payload(std::make_shared<ImageStitchPayload>(std::move(payload))), m_format(format)
{
}

QStringList ImageStitchJob::arguments(const QList<QUrl>& frames, qint64 imageIndex, const QUrl& stitchURL,
                                      int* count)
{
    VeskFFmpegArgs args;
    args.setLogLevel(QStringLiteral("error"));
    int taken = 0;
    for (const QUrl& frame : frames) {
        // Stopping at the first file without a number or past the index relies on the list being
        // in ascending order. With frames 0 to 3 and imageIndex 2, three inputs are taken and the
        // filter reads vstack=inputs=3.
        const auto number = SortedContents::frameNumber(QFileInfo(frame.toLocalFile()).completeBaseName());
        if (!number || *number > imageIndex)
            break;
        args.append({QStringLiteral("-i"), frame.toLocalFile()});
        ++taken;
    }
    // The filter's input count must equal the number of -i arguments, and the order of those
    // arguments is the order from top to bottom.
    args.append({QStringLiteral("-filter_complex"), QStringLiteral("vstack=inputs=%1").arg(taken),
                 stitchURL.toLocalFile()});
    if (count)
        *count = taken;
    return args.arr();
}

bool ImageStitchJob::isTooManyInputs(const QString& errorText)
{
    return errorText.contains(QLatin1String("Error while opening decoder for input stream")) ||
           errorText.contains(QLatin1String("pthread_create failed: Resource temporarily unavailable.")) ||
           errorText.contains(QLatin1String("Too many open files"));
}

std::optional<qint64> ImageStitchJob::failedInput(const QString& errorText)
{
    // Takes the number after the last # before the first colon: "Error while opening decoder for
    // input stream #252:0" gives "Error while opening decoder for input stream #252", then 252.
    const QStringList pieces = errorText.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QStringList parts = pieces.constFirst().split(QLatin1Char('#'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 number = parts.constLast().toLongLong(&ok);
    if (ok)
        return number;
    // "Too many open files": the frame that could not be opened names the input.
    static const QRegularExpression frameFile(QStringLiteral("/(\\d+)\\.(?:png|jpg)\\b"));
    // Reached when that piece is no number: "/a/252.png: Too many open files" gives 252 from the
    // file name. The message is checked too, so a path in some other error is not taken for the
    // failed input.
    const auto match = frameFile.match(errorText);
    if (match.hasMatch() && errorText.contains(QLatin1String("Too many open files")))
        return match.captured(1).toLongLong();
    return std::nullopt;
}

ImageStitchJob::Attempt ImageStitchJob::attempt()
{
    if (m_payload->imageIndex < 0) {
        feature().log(QStringLiteral("stitching failed: no frame up to index %1").arg(m_payload->imageIndex),
                      2);
        return Attempt::Failed;
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_payload->stitchURL.toLocalFile()).absolutePath());
    const QList<QUrl> frames = SortedContents::sortedContentsOfDirectory(folder, m_format);
    int count = 0;
    const QStringList args = arguments(frames, m_payload->imageIndex, m_payload->stitchURL, &count);
    if (count == 0) {
        feature().log(QStringLiteral("stitching failed: no frames"), 2);
        return Attempt::Failed;
    }
    if (count == 1) {
        // vstack wants two inputs at least: the one frame is the result.
        QFile::remove(m_payload->stitchURL.toLocalFile());
        // The argument after the only -i is the path of the frame.
        const QString only = args.at(args.indexOf(QStringLiteral("-i")) + 1);
        const bool copied = QFile::copy(only, m_payload->stitchURL.toLocalFile());
        feature().log(copied ? QStringLiteral("stitching successful") : QStringLiteral("stitching failed"));
        return copied ? Attempt::Succeeded : Attempt::Failed;
    }

    QProcess ffmpeg;
    // Keeps the error text apart from standard output, since the choice to retry is made by
    // searching that text.
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    ffmpeg.start(ffmpegPath(), args);
    if (!ffmpeg.waitForStarted(10000)) {
        feature().log(
            QStringLiteral("stitching failed: ffmpeg could not start: %1").arg(ffmpeg.errorString()), 2);
        return Attempt::Failed;
    }
    if (!ffmpeg.waitForFinished(FFmpegTimeLimitMs)) {
        ffmpeg.kill();
        // kill() only asks for the end; this wait lets the process finish before the QProcess is
        // destroyed.
        ffmpeg.waitForFinished(3000);
        feature().log(QStringLiteral("stitching failed: ffmpeg ran past its time limit"), 2);
        return Attempt::Failed;
    }
    // The exit code means something only after a normal exit, so a crash counts as -1 and cannot
    // pass for success.
    const int status = ffmpeg.exitStatus() == QProcess::NormalExit ? ffmpeg.exitCode() : -1;
    feature().log(status == 0 ? QStringLiteral("stitching successful") : QStringLiteral("stitching failed"));
    if (status == 0)
        return Attempt::Succeeded;

    // A second list for the log, without the first two arguments; what ffmpeg was given stays in
    // args.
    VeskFFmpegArgs described;
    described.append(args.mid(2));
    feature().log(QStringLiteral("ffmpeg args: ") + described.description());
    const QString errorText = PipeText::errorString(ffmpeg);
    if (errorText.isEmpty())
        return Attempt::Failed;
    Log::info(QStringLiteral("[stitching] error: ") + errorText);
    // Only a shortage of resources is worth another attempt with fewer frames; other errors end
    // the stitch here.
    if (!isTooManyInputs(errorText))
        return Attempt::Failed;

    // The flag is set before reporting, so later attempts do not report the same trouble again.
    if (!errorTracked()) {
        setErrorTracked(true);
        AnalyticsReporter::shared().trackError(
            {QStringLiteral("Kivra.ScrollingCapture.tooManyImages"), 2, QString()},
            {{QStringLiteral("imageIndex"), QString::number(m_payload->imageIndex)}});
    }
    // Without a number in the text, the highest index asked for stands in for the input that
    // failed.
    const qint64 failed = failedInput(errorText).value_or(m_payload->imageIndex);
    feature().log(QStringLiteral("failedIndex: %1").arg(failed));
    // The new index lies a tenth below the failure: 252 failing out of 300 gives 252 - 25 = 227.
    // Below 10 the tenth is 0 in integer division, so the second bound does the lowering: 9
    // failing at index 9 gives 8.
    const qint64 base = std::min(failed, m_payload->imageIndex);
    // Every retry takes at least one frame fewer, so attempts come to an end.
    const qint64 newIndex = std::min(base - base / 10, m_payload->imageIndex - 1);
    // Index 0 would leave no second frame to stack, so the job gives up instead.
    if (newIndex < 1)
        return Attempt::Failed;
    m_payload->imageIndex = newIndex;
    feature().log(QStringLiteral("new index: %1").arg(newIndex));
    return Attempt::Retry;
}

bool ImageStitchJob::stitchImages()
{
    for (;;) {
        switch (attempt()) {
        case Attempt::Succeeded:
            return true;
        case Attempt::Failed:
            return false;
        case Attempt::Retry:
            break;
        }
    }
}

// Keeps its worker busy through all attempts, as the waits for ffmpeg block; the time limit holds
// for each run, not for the sum.
void ImageStitchJob::onRun(JobCallback callback)
{
    if (stitchImages())
        callback.succeed();
    else
        callback.fail(JobError(QStringLiteral("com.halvex.OrvaneMacOSX"), -1,
                               QStringLiteral("Error stitching images")));
}

void ImageStitchJob::onRemove(const JobResult& result)
{
    if (!result.isSuccess()) {
        feature().log(
            result.error().message().isEmpty() ? result.error().description() : result.error().message(), 2);
        // A failed stitch ends the whole capture, and the return keeps the stitched notification
        // from being posted.
        ScrollCaptureManager::shared().cancelCapture(int(ScrollingScreenshotErrorCode::stitchingFailed));
        return;
    }
    feature().log(QStringLiteral("Stitching completed for index: %1").arg(m_payload->imageIndex));
    NotificationCenter::defaultCenter().post(QStringLiteral("scrollingScreenshotImageStitched"),
                                             QVariant::fromValue(m_payload));
}
