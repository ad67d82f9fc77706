/*
 * Rewrites a recording as an MP4 whose two sound tracks are mixed into one AAC track, while video
 * packets are copied without re-encoding. Packets are read in file order; sound goes through a
 * decoder, a filter graph that applies the microphone gain and sums, and the encoder, and video
 * goes straight to the muxer. Setup must run as input, decoders, graph, output, because each step
 * uses what the one before it opened. The first error is kept, ends the work and is returned as
 * text. A separate function derives the gain from the levels measured while recording.
 */
#include "recordings/MicrophoneMix.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int OutputRate = 44100;
constexpr qint64 OutputBitRate = 128000;

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct InputDeleter
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// Freeing an output context does not close its file, so the file is flushed and closed first.
struct OutputDeleter
{
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecDeleter
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct GraphDeleter
{
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

// One audio track being decoded into the mix.
struct AudioSource
{
    // Index in the input file; -1 until openInput has found the track.
    int stream = -1;
    CodecPtr decoder;
    // Owned by the filter graph, so it is not freed here.
    AVFilterContext* buffer = nullptr;
};

// Mixes, encodes and writes; the first error stops it.
class Mixer
{
public:
    Mixer(QString input, QString output, double gain)
        : m_inputPath(std::move(input)), m_outputPath(std::move(output)), m_gain(gain)
    {
    }

    QString run()
    {
        // A failing step skips the rest and leaves its reason in m_error. With no error the header
        // has been written, which the trailer needs.
        if (openInput() && openDecoders() && buildGraph() && openOutput())
            copyAndMix();
        if (m_error.isEmpty()) {
            const int status = av_write_trailer(m_out.get());
            if (status < 0)
                fail(QStringLiteral("Cannot finish %1: %2").arg(m_outputPath, avError(status)));
        }
        // Closes the file before it may be removed. Any error, even one met before the output was
        // opened, removes what is at the output path.
        m_out.reset();
        if (!m_error.isEmpty())
            QFile::remove(m_outputPath);
        return m_error;
    }

private:
    bool fail(const QString& error)
    {
        // Later errors are usually consequences of the first, so only the first is kept. Returning
        // false lets callers end with "status >= 0 || fail(...)".
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }
    bool readFailed(int status)
    {
        return fail(QStringLiteral("Cannot read %1: %2").arg(m_inputPath, avError(status)));
    }
    bool writeFailed(int status)
    {
        return fail(QStringLiteral("Cannot write %1: %2").arg(m_outputPath, avError(status)));
    }

    bool openInput()
    {
        AVFormatContext* in = nullptr;
        const QByteArray name = QFile::encodeName(m_inputPath);
        int status = avformat_open_input(&in, name.constData(), nullptr, nullptr);
        if (status < 0)
            return readFailed(status);
        m_in.reset(in);
        status = avformat_find_stream_info(in, nullptr);
        if (status < 0)
            return readFailed(status);
        // Track order decides the roles: the first audio track is the microphone, the second the
        // system sound, and further ones are neither mixed nor copied. A file with a single audio
        // track therefore fails below.
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            if (in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            if (m_mic.stream < 0)
                m_mic.stream = int(i);
            else if (m_system.stream < 0)
                m_system.stream = int(i);
        }
        if (m_system.stream < 0)
            return fail(QStringLiteral("%1 holds no microphone and system sound to mix").arg(m_inputPath));
        return true;
    }

    bool openDecoder(AudioSource& source)
    {
        const AVStream* stream = m_in->streams[source.stream];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return fail(QStringLiteral("No decoder for the sound of %1").arg(m_inputPath));
        source.decoder.reset(avcodec_alloc_context3(codec));
        int status = avcodec_parameters_to_context(source.decoder.get(), stream->codecpar);
        if (status >= 0) {
            // Tells the decoder the unit of the packet timestamps; it has to be set before packets
            // are sent.
            source.decoder->pkt_timebase = stream->time_base;
            status = avcodec_open2(source.decoder.get(), codec, nullptr);
        }
        return status >= 0 || readFailed(status);
    }

    bool openDecoders() { return openDecoder(m_mic) && openDecoder(m_system); }

    bool createBuffer(AudioSource& source, const char* name)
    {
        const AVCodecContext* decoder = source.decoder.get();
        char layout[128] = {};
        // Some tracks give only a channel count without speaker positions. The graph needs a named
        // layout, so the default for that count is used: 2 channels become "stereo".
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            AVChannelLayout standard{};
            av_channel_layout_default(&standard, decoder->ch_layout.nb_channels);
            av_channel_layout_describe(&standard, layout, sizeof layout);
        } else {
            av_channel_layout_describe(&decoder->ch_layout, layout, sizeof layout);
        }
        // The stream's own time base, because decode passes timestamps into the graph without
        // converting them.
        const AVRational timeBase = m_in->streams[source.stream]->time_base;
        const QByteArray arguments =
            QStringLiteral("time_base=%1/%2:sample_rate=%3:sample_fmt=%4:channel_layout=%5")
                .arg(timeBase.num)
                .arg(timeBase.den)
                .arg(decoder->sample_rate)
                .arg(QString::fromUtf8(av_get_sample_fmt_name(decoder->sample_fmt)),
                     QString::fromUtf8(layout))
                .toUtf8();
        const int status = avfilter_graph_create_filter(&source.buffer, avfilter_get_by_name("abuffer"), name,
                                                        arguments.constData(), nullptr, m_graph.get());
        return status >= 0 || fail(QStringLiteral("Cannot mix the sound: %1").arg(avError(status)));
    }

    bool buildGraph()
    {
        m_graph.reset(avfilter_graph_alloc());
        if (!createBuffer(m_mic, "mic") || !createBuffer(m_system, "system"))
            return false;
        int status = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("abuffersink"), "out",
                                                  nullptr, nullptr, m_graph.get());
        if (status < 0)
            return fail(QStringLiteral("Cannot mix the sound: %1").arg(avError(status)));
        // Plain sum (no scaling of the inputs by their count): the system sound
        // keeps its level and the microphone comes in at its gain.
        const QByteArray description =
            QStringLiteral("[mic]volume=%1[m];[m][system]amix=inputs=2:duration=longest:"
                           "normalize=0,aformat=sample_fmts=fltp:sample_rates=%2:"
                           "channel_layouts=stereo[out]")
                .arg(m_gain, 0, 'f', 4)
                .arg(OutputRate)
                .toUtf8();
        // The two lists are named from the side of the existing filters: the outputs are the two
        // sources feeding [mic] and [system], the input is the sink taking [out]. The names must
        // match the labels in the description, or the links are not made.
        AVFilterInOut* mic = avfilter_inout_alloc();
        AVFilterInOut* system = avfilter_inout_alloc();
        AVFilterInOut* sink = avfilter_inout_alloc();
        mic->name = av_strdup("mic");
        mic->filter_ctx = m_mic.buffer;
        mic->next = system;
        system->name = av_strdup("system");
        system->filter_ctx = m_system.buffer;
        sink->name = av_strdup("out");
        sink->filter_ctx = m_sink;
        AVFilterInOut* outputList = mic;
        AVFilterInOut* inputList = sink;
        status = avfilter_graph_parse_ptr(m_graph.get(), description.constData(), &inputList, &outputList,
                                          nullptr);
        // Parsing updates both lists to what is still unlinked, so what is left is freed here on
        // success and failure alike.
        avfilter_inout_free(&inputList);
        avfilter_inout_free(&outputList);
        if (status >= 0)
            status = avfilter_graph_config(m_graph.get(), nullptr);
        return status >= 0 || fail(QStringLiteral("Cannot mix the sound: %1").arg(avError(status)));
    }

