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
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {
bool check(int result, const char* step)
{
    return GifFrameQuantizer::check(result, step);
}

int appendOutput(void* opaque, uint8_t* data, int length)
{
    static_cast<QByteArray*>(opaque)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// How long the writer waits for a frame's quantizing to make way, or for the
// last frames at the end: far beyond what one frame takes.
constexpr int FrameWaitMs = 60000;
// Quantizers, each with its set of filters (some 40 MB) and a thread of its
// own: the frames take turns among them. Two keep up with the caller while
// the memory stays that of two sets.
constexpr int Quantizers = 2;
// Frames given and not yet encoded: a quantizer holds a frame until it gets
// its next one, which comes Quantizers frames later; one more per quantizer
// keeps both at work while the caller draws the next.
constexpr int MaxInFlight = 2 * Quantizers + 1;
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
        for (Lane& lane : lanes) {
            lane.pool.waitForDone(FrameWaitMs);
            lane.quantizer.reset();
        }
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

    // Takes the frame.
    void quantize(Lane& lane, AVFrame* source);
    // Takes the palette frame of the frame at `index`, and encodes what is
    // next in line.
    bool takeQuantized(qint64 index, AVFrame* frame);
    // Takes the palette frame.
    bool encode(AVFrame* frame);
    bool flush();
    bool writePackets();
};

void GifWriter::State::quantize(Lane& lane, AVFrame* source)
{
    bool skip = false;
    {
        QMutexLocker locker(&lock);
        skip = failed;
    }
    // The frame's place in the GIF comes back on its palette frame.
    const bool ok = !skip && lane.quantizer->add(source, [this](AVFrame* frame) {
        return takeQuantized(qint64(reinterpret_cast<intptr_t>(frame->opaque)), frame);
    });
    av_frame_free(&source);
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
    // The filters are made now, so that an encoder that cannot start says so here.
    for (State::Lane& lane : d->lanes) {
        lane.quantizer = std::make_unique<GifFrameQuantizer>(size);
        if (!lane.quantizer->prepare())
            return false;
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
    // The pixels are copied here, so the caller may change the picture at once.
    QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    if (opaque.size() != d->size)
        opaque = opaque.scaled(d->size);
    AVFrame* source = av_frame_alloc();
    if (!source)
        return false;
    source->format = AV_PIX_FMT_BGRA;
    source->width = d->size.width();
    source->height = d->size.height();
    source->pts = d->nextPts;
    source->pkt_duration = delay;
    if (!check(av_frame_get_buffer(source, 0), "frame")) {
        av_frame_free(&source);
        return false;
    }
    for (int y = 0; y < d->size.height(); ++y)
        memcpy(source->data[0] + y * source->linesize[0], opaque.constScanLine(y),
               size_t(d->size.width()) * 4);
    d->nextPts += delay;
    d->lastDelay = delay;
    qint64 index = 0;
    {
        QMutexLocker locker(&d->lock);
        index = d->submitted++;
    }
    source->opaque = reinterpret_cast<void*>(intptr_t(index));
    State* state = d.get();
    State::Lane& lane = d->lanes[index % Quantizers];
    lane.pool.start([state, &lane, source] { state->quantize(lane, source); });
    return true;
}

QByteArray GifWriter::finish()
{
    if (!d->format || !d->format->pb || !d->packet || d->finished)
        return {};
    d->finished = true;
    // Each quantizer gives the frame it still holds once its earlier ones are
    // done, on its own thread; then every frame is encoded.
    bool ended = true;
    for (State::Lane& lane : d->lanes) {
        State* state = d.get();
        lane.pool.start([state, &lane] {
            if (!lane.quantizer->finish([state](AVFrame* frame) {
                    return state->takeQuantized(qint64(reinterpret_cast<intptr_t>(frame->opaque)), frame);
                })) {
                QMutexLocker locker(&state->lock);
                state->failed = true;
                state->changed.wakeAll();
            }
        });
    }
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
