/*
 * Edits a clip by running ffmpeg once. onRun() settles the output path, moves the input out of the
 * way when both are the same file, and passes a result handler to filterVideo(), which looks for
 * audio, has arguments() build the command line and lets dispatchProcess() run it. That run
 * blocks, so the handler is called before onRun() returns. Both endings pass through complete()
 * first and then the job callback, so the caller hears of the result before the job is reported as
 * ended. The static helpers touch no job state, while onRun() may replace m_inputVideo and
 * complete() empties m_completion.
 */
#include "video/VeskTrimVideoJob.h"

#include "foundation/PipeText.h"
#include "foundation/URLs.h"
#include "foundation/VeskPath.h"
#include "platform/JobParameter.h"
#include "platform/Log.h"
#include "video/FailedOutput.h"
#include "video/VeskFFmpegArgs.h"
#include "video/VeskMediaInfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {
const QString Tag = QStringLiteral("[trimVideo] ");

QString milliseconds(qint64 value)
{
    // ffmpeg reads a bare number as seconds, so the unit has to be written out: 1500 becomes
    // "1500ms".
    return QString::number(value) + QStringLiteral("ms");
}

QString extensionOf(const QUrl& url)
{
    return URLs::pathExtension(url.toLocalFile());
}

QString withExtension(const QString& base, const QString& extension)
{
    // A name without an extension stays as it is, so no stray dot is left at its end.
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

// The folder with its trailing "/": the temporary folder when none is given.
QString folderOf(const QString& outputFolder)
{
    // Callers append the file name directly, so the slash must already be there: "/out" and
    // "/out/" both give "/out/".
    if (outputFolder.isEmpty())
        return VeskPath::temporaryDirectory();
    return outputFolder.endsWith(QLatin1Char('/')) ? outputFolder : outputFolder + QLatin1Char('/');
}

// Seconds since 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate()
{
    // Milliseconds from 1970-01-01 to 2001-01-01 UTC. A clock reading of 978307201500 therefore
    // gives 1.5.
    constexpr qint64 ReferenceFromUnixEpochMs = 978307200000;
    return double(QDateTime::currentMSecsSinceEpoch() - ReferenceFromUnixEpochMs) / 1000.0;
}
} // namespace

std::unique_ptr<VeskTrimVideoJob> VeskTrimVideoJob::create(const QVariantMap& params)
{
    const auto input = JobParameter::read<QUrl>(params, QStringLiteral("inputVideo"));
    const auto from = JobParameter::read<VeskTimeRange>(params, QStringLiteral("fromTime"));
    const auto to = JobParameter::read<VeskTimeRange>(params, QStringLiteral("toTime"));
    const auto isCut = JobParameter::read<bool>(params, QStringLiteral("isCut"));
    if (!input || !from || !to || !isCut)
        return nullptr;
    // These two may be missing. Without a completion the job holds an empty function, which
    // complete() skips, and without a folder it holds an empty string, which folderOf() turns into
    // the temporary folder.
    auto completion = JobParameter::read<VeskVideoJobCompletion>(params, QStringLiteral("completion"));
    const auto folder = JobParameter::read<QString>(params, QStringLiteral("outputFolder"));
    return std::make_unique<VeskTrimVideoJob>(*input, *from, *to, *isCut,
                                              completion.value_or(VeskVideoJobCompletion()),
                                              folder.value_or(QString()));
}

// m_name is taken from the original input and stays the same when onRun() later points
// m_inputVideo at a private copy.
VeskTrimVideoJob::VeskTrimVideoJob(const QUrl& inputVideo, VeskTimeRange fromTime, VeskTimeRange toTime,
                                   bool isCut, VeskVideoJobCompletion completion, QString outputFolder)
    : m_inputVideo(inputVideo), m_fromTime(fromTime), m_toTime(toTime), m_isCut(isCut),
      m_name(URLs::deletingPathExtension(QFileInfo(inputVideo.toLocalFile()).fileName())),
      m_completion(std::move(completion)), m_outputFolder(std::move(outputFolder))
{
}

QString VeskTrimVideoJob::outputPath(const QUrl& inputVideo, const QString& outputFolder)
{
    const QString name = URLs::deletingPathExtension(QFileInfo(inputVideo.toLocalFile()).fileName());
    // "/a/clip.mov" with the folder "/out" gives "/out/clip.mov". An input that already is
    // "/out/clip.mov" gives its own path back, which is the case onRun() tests for.
    return folderOf(outputFolder) + withExtension(name, extensionOf(inputVideo));
}

QString VeskTrimVideoJob::privateCopyName(const QString& name, const QString& extension,
                                          double secondsSinceReference)
{
    // The shortest form that reads back as the same number keeps the milliseconds, where the
    // default of six digits would round them away. "clip", "mp4" and 750000000.123 give "clip
    // 750000000.123.mp4".
    const QString stamp = QString::number(secondsSinceReference, 'g', QLocale::FloatingPointShortest);
    return withExtension(name + QLatin1Char(' ') + stamp, extension);
}