    bool openOutput()
    {
        AVFormatContext* out = nullptr;
        const QByteArray name = QFile::encodeName(m_outputPath);
        avformat_alloc_output_context2(&out, nullptr, "mp4", name.constData());
        if (!out)
            return fail(QStringLiteral("Cannot write %1").arg(m_outputPath));
        m_out.reset(out);
        // Maps input stream to output stream, -1 for those not copied. With video 0, microphone 1
        // and system sound 2 it becomes 0, -1, -1, and the mixed sound is added as output stream
        // 1.
        m_mapping.assign(m_in->nb_streams, -1);
        for (unsigned i = 0; i < m_in->nb_streams; ++i) {
            const AVStream* source = m_in->streams[i];
            if (source->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            AVStream* stream = avformat_new_stream(out, nullptr);
            avcodec_parameters_copy(stream->codecpar, source->codecpar);
            // The tag belongs to the input's container and may not be valid in MP4; zero lets the
            // muxer choose its own.
            stream->codecpar->codec_tag = 0;
            stream->time_base = source->time_base;
            m_mapping[i] = stream->index;
        }

        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return fail(QStringLiteral("No AAC encoder"));
        m_encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* encoder = m_encoder.get();
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = OutputRate;
        av_channel_layout_default(&encoder->ch_layout, 2);
        encoder->bit_rate = OutputBitRate;
        encoder->time_base = AVRational{1, OutputRate};
        // MP4 keeps the codec setup in the file header instead of in the packets, and the encoder
        // has to know this before it is opened.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int status = avcodec_open2(encoder, codec, nullptr);
        if (status < 0)
            return fail(QStringLiteral("Cannot encode the sound: %1").arg(avError(status)));
        // The encoder takes frames of a fixed length, known only once it is open. The sink then
        // cuts the mix to that length, whatever sizes the decoders deliver.
        av_buffersink_set_frame_size(m_sink, unsigned(encoder->frame_size));
        m_audio = avformat_new_stream(out, nullptr);
        // Copied after opening, so that the setup data the encoder generated reaches the file
        // header.
        avcodec_parameters_from_context(m_audio->codecpar, encoder);
        // Only a wish: writing the header may change it, which is why encode rescales every
        // packet.
        m_audio->time_base = encoder->time_base;

        // The mix starts where the system sound starts.
        const AVStream* system = m_in->streams[m_system.stream];
        // Converts the start to samples at the output rate: 45000 in units of 1/90000 s is 0.5 s,
        // so m_nextPts starts at 22050. With no known start it stays 0.
        if (system->start_time != AV_NOPTS_VALUE)
            m_nextPts = av_rescale_q(system->start_time, system->time_base, encoder->time_base);

        status = avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE);
        if (status >= 0)
            status = avformat_write_header(out, nullptr);
        return status >= 0 || writeFailed(status);
    }

