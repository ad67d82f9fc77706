/*
 * Runs ffmpeg to turn a playlist into one MP4. create() unpacks the parameters, and the
 * constructor settles the output path, so later steps can rely on m_outputVideo. onRun() goes
 * through filterVideo(), which adds that path to the list from generateArgs() and runs it. The
 * outcome comes back through a callback that tells the completion first and then the job callback,
 * directly or by way of the error report.
 */
#include "video/VeskConvertToMP4Job.h"

#include "foundation/URLs.h"
#include "platform/JobParameter.h"
#include "platform/Log.h"
#include "video/VeskFFmpegArgs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString Tag = QStringLiteral("[m3u82mp4] ");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

std::unique_ptr<VeskConvertToMP4Job> VeskConvertToMP4Job::create(const QVariantMap& params)
{
    const auto input = JobParameter::read<QUrl>(params, QStringLiteral("inputVideo"));
    const auto mix = JobParameter::read<bool>(params, QStringLiteral("mixAudio"));
    // Both are optionals, so this tests presence and not value: a stored mixAudio of false passes.
    if (!input || !mix)
        return nullptr;
    const QUrl output = JobParameter::read<QUrl>(params, QStringLiteral("outputVideo")).value_or(QUrl());
    auto completion = JobParameter::read<VeskVideoJobCompletion>(params, QStringLiteral("completion"));
    return std::make_unique<VeskConvertToMP4Job>(*input, output, *mix,
                                                 completion.value_or(VeskVideoJobCompletion()));
}

VeskConvertToMP4Job::VeskConvertToMP4Job(const QUrl& inputVideo, const QUrl& outputVideo, bool isMixAudio,
                                         VeskVideoJobCompletion completion)
    : m_inputVideo(inputVideo), m_outputVideo(outputVideo), m_isMixAudio(isMixAudio),
      m_completion(std::move(completion))
{
    if (m_outputVideo.isEmpty())
        m_outputVideo = QUrl::fromLocalFile(URLs::replaceExtensionWithMP4(m_inputVideo.toLocalFile()));
}

QStringList VeskConvertToMP4Job::generateArgs() const
{
    VeskFFmpegArgs args;
    args.setLogLevel(QStringLiteral("error"));
    // ffmpeg applies options to the file that follows them, so the codec and mapping flags below
    // have to stand after this pair and before the output path that filterVideo() appends.
    args.append({QStringLiteral("-i"), m_inputVideo.toLocalFile()});
    Log::info(Tag + QStringLiteral("mix: ") + boolText(m_isMixAudio));
    if (m_isMixAudio) {
        // The video is copied, but a mixed track is new audio and has to be encoded. Once -map is
        // used ffmpeg picks no streams by itself, so v:0 has to be named beside [amixed]. The
        // filter takes two audio streams; an input with fewer makes ffmpeg fail.
        args.append({QStringLiteral("-filter_complex"), QStringLiteral("[a:0][a:1]amix=inputs=2[amixed]"),
                     QStringLiteral("-map"), QStringLiteral("v:0"), QStringLiteral("-map"),
                     QStringLiteral("[amixed]"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                     QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-max_muxing_queue_size"),
                     QStringLiteral("1024"), QStringLiteral("-async"), QStringLiteral("1")});
    } else {
        // AAC in transport stream segments carries ADTS headers, which MP4 does not use; the
        // bitstream filter converts them without decoding the audio.
        args.append({QStringLiteral("-acodec"), QStringLiteral("copy"), QStringLiteral("-bsf:a"),
                     QStringLiteral("aac_adtstoasc"), QStringLiteral("-vcodec"), QStringLiteral("copy")});
    }
    return args.arr();
}

QVariantMap VeskConvertToMP4Job::errorProperties() const
{
    const QString playlist = m_inputVideo.toLocalFile();
    const QDir folder = QFileInfo(playlist).dir();
    // Hidden and system entries count too, and so does the playlist itself: local.m3u8 with three
    // segments gives 4. A missing folder gives 0.
    const qsizetype items =
        folder.exists()
            ? folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size()
            : 0;
    return {{QStringLiteral("manifest"), boolText(QFileInfo::exists(playlist))},
            {QStringLiteral("items"), QString::number(items)},
            {QStringLiteral("mix"), boolText(m_isMixAudio)}};
}

void VeskConvertToMP4Job::complete(const QUrl& output)
{
    // The member is emptied before the call, so a second complete() finds nothing to call and the
    // completion runs at most once.
    auto completion = std::exchange(m_completion, VeskVideoJobCompletion());
    if (completion)
        completion(output);
}

void VeskConvertToMP4Job::onRun(JobCallback callback)
{
    filterVideo(m_outputVideo, [this, callback](bool succeeded) {
        if (succeeded) {
            complete(m_outputVideo);
            callback.succeed();
            return;
        }
        complete(QUrl());
        reportError(VideoConversionError::m3u8toMP4, callback);
    });
}

void VeskConvertToMP4Job::filterVideo(const QUrl& outMp4, const std::function<void(bool)>& callback)
{
    QStringList args = generateArgs();
    const QString output = outMp4.toLocalFile();
    args.append(output);
    Log::info(Tag + QStringLiteral("manifest exists: ") +
              boolText(QFileInfo::exists(m_inputVideo.toLocalFile())));
    // The callback runs before this method returns, so the lambda from onRun() uses its captured
    // `this` only while onRun() is still active.
    callback(runConversion(Tag, args, output));
}
