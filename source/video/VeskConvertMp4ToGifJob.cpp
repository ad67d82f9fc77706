/*
 * Turns a recorded movie into a GIF with one ffmpeg run. The job is built from a parameter map,
 * and when run it first derives the filter graph from the preferences and the screen, then
 * converts, then reports. The result goes out twice: to the completion as the GIF's URL, or an
 * empty one on failure, and to the job callback. The source movie is deleted only after success.
 */
#include "video/VeskConvertMp4ToGifJob.h"

#include "foundation/MainScreenDensity.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/JobParameter.h"
#include "platform/Log.h"
#include "video/VeskFFmpegArgs.h"
#include "video/VeskRecordConstants.h"

#include <QFile>

#include <algorithm>

namespace {
const QString Tag = QStringLiteral("[gif] ");
} // namespace

std::unique_ptr<VeskConvertMp4ToGifJob> VeskConvertMp4ToGifJob::create(const QVariantMap& params)
{
    const auto input = JobParameter::read<QUrl>(params, QStringLiteral("inputVideo"));
    const auto output = JobParameter::read<QUrl>(params, QStringLiteral("outputVideo"));
    const auto fullscreen = JobParameter::read<bool>(params, QStringLiteral("isFullscreen"));
    const QVariant width = params.value(QStringLiteral("inputWidth"));
    bool widthIsNumber = false;
    const qint64 inputWidth = width.toLongLong(&widthIsNumber);
    // Both URLs, the fullscreen flag and a numeric width are required, and without one of them no
    // job is made. The completion is optional; an empty one is skipped in complete().
    if (!input || !output || !fullscreen || !widthIsNumber)
        return nullptr;
    auto completion = JobParameter::read<VeskVideoJobCompletion>(params, QStringLiteral("completion"));
    return std::make_unique<VeskConvertMp4ToGifJob>(*input, inputWidth, *output, *fullscreen,
                                                    completion.value_or(VeskVideoJobCompletion()));
}

VeskConvertMp4ToGifJob::VeskConvertMp4ToGifJob(const QUrl& inputVideo, qint64 inputWidth,
                                               const QUrl& outVideo, bool isFullscreen,
                                               VeskVideoJobCompletion completion)
    : m_inputVideo(inputVideo), m_inputWidth(inputWidth), m_outVideo(outVideo), m_isFullscreen(isFullscreen),
      m_completion(std::move(completion))
{
}

bool VeskConvertMp4ToGifJob::mainScreenIsRetina()
{
    return MainScreenDensity::isHighDensity();
}

QString VeskConvertMp4ToGifJob::filterGraph(int recordQuality, int recordVideoQuality, qint64 inputWidth,
                                            bool isFullscreen, bool retinaMainScreen)
{
    const int fps = VeskRecordConstants::gifFPS(recordQuality);
    // Only quality 3 on a dense main screen doubles the width: 700 becomes 1400, and stays 700
    // otherwise.
    const qint64 scale = retinaMainScreen && recordQuality == 3 ? 2 : 1;
    qint64 width = scale * inputWidth;
    // Fullscreen ignores the input width and takes a fixed one by video quality: 1 gives 800, 0
    // gives 1280, other values 1920.
    if (isFullscreen)
        width = recordVideoQuality == 1 ? 800 : recordVideoQuality == 0 ? 1280 : 1920;
    // Unchanged frames go, but never more than a sixth of a second in a row
    // (one frame at the lowest rates): the GIF's last frame shows as long as
    // the one before it, so a still screen would otherwise end as one short
    // frame.
    const int maxDropped = std::max(1, fps / 6);
    // The height of -2 follows the aspect ratio and stays even. The frames are split because the
    // palette is computed from the whole clip before paletteuse can apply it to the second copy.
    // The reserved transparent colour serves the transdiff flag, which stores unchanged pixels as
    // transparent.
    return QStringLiteral("fps=%1, scale=%2:-2:force_original_aspect_ratio=decrease:flags=lanczos, "
                          "mpdecimate=max=%3, split [a][b]; [a] palettegen=reserve_transparent=1 [p]; [b][p] "
                          "paletteuse=dither=none")
        .arg(fps)
        .arg(width)
        .arg(maxDropped);
}

QStringList VeskConvertMp4ToGifJob::arguments(const QString& inputPath, const QString& filters,
                                              const QString& outputPath)
{
    VeskFFmpegArgs args;
    args.setLogLevel(QStringLiteral("error"));
    args.append({QStringLiteral("-i"), inputPath, QStringLiteral("-filter_complex"), filters,
                 QStringLiteral("-gifflags"), QStringLiteral("+transdiff"), outputPath});
    return args.arr();
}

void VeskConvertMp4ToGifJob::complete(const QUrl& output)
{
    // The member is emptied before the call, so the completion runs once at most, even if
    // complete() is reached again.
    auto completion = std::exchange(m_completion, VeskVideoJobCompletion());
    if (completion)
        completion(output);
}

void VeskConvertMp4ToGifJob::onRun(JobCallback callback)
{
    // Must come first, since processVideo passes m_filters to ffmpeg.
    generateFilters();
    processVideo([this, callback](bool succeeded) {
        if (succeeded) {
            complete(m_outVideo);
            const QString movie = m_inputVideo.toLocalFile();
            // The task captures only the path, not the job, so it may outlive it. A failed removal
            // is logged and does not change the job's success.
            Dispatch::background([movie] {
                QFile file(movie);
                if (!file.remove())
                    Log::error(Tag + QStringLiteral("error purging temp folder:\n ") + file.errorString());
            });
            callback.succeed();
            return;
        }
        complete(QUrl());
        reportError(VideoConversionError::MP4toGif, callback);
    });
}

void VeskConvertMp4ToGifJob::generateFilters()
{
    m_filters = filterGraph(VeskPreferences::recordQuality(), VeskPreferences::recordVideoQuality(),
                            m_inputWidth, m_isFullscreen, mainScreenIsRetina());
    Log::info(Tag + m_filters);
}

void VeskConvertMp4ToGifJob::processVideo(const std::function<void(bool)>& callback)
{
    const QString output = m_outVideo.toLocalFile();
    const QStringList args = arguments(m_inputVideo.toLocalFile(), m_filters, output);
    Log::info(Tag + QStringLiteral("start conversion process"));
    // The callback runs on this same thread once the conversion has returned, so onRun does not
    // return before the result is reported.
    callback(runConversion(Tag, args, output));
}