    bool writePacket(AVPacket* packet)
    {
        // The muxer holds packets back to interleave the streams by time, and takes over the
        // packet's reference, leaving it blank for reuse.
        const int status = av_interleaved_write_frame(m_out.get(), packet);
        return status >= 0 || writeFailed(status);
    }

    // Sends a frame (none: the end) to the encoder and writes what comes out.
    bool encode(AVFrame* frame)
    {
        int status = avcodec_send_frame(m_encoder.get(), frame);
        if (status < 0)
            return fail(QStringLiteral("Cannot encode the sound: %1").arg(avError(status)));
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        // One frame may give no packet or several, since the encoder buffers.
        while ((status = avcodec_receive_packet(m_encoder.get(), packet.get())) >= 0) {
            av_packet_rescale_ts(packet.get(), m_encoder->time_base, m_audio->time_base);
            packet->stream_index = m_audio->index;
            if (!writePacket(packet.get()))
                return false;
        }
        // Both are normal ends: the encoder wants more input, or it has been fully drained after
        // the null frame.
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF ||
               fail(QStringLiteral("Cannot encode the sound: %1").arg(avError(status)));
    }

    // Encodes every mixed frame the graph has ready.
    bool drainMix()
    {
        std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
        int status;
        while ((status = av_buffersink_get_frame(m_sink, frame.get())) >= 0) {
            // Timestamps come from a running sample count, not from the graph, so the encoded
            // sound is continuous: a frame of 1024 samples at 22050 puts the next one at 23074.
            frame->pts = m_nextPts;
            m_nextPts += frame->nb_samples;
            const bool encoded = encode(frame.get());
            av_frame_unref(frame.get());
            if (!encoded)
                return false;
        }
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF ||
               fail(QStringLiteral("Cannot mix the sound: %1").arg(avError(status)));
    }

