/*
 * Turns a recorded movie into an MP4 beside it, either by copying its packets unchanged into the
 * new container or by handing it to the microphone mixer. The choice between the two is made on
 * the calling thread from the recording's shared state; the work then runs in the background on
 * values captured by copy. Inside the work an error is a text, and an empty text means success;
 * only the last step wraps it for the completion.
 */
#include "recordings/SCContext.h"

#include "foundation/MovieExport.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "recordings/MicLevelMeter.h"
#include "recordings/MicrophoneMix.h"
#include "recordings/MovieWriterInput.h"

#include <QFile>
#include <QRegularExpression>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
const QString kExportDomain = QStringLiteral("Kivra.MovieExport");

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

PlatformError exportError(qint64 code, const QString& description)
{
    return PlatformError{kExportDomain, code, {}, description};
}

// "name.mov" and "name.mov.mov.mov" both become "name.mp4".
QString mp4PathFor(const QString& moviePath)
{
    QString base = moviePath;
    static const QRegularExpression extensions(QStringLiteral("(\\.(mov|mp4))+$"));
    base.remove(extensions);
    return base + QStringLiteral(".mp4");
}

// Copies the streams of the movie into an MP4, leaving out the stream index
// dropped (or none); an error text when it could not.
QString remux(const QString& input, const QString& output, int droppedStream)
{
    AVFormatContext* in = nullptr;
    const QByteArray inName = QFile::encodeName(input);
    // On failure avformat_open_input has already freed the context, so this return has nothing to
    // close. From the next check on, the input is open and must be closed on the way out.
    int status = avformat_open_input(&in, inName.constData(), nullptr, nullptr);
    if (status < 0)
        return QStringLiteral("Cannot read %1: %2").arg(input, avError(status));
    status = avformat_find_stream_info(in, nullptr);
    if (status < 0) {
        avformat_close_input(&in);
        return QStringLiteral("Cannot read %1: %2").arg(input, avError(status));
    }
    AVFormatContext* out = nullptr;
    const QByteArray outName = QFile::encodeName(output);
    avformat_alloc_output_context2(&out, nullptr, "mp4", outName.constData());
    // Input stream index to output stream index, -1 for a stream that is left out. With video,
    // microphone and system sound and droppedStream 1 it becomes {0, -1, 1}: the numbering closes
    // up because the output's streams are counted by kept.
    std::vector<int> mapping(in->nb_streams, -1);
    int kept = 0;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* parameters = in->streams[i]->codecpar;
        if (int(i) == droppedStream ||
            (parameters->codec_type != AVMEDIA_TYPE_VIDEO && parameters->codec_type != AVMEDIA_TYPE_AUDIO))
            continue;
        AVStream* stream = avformat_new_stream(out, nullptr);
        avcodec_parameters_copy(stream->codecpar, parameters);
        // The tag belongs to the source container and may not be valid in an MP4; zero lets the
        // muxer choose its own.
        stream->codecpar->codec_tag = 0;
        // Only a hint: avformat_write_header may replace it, so the packets below are rescaled to
        // the value found in the output stream after the header is written.
        stream->time_base = in->streams[i]->time_base;
        mapping[i] = kept++;
    }
    QString error;
    if (kept == 0)
        error = QStringLiteral("%1 holds no video or audio").arg(input);
    if (error.isEmpty()) {
        // MP4 needs its file opened by the caller before the header is written. From here on a set
        // error skips the copying and the trailer, and everything meets at the cleanup below.
        status = avio_open(&out->pb, outName.constData(), AVIO_FLAG_WRITE);
        if (status >= 0)
            status = avformat_write_header(out, nullptr);
        if (status < 0)
            error = QStringLiteral("Cannot write %1: %2").arg(output, avError(status));
    }
    AVPacket* packet = av_packet_alloc();
    qint64 packets = 0;
    while (error.isEmpty()) {
        status = av_read_frame(in, packet);
        if (status == AVERROR_EOF)
            break;
        if (status < 0) {
            error = QStringLiteral("Cannot read %1: %2").arg(input, avError(status));
            break;
        }
        // Some formats let FFmpeg add streams while reading, so an index can lie past the end of
        // the mapping; such packets are skipped like those of a dropped stream.
        const int target = packet->stream_index < int(mapping.size()) ? mapping[packet->stream_index] : -1;
        if (target >= 0) {
            // Timestamps count in units of the stream's time base. For example, 300 at 1/600 is
            // half a second and becomes 7680 at 1/15360. The input index is still needed here, so
            // it is replaced only afterwards.
            av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                                 out->streams[target]->time_base);
            packet->stream_index = target;
            // The byte position refers to the input file and means nothing in the output; -1 marks
            // it unknown.
            packet->pos = -1;
            // Takes over the packet's data and leaves the packet blank, also on failure. The unref
            // below therefore matters for skipped packets and does nothing for written ones.
            status = av_interleaved_write_frame(out, packet);
            if (status < 0)
                error = QStringLiteral("Cannot write %1: %2").arg(output, avError(status));
            ++packets;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (error.isEmpty() && packets == 0)
        error = QStringLiteral("%1 holds no media").arg(input);
    if (error.isEmpty()) {
        // The MP4 muxer writes its index here; without it the file cannot be played.
        status = av_write_trailer(out);
        if (status < 0)
            error = QStringLiteral("Cannot finish %1: %2").arg(output, avError(status));
    }
    // Null when the output was never opened, as when no stream was kept. Freeing the context does
    // not close the file, so that comes first.
    if (out->pb)
        avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    // By now the file is closed, so a half-written MP4 is not left behind for someone to take as a
    // finished export.
    if (!error.isEmpty())
        QFile::remove(output);
    return error;
}
} // namespace

