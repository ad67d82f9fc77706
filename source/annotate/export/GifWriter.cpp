#include "annotate/export/GifWriter.h"

#include "annotate/export/GifFrameQuantizer.h"
#include "foundation/MediaModule.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {
// True for a libav result that is no error; else logs the step and the
// library's words for the error, and answers false.
bool check(int result, const char* step)
{
    if (result >= 0)
        return true;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    Log::error(QStringLiteral("[annotate > gif] %1: %2").arg(QLatin1String(step), QString::fromUtf8(text)));
    return false;
}

int appendOutput(void* opaque, uint8_t* data, int length)
{
    static_cast<QByteArray*>(opaque)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// How long the writer waits for a frame's quantizing to make way, or for the
// last frames at the end: far beyond what one frame takes.
constexpr int FrameWaitMs = 60000;
// Quantizers, each with its tables (about 1 MB) and a thread of its own: the
// frames take turns among them. One, beside the caller that decodes and draws
// the next frame, halves the time of doing all on one thread; a second saves
// a fifth more of the time but costs processor time and memory.
constexpr int Quantizers = 1;
// Frames given and not yet encoded: one at each quantizer and one more that
// the caller may draw meanwhile.
constexpr int MaxInFlight = Quantizers + 1;
} // namespace

struct GifWriter::State
{
    QSize size;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    // The GIF is written straight into this array, without a second copy.
    QByteArray output;
    int64_t nextPts = 0;
    int lastDelay = 10;
    bool wroteFrame = false;
    bool finished = false;

    // Frame n is quantized by quantizer n % Quantizers on its own thread (a
    // pool of one, which runs its frames in their order); the palette frames
    // are encoded in their order by the thread that brings the one next in
    // line. The lock guards what follows it.
    struct Lane
    {
        QThreadPool pool;
        std::unique_ptr<GifFrameQuantizer> quantizer;
    };
    Lane lanes[Quantizers];
    QMutex lock;
    QWaitCondition changed;
    std::map<qint64, AVFrame*> quantized;
    qint64 submitted = 0;
    qint64 encoded = 0;
    bool encoding = false;
    bool failed = false;

    ~State()
    {
        {
            QMutexLocker locker(&lock);
            failed = true;
        }
        for (Lane& lane : lanes)
            lane.pool.waitForDone(FrameWaitMs);
        for (auto& [index, frame] : quantized)
            av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) {
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
        }
    }

    // Gives the frame at `index` its palette frame and hands that on.
    void quantize(Lane& lane, const QImage& image, qint64 index, int64_t pts, int delay);
    // Takes the palette frame of the frame at `index`, and encodes what is
    // next in line.
    bool takeQuantized(qint64 index, AVFrame* frame);
    // Takes the palette frame.
    bool encode(AVFrame* frame);
    bool flush();
    bool writePackets();
};

void GifWriter::State::quantize(Lane& lane, const QImage& image, qint64 index, int64_t pts, int delay)
{
    {
        QMutexLocker locker(&lock);
        if (failed)
            return;
    }
    AVFrame* frame = av_frame_alloc();
    bool ok = frame != nullptr;
    if (ok) {
        frame->format = AV_PIX_FMT_PAL8;
        frame->width = size.width();
        frame->height = size.height();
        ok = check(av_frame_get_buffer(frame, 0), "frame");
    }
    if (ok) {
        lane.quantizer->quantize(image, frame->data[0], frame->linesize[0],
                                 reinterpret_cast<uint32_t*>(frame->data[1]));
        frame->pts = pts;
        frame->pkt_duration = delay;
        ok = takeQuantized(index, frame);
    } else {
        av_frame_free(&frame);
    }
    if (!ok) {
        QMutexLocker locker(&lock);
        failed = true;
        changed.wakeAll();
    }
}

bool GifWriter::State::takeQuantized(qint64 index, AVFrame* frame)
{
    QMutexLocker locker(&lock);
    if (failed) {
        av_frame_free(&frame);
        return false;
    }
    quantized[index] = frame;
    // One thread encodes at a time, every frame that is next in line.
    if (!encoding) {
        encoding = true;
        while (!failed && !quantized.empty() && quantized.begin()->first == encoded) {
            AVFrame* next = quantized.begin()->second;
            quantized.erase(quantized.begin());
            locker.unlock();
            const bool written = encode(next);
            locker.relock();
            ++encoded;
            if (!written)
                failed = true;
            changed.wakeAll();
        }
        encoding = false;
    }
    changed.wakeAll();
    return !failed;
}

bool GifWriter::State::encode(AVFrame* frame)
{
    const bool written = check(avcodec_send_frame(codec, frame), "encode") && writePackets();
    av_frame_free(&frame);
    return written;
}

bool GifWriter::State::writePackets()
{
    while (avcodec_receive_packet(codec, packet) >= 0) {
        packet->stream_index = stream->index;
        if (!check(av_write_frame(format, packet), "write")) {
            av_packet_unref(packet);
            return false;
        }
        wroteFrame = true;
        av_packet_unref(packet);
    }
    return true;
}