    // Decodes a packet (none: the end) of one source into the mix.
    bool decode(AudioSource& source, const AVPacket* packet)
    {
        int status = avcodec_send_packet(source.decoder.get(), packet);
        // A damaged packet is skipped and the mix goes on; other decoder errors end it.
        if (status < 0 && status != AVERROR_INVALIDDATA)
            return readFailed(status);
        std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
        while ((status = avcodec_receive_frame(source.decoder.get(), frame.get())) >= 0) {
            frame->pts = frame->best_effort_timestamp;
            // Takes over the frame's reference and resets the frame, so the loop can reuse it.
            status = av_buffersrc_add_frame(source.buffer, frame.get());
            if (status < 0)
                return fail(QStringLiteral("Cannot mix the sound: %1").arg(avError(status)));
        }
        if (status != AVERROR(EAGAIN) && status != AVERROR_EOF)
            return readFailed(status);
        // A null frame tells the graph this source has ended. Without it the mix would keep
        // waiting for more of this sound and hold back its last part.
        if (!packet && av_buffersrc_add_frame(source.buffer, nullptr) < 0)
            return fail(QStringLiteral("Cannot end the sound mix"));
        // Drained after every packet, so mixed sound reaches the file along with the video instead
        // of piling up in the graph.
        return drainMix();
    }

    void copyAndMix()
    {
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        while (true) {
            const int status = av_read_frame(m_in.get(), packet.get());
            if (status == AVERROR_EOF)
                break;
            if (status < 0) {
                readFailed(status);
                return;
            }
            // A demuxer may add streams while reading, after m_mapping was sized, hence the bounds
            // check in the copy branch. Packets of streams that are neither mixed nor copied are
            // dropped.
            const int index = packet->stream_index;
            bool ok = true;
            if (index == m_mic.stream) {
                ok = decode(m_mic, packet.get());
            } else if (index == m_system.stream) {
                ok = decode(m_system, packet.get());
            } else if (index < int(m_mapping.size()) && m_mapping[index] >= 0) {
                AVStream* target = m_out->streams[m_mapping[index]];
                // The muxer may have chosen another time base than the input's, so timestamps and
                // duration are converted.
                av_packet_rescale_ts(packet.get(), m_in->streams[index]->time_base, target->time_base);
                packet->stream_index = target->index;
                // The byte position refers to the input file and means nothing in the output.
                packet->pos = -1;
                ok = writePacket(packet.get());
            }
            av_packet_unref(packet.get());
            if (!ok)
                return;
        }
        // Both sources must end before the encoder does: ending them releases the last mixed
        // frames, and after its null frame the encoder accepts no more.
        if (decode(m_mic, nullptr) && decode(m_system, nullptr))
            encode(nullptr);
    }

    const QString m_inputPath;
    const QString m_outputPath;
    const double m_gain;
    QString m_error;
    std::unique_ptr<AVFormatContext, InputDeleter> m_in;
    std::unique_ptr<AVFormatContext, OutputDeleter> m_out;
    std::unique_ptr<AVFilterGraph, GraphDeleter> m_graph;
    CodecPtr m_encoder;
    AudioSource m_mic;
    AudioSource m_system;
    // This and m_audio are borrowed, from m_graph and m_out; m_audio is no longer valid once run
    // has reset m_out.
    AVFilterContext* m_sink = nullptr;
    AVStream* m_audio = nullptr;
    std::vector<int> m_mapping;
    // Position of the next mixed frame, in samples at OutputRate.
    qint64 m_nextPts = 0;
};

} // namespace

double MicrophoneMix::gainFor(const MicLevelMeter::Reading& reading)
{
    const double rms = reading.voicedRms();
    // No voiced buffer was measured, so there is no level to aim at and the sound keeps its own.
    if (rms <= 0)
        return 1.0;
    double gain = std::min(TargetRms / rms, MaxGain);
    // Keeps the loudest sample times the gain within MaxPeak, even if the voice then stays below
    // its target.
    if (reading.peak > 0)
        gain = std::min(gain, MaxPeak / reading.peak);
    // Applied last, so the microphone is raised or left alone but not lowered: a peak already
    // above MaxPeak gives a ratio below 1, which becomes 1.
    return std::max(gain, 1.0);
}

// Runs in the calling thread until the output is finished; an empty string means success.
QString MicrophoneMix::write(const QString& input, const QString& output, double micGain)
{
    return Mixer(input, output, micGain).run();
}