QString VeskTrimVideoJob::seconds(qint64 milliseconds)
{
    // The sign is kept apart because the whole seconds can be 0: -50 / 1000 is 0 and would lose
    // its minus, while this way the result is "-0.05".
    const QString sign = milliseconds < 0 ? QStringLiteral("-") : QString();
    const qint64 value = std::abs(milliseconds);
    QString text = sign + QString::number(value / 1000);
    if (value % 1000 == 0)
        return text;
    // The remainder is padded to three digits before its trailing zeros go. 5300 leaves "300" and
    // gives "5.3"; 5 leaves "005" and gives "0.005", which without padding would read as half a
    // second. The loop ends because the remainder is not zero here, so some other digit remains.
    QString fraction = QStringLiteral("%1").arg(value % 1000, 3, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return text + QLatin1Char('.') + fraction;
}

QString VeskTrimVideoJob::middleCutFilter(VeskTimeRange fromTime, VeskTimeRange toTime, bool hasAudio)
{
    // The kept parts end and start exactly at the terminals, to the millisecond.
    const QString d1 = seconds(fromTime.duration);
    // With fromTime {0, 5000} and toTime {8000, 4000} the values are "5", "8" and "12": the first
    // part is 0 to 5 s, the second 8 to 12 s, and the joined video lasts 9 s. trim keeps the
    // original timestamps, so setpts moves each part back to zero, as concat expects of its
    // segments.
    const QString s2 = seconds(toTime.start);
    const QString e2 = seconds(toTime.start + toTime.duration);
    QString filter = QStringLiteral("[0:v]trim=duration=") + d1 +
                     QStringLiteral(",setpts=PTS-STARTPTS[va]; [0:v]trim=start=") + s2 +
                     QStringLiteral(":end=") + e2 +
                     QStringLiteral(",setpts=PTS-STARTPTS[vb]; [va][vb]concat=n=2:v=1:a=0[outv]");
    // The audio is cut at the same points as the video so both stay in step. The chain is left out
    // for a silent clip because ffmpeg fails on a graph that names a stream the input lacks.
    if (hasAudio) {
        filter += QStringLiteral("; ") + QStringLiteral("[0:a]atrim=duration=") + d1 +
                  QStringLiteral(",asetpts=PTS-STARTPTS[aa]; ") + QStringLiteral("[0:a]atrim=start=") + s2 +
                  QStringLiteral(":end=") + e2 + QStringLiteral(",asetpts=PTS-STARTPTS[ab]; ") +
                  QStringLiteral("[aa][ab]concat=n=2:v=0:a=1[outa]");
    }
    return filter;
}

QStringList VeskTrimVideoJob::arguments(const QString& inputPath, const QString& outputPath,
                                        VeskTimeRange fromTime, VeskTimeRange toTime, bool isCut,
                                        bool hasAudio)
{
    // a is the left terminal and b the right one, as long as fromTime starts at 0. d2 is what
    // remains of the clip after the right terminal.
    const qint64 a = fromTime.duration;
    const qint64 s1 = fromTime.start;
    const qint64 b = toTime.start;
    const qint64 d2 = toTime.duration;
    const QStringList copyTail = {QStringLiteral("-async"),  QStringLiteral("1"),
                                  QStringLiteral("-acodec"), QStringLiteral("aac"),
                                  QStringLiteral("-vcodec"), QStringLiteral("copy")};
    VeskFFmpegArgs args;
    if (!isCut) {
        // A trim keeps a to b: terminals at 2000 and 7000 give "-ss 2000ms" and "-t 5000ms". -t is
        // a length and not an end time, hence the subtraction, and b must lie after a. With -ss
        // before -i ffmpeg seeks in the input, and since the video is copied, its start depends on
        // where the keyframes are.
        args.append({QStringLiteral("-ss"), milliseconds(a), QStringLiteral("-i"), inputPath,
                     QStringLiteral("-t"), milliseconds(b - a)});
        args.append(copyTail);
    } else if (a == 0) {
        // The cut begins at the start of the clip, so a single stretch is left and the video can
        // be copied without encoding it again. For b = 4000 and d2 = 6000 the seek goes to 4001
        // ms, and the limit of 10001 ms is longer than what is left, so the end of the input ends
        // the result.
        args.append({QStringLiteral("-ss"), milliseconds(b + 1), QStringLiteral("-i"), inputPath,
                     QStringLiteral("-t"), milliseconds(b + d2 + 1)});
        args.append(copyTail);
    } else if (d2 == 0) {
        // The cut reaches the end of the clip, so the part before the left terminal is the single
        // stretch left and can be copied too.
        args.append({QStringLiteral("-ss"), milliseconds(s1 + 1), QStringLiteral("-i"), inputPath,
                     QStringLiteral("-t"), milliseconds(s1 + a + 1)});
        args.append(copyTail);
    } else {
        // Two parts remain and have to be joined by a filter graph. Filtered frames cannot be
        // stream copied, so this branch encodes the video with libx264.
        args.append({QStringLiteral("-i"), inputPath, QStringLiteral("-filter_complex"),
                     middleCutFilter(fromTime, toTime, hasAudio), QStringLiteral("-map"),
                     QStringLiteral("[outv]")});
        // [outa] exists only when middleCutFilter() was given the same hasAudio; mapping a label
        // the graph does not define makes ffmpeg fail.
        if (hasAudio)
            args.append({QStringLiteral("-map"), QStringLiteral("[outa]")});
        args.append({QStringLiteral("-cc_stream_map"),
                     QStringLiteral("ccgroup:cc,instreamid:CC1,language:en"), QStringLiteral("-acodec"),
                     QStringLiteral("aac"), QStringLiteral("-vcodec"), QStringLiteral("libx264")});
    }
    // ffmpeg applies output options to the next output file named, so the path has to come last.
    args.append({QStringLiteral("-preset"), QStringLiteral("ultrafast"), outputPath});
    return args.arr();
}

void VeskTrimVideoJob::complete(const QUrl& output)
{
    // The member is emptied before the call, so a second call, or one made from inside the
    // completion, finds nothing to run.
    auto completion = std::exchange(m_completion, VeskVideoJobCompletion());
    if (completion)
        completion(output);
}

void VeskTrimVideoJob::onRun(JobCallback callback)
{
    const QString output = outputPath(m_inputVideo, m_outputFolder);
    const QString extension = extensionOf(m_inputVideo);
    // ffmpeg cannot read a file while writing over it, so it reads from a copy instead. The test
    // compares the paths as text.
    if (m_inputVideo.toLocalFile() == output) {
        const QString copy =
            folderOf(m_outputFolder) + privateCopyName(m_name, extension, secondsSinceReferenceDate());
        QFile source(m_inputVideo.toLocalFile());
        // QFile::copy() does not overwrite, so an existing file under the copy's name also ends
        // the job here, before ffmpeg is started.
        if (!source.copy(copy)) {
            Log::error(source.errorString());
            complete(QUrl());
            reportError(VideoConversionError::trimNoInput, callback);
            return;
        }
        // filterVideo() takes its input from this member, so it has to change before that call.
        // inputVideo() returns the copy from here on.
        m_inputVideo = QUrl::fromLocalFile(copy);
    } else if (QFileInfo::exists(output) || QFileInfo(output).isSymLink()) {
        // exists() follows links and answers false for a link whose target is gone, so the
        // condition asks for links separately.
        QFile::remove(output);
    }

    // Made after the old result has been dealt with and before ffmpeg starts; the handler keeps
    // its own copy.
    const FailedOutput before(output);
    filterVideo(output, [this, output, before, callback](bool succeeded) {
        if (succeeded) {
            complete(QUrl::fromLocalFile(output));
            callback.succeed();
            return;
        }
        // What a failed run left behind is no result.
        before.discard();
        complete(QUrl());
        reportError(VideoConversionError::trim, callback);
    });
}

void VeskTrimVideoJob::filterVideo(const QString& outputPath, const std::function<void(bool)>& callback)
{
    const QString input = m_inputVideo.toLocalFile();
    const auto info = VeskMediaInfo::readTracks(input);
    // If the tracks cannot be read, the clip is treated as having no audio. This matters for a cut
    // in the middle, where the flag decides whether audio is mapped at all.
    const bool hasAudio = info && info->audioTrackCount > 0;
    Log::info(Tag + QStringLiteral("audio: ") +
              (hasAudio ? QStringLiteral("true") : QStringLiteral("false")));
    dispatchProcess(arguments(input, outputPath, m_fromTime, m_toTime, m_isCut, hasAudio), callback);
}

void VeskTrimVideoJob::dispatchProcess(const QStringList& arguments,
                                       const std::function<void(bool)>& callback)
{
    Log::info(Tag + QStringLiteral("starting conversion process"));
    VeskFFmpegArgs described;
    described.setArr(arguments);
    Log::info(Tag + QStringLiteral("conversion args ") + described.description());
    FFmpegProcess::Options options;
    options.launched = [](bool running) {
        Log::info(Tag + QStringLiteral("isRunning = ") +
                  (running ? QStringLiteral("1") : QStringLiteral("0")));
    };
    // Blocks until ffmpeg ends, so the callback below runs on this same thread.
    const FFmpegProcess::Outcome outcome = runFFmpeg(arguments, options);
    const bool succeeded = outcome.succeeded();
    Log::info(Tag + QStringLiteral("conversion ") +
              (succeeded ? QStringLiteral("successful") : QStringLiteral("failed")));
    if (!succeeded) {
        const QString text = PipeText::errorString(outcome.standardError);
        if (!text.isEmpty())
            Log::info(Tag + QStringLiteral("conversion output: ") + text);
    }
    callback(succeeded);
}