bool GifWriter::State::flush()
{
    avcodec_send_frame(codec, nullptr);
    return writePackets();
}

GifWriter::GifWriter() : d(std::make_unique<State>()) {}

GifWriter::~GifWriter() = default;

bool GifWriter::open(const QSize& size)
{
    if (size.isEmpty() || d->format || !MediaModule::load())
        return false;
    av_log_set_level(AV_LOG_ERROR);
    d->size = size;
    for (State::Lane& lane : d->lanes) {
        lane.quantizer = std::make_unique<GifFrameQuantizer>();
        lane.pool.setMaxThreadCount(1);
    }
    if (!check(avformat_alloc_output_context2(&d->format, nullptr, "gif", nullptr), "output"))
        return false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!encoder)
        return false;
    d->stream = avformat_new_stream(d->format, nullptr);
    d->codec = avcodec_alloc_context3(encoder);
    if (!d->stream || !d->codec)
        return false;
    d->codec->width = size.width();
    d->codec->height = size.height();
    d->codec->pix_fmt = AV_PIX_FMT_PAL8;
    d->codec->time_base = AVRational{1, 100};
    // Frames carry palettes of their own, so the encoder may not compare
    // palette indexes with the previous frame's.
    av_opt_set(d->codec->priv_data, "gifflags", "0", 0);
    if (!check(avcodec_open2(d->codec, encoder, nullptr), "encoder") ||
        !check(avcodec_parameters_from_context(d->stream->codecpar, d->codec), "parameters"))
        return false;
    d->stream->time_base = AVRational{1, 100};

    AVDictionary* options = nullptr;
    av_dict_set(&options, "loop", "0", 0);
    constexpr int BufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
    if (buffer)
        d->format->pb = avio_alloc_context(buffer, BufferSize, 1, &d->output, nullptr, appendOutput, nullptr);
    if (!d->format->pb)
        av_free(buffer);
    if (!d->format->pb || !check(avformat_write_header(d->format, &options), "header")) {
        av_dict_free(&options);
        return false;
    }
    av_dict_free(&options);
    d->packet = av_packet_alloc();
    if (!d->packet)
        return false;
    return true;
}

bool GifWriter::addFrame(const QImage& image, int delayMilliseconds)
{
    if (!d->format || !d->packet || d->finished)
        return false;
    const int delay = std::max(0, int(std::lround(delayMilliseconds / 10.0)));
    {
        QMutexLocker locker(&d->lock);
        const QDeadlineTimer deadline(FrameWaitMs);
        while (!d->failed && d->submitted - d->encoded >= MaxInFlight)
            if (!d->changed.wait(&d->lock, deadline)) {
                Log::error(
                    QStringLiteral("[annotate > gif] a frame took longer than %1 s").arg(FrameWaitMs / 1000));
                d->failed = true;
            }
        if (d->failed)
            return false;
    }
    // The picture is shared until the caller changes it, which then copies it.
    QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    if (opaque.size() != d->size)
        opaque = opaque.scaled(d->size);
    const int64_t pts = d->nextPts;
    d->nextPts += delay;
    d->lastDelay = delay;
    qint64 index = 0;
    {
        QMutexLocker locker(&d->lock);
        index = d->submitted++;
    }
    State* state = d.get();
    State::Lane& lane = d->lanes[index % Quantizers];
    lane.pool.start(
        [state, &lane, opaque, index, pts, delay] { state->quantize(lane, opaque, index, pts, delay); });
    return true;
}

QByteArray GifWriter::finish()
{
    if (!d->format || !d->format->pb || !d->packet || d->finished)
        return {};
    d->finished = true;
    bool ended = true;
    {
        QMutexLocker locker(&d->lock);
        const QDeadlineTimer deadline(FrameWaitMs);
        while (!d->failed && d->encoded < d->submitted)
            if (!d->changed.wait(&d->lock, deadline)) {
                Log::error(QStringLiteral("[annotate > gif] the last frames took longer than %1 s")
                               .arg(FrameWaitMs / 1000));
                d->failed = true;
            }
    }
    // Every job has ended its work on the encoder once it is out of its pool.
    for (State::Lane& lane : d->lanes)
        ended = lane.pool.waitForDone(FrameWaitMs) && ended;
    if (d->failed || !ended)
        return {};
    QByteArray result;
    // The muxer gives the last frame the delay set here.
    if (d->format->priv_data)
        av_opt_set_int(d->format->priv_data, "final_delay", d->lastDelay, 0);
    if (d->flush() && d->wroteFrame && check(av_write_trailer(d->format), "trailer")) {
        avio_flush(d->format->pb);
        if (d->format->pb->error >= 0)
            result = std::move(d->output);
        d->output = QByteArray();
    }
    return result;
}
