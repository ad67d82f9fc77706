/*
 * Has ffmpeg write one frame to a temporary JPEG, loads it and passes it on under the drop's uuid.
 * onRun() starts ffmpeg only when there is a drop, and it reports to both the job callback and the
 * completion. After a success the completion hears first, after a failure the job callback does.
 * The temporary path is the same for each job, so the steps from writing to removing it count on
 * one job at a time.
 */
#include "video/VeskTempThumbnailGeneratorJob.h"

#include "foundation/VeskPath.h"
#include "platform/JobParameter.h"
#include "video/VeskFFmpegArgs.h"
#include "video/VideoJobEnvironment.h"

#include <QFile>
#include <QImage>

std::unique_ptr<VeskTempThumbnailGeneratorJob>
VeskTempThumbnailGeneratorJob::create(const QVariantMap& params)
{
    const auto input = JobParameter::read<QUrl>(params, QStringLiteral("inputVideo"));
    if (!input)
        return nullptr;
    // A missing drop is let through as null instead of refusing the job, so that onRun() can
    // report it with NoDropCode and still call the completion.
    VSKDropRef drop = JobParameter::read<VSKDropRef>(params, QStringLiteral("drop")).value_or(nullptr);
    auto completion = JobParameter::read<Completion>(params, QStringLiteral("completion"));
    return std::make_unique<VeskTempThumbnailGeneratorJob>(*input, std::move(drop),
                                                           completion.value_or(Completion()));
}

VeskTempThumbnailGeneratorJob::VeskTempThumbnailGeneratorJob(const QUrl& inputVideo, VSKDropRef drop,
                                                             Completion completion)
    : m_inputVideo(inputVideo), m_drop(std::move(drop)), m_completion(std::move(completion))
{
}

QString VeskTempThumbnailGeneratorJob::outputPath()
{
    return VeskPath::temporaryDirectory() + QStringLiteral("drop-thumb.jpg");
}

QStringList VeskTempThumbnailGeneratorJob::arguments(const QString& inputPath, const QString& outputPath)
{
    VeskFFmpegArgs args;
    args.setLogLevel(QStringLiteral("panic"));
    args.append(
        {QStringLiteral("-i"), inputPath, QStringLiteral("-frames:v"), QStringLiteral("1"), outputPath});
    return args.arr();
}

void VeskTempThumbnailGeneratorJob::complete(const VSKDropRef& drop)
{
    // Emptying the member first means that the completion is called at most once, and that its
    // captures are released when this method ends.
    auto completion = std::exchange(m_completion, Completion());
    if (completion)
        completion(drop);
}

void VeskTempThumbnailGeneratorJob::onRun(JobCallback callback)
{
    if (!m_drop) {
        callback.fail(JobError(QString::fromLatin1(ErrorDomain), NoDropCode));
        complete(nullptr);
        return;
    }
    if (generateThumbnail()) {
        complete(m_drop);
        callback.succeed();
    } else {
        callback.fail(JobError(QString::fromLatin1(ErrorDomain), FailedCode));
        complete(nullptr);
    }
}

bool VeskTempThumbnailGeneratorJob::generateThumbnail()
{
    const QString output = outputPath();
    FFmpegProcess::Options options;
    options.standardError = FFmpegProcess::StandardError::Inherited;
    const FFmpegProcess::Outcome outcome = runFFmpeg(arguments(m_inputVideo.toLocalFile(), output), options);
    if (!outcome.succeeded())
        return false;
    QFile file(output);
    if (file.open(QIODevice::ReadOnly)) {
        const QImage image = QImage::fromData(file.readAll());
        const QString uuid = m_drop->uuid();
        // The result follows ffmpeg's outcome alone: with an unreadable picture or an empty uuid
        // nothing is kept, yet the method returns true and the completion still gets the drop.
        if (!image.isNull() && !uuid.isEmpty())
            VideoJobEnvironment::keepThumbnail(image, uuid);
        file.close();
    }
    // The image holds its own decoded pixels, so the file is no longer needed.
    QFile::remove(output);
    return true;
}