void SCContext::exportToMP4WithVideoPath(
    const QString& moviePath,
    std::function<void(std::optional<QUrl>, std::optional<PlatformError>)> completion)
{
    // Of the recording just made: the microphone track is left out when no
    // real microphone sound reached it. Tracks are video, microphone, system sound.
    // With both sounds recorded and shouldAdjustVolume set, the microphone is
    // mixed into the system sound at the gain its measured level calls for.
    int droppedStream = -1;
    // Set means mix, empty means copy the streams. At most one of micGain and droppedStream is
    // changed from its default.
    std::optional<double> micGain;
    // The shared state describes only the latest recording, hence the path comparison: any other
    // movie is copied with all its video and audio streams.
    if (filePath() == moviePath && micInput() && !hasMicAudio()) {
        droppedStream = 1;
        Log::info(QStringLiteral("[sc] export leaves out the silent microphone track"));
    } else if (filePath() == moviePath && micInput() && shouldAdjustVolume()) {
        micGain = MicrophoneMix::gainFor(micLevelMeter().reading());
        Log::info(QStringLiteral("[sc] export mixes the microphone into the system sound at gain %1")
                      .arg(*micGain, 0, 'f', 2));
    }
    // The decision is already taken, so a recording that starts while this job waits cannot change
    // which track is dropped or the gain.
    Dispatch::background([moviePath, droppedStream, micGain, completion] {
        if (!QFile::exists(moviePath)) {
            if (completion)
                completion(std::nullopt, exportError(2, QStringLiteral("No movie at %1").arg(moviePath)));
            return;
        }
        const QString output = mp4PathFor(moviePath);
        const QString error = micGain ? MicrophoneMix::write(moviePath, output, *micGain)
                                      : remux(moviePath, output, droppedStream);
        if (!error.isEmpty()) {
            Log::error(QStringLiteral("[sc] export failed: ") + error);
            if (completion)
                completion(std::nullopt, exportError(1, error));
            return;
        }
        if (completion)
            completion(QUrl::fromLocalFile(output), std::nullopt);
    });
}

void SCContext::installMovieExport()
{
    MovieExport::install([](const QString& moviePath, MovieExport::Completion completion) {
        exportToMP4WithVideoPath(moviePath, std::move(completion));
    });
}
