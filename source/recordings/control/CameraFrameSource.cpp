/*
 * Reads one camera on a background thread, decodes its video and hands out each picture as an
 * image. The owner and the thread meet in a reference-counted Shared, which holds the stop flag,
 * the latest picture and the tap, and which outlives the owner if the thread hangs. Pictures go to
 * the tap directly on the reading thread, while signals are queued to the application's thread.
 * stop() raises the flag, which the libav interrupt callback also sees, and waits a limited time
 * for the thread to say it is done.
 */
#include "recordings/control/CameraFrameSource.h"

#include "foundation/MediaModule.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// What the reading thread and its owner share: the stop flag, the deadline the
// interrupt callback watches, the latest frame and the tap.
struct CameraFrameSource::Shared
{
    // These are atomic because the interrupt callback and the loop read them without taking the
    // lock.
    std::atomic<bool> stopping{false};
    std::atomic<qint64> deadlineMs{0};
    std::atomic<qint64> frames{0};
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    QImage lastFrame;
    FrameTap tap;
    QElapsedTimer clock;

    // Nonzero makes libav abandon a blocking call. It does so on a stop or once the clock has
    // passed the deadline; a deadline of 0 means there is no limit.
    static int interrupted(void* opaque)
    {
        auto* self = static_cast<Shared*>(opaque);
        if (self->stopping.load())
            return 1;
        const qint64 deadline = self->deadlineMs.load();
        return deadline > 0 && self->clock.elapsed() > deadline ? 1 : 0;
    }
};

namespace {
QString avText(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}
} // namespace

CameraFrameSource::CameraFrameSource(QObject* parent) : QObject(parent) {}

CameraFrameSource::~CameraFrameSource()
{
    stop();
}

bool CameraFrameSource::start(const QString& cameraId)
{
    stop();
    m_cameraId = cameraId;
    const std::optional<CameraDevices::Input> input = CameraDevices::input(cameraId);
    // The media libraries load for a camera there is to open.
    const bool loaded = input && MediaModule::load();
    if (!loaded) {
        const QString message =
            input
                ? QStringLiteral("The camera could not be opened: Kivra could not load its media components.")
            : cameraId.isEmpty() ? QStringLiteral("No camera is connected.")
                                 : QStringLiteral("The camera %1 is not connected any more.").arg(cameraId);
        // Queued, so the signal arrives after start() has returned false and not from inside the
        // call. With this object as context, the call is dropped if the object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
        return false;
    }
    // Each run gets its own state: a thread detached by an earlier stop() keeps the old one, whose
    // stop flag stays set.
    m_shared = std::make_shared<Shared>();
    m_shared->clock.start();
    m_running = true;
    m_thread = std::thread([this, shared = m_shared, input = *input] { run(shared, input); });
    return true;
}

void CameraFrameSource::stop()
{
    // Nothing is joinable before the first start or after an earlier stop, so repeated calls end
    // here.
    if (!m_thread.joinable())
        return;
    std::shared_ptr<Shared> shared = m_shared;
    shared->stopping = true;
    bool ended = false;
    {
        std::unique_lock<std::mutex> guard(shared->lock);
        // A std::thread cannot be joined with a time limit, so the wait is on the done flag. The
        // predicate also covers a thread that finished before the wait began.
        ended = shared->finished.wait_for(guard, std::chrono::milliseconds(StopTimeoutMs),
                                          [&] { return shared->done; });
    }
    if (ended) {
        // The flag is the last thing run() sets, so this join is short.
        m_thread.join();
    } else {
        // A device that hangs in the driver: the thread ends on its own later.
        Log::error(QStringLiteral("[camera] %1 did not stop in time").arg(m_cameraId));
        m_thread.detach();
    }
    m_running = false;
}

QImage CameraFrameSource::lastFrame() const
{
    if (!m_shared)
        return {};
    // The thread replaces the picture under the same lock. Returning a QImage shares its pixels,
    // so the lock is held only briefly.
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->lastFrame;
}

void CameraFrameSource::setFrameTap(FrameTap tap)
{
    if (!m_shared) {
        m_shared = std::make_shared<Shared>();
        m_shared->done = true;
    }
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->tap = std::move(tap);
}

void CameraFrameSource::run(std::shared_ptr<Shared> shared, CameraDevices::Input input)
{
    QPointer<CameraFrameSource> self(this);
    // The failure is logged right here, but the owner's state and signal are touched on the
    // application's thread, and only if the QPointer still finds the object there.
    const auto report = [self](const QString& message) {
        Log::error(QStringLiteral("[camera] ") + message);
        QMetaObject::invokeMethod(
            qApp,
            [self, message] {
                if (self) {
                    self->m_running = false;
                    emit self->failed(message);
                }
            },
            Qt::QueuedConnection);
    };
    // Each way out of run() has to call this, after its libav objects are released; without it
    // stop() would wait for its full timeout and then detach.
    const auto finish = [&] {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->done = true;
        shared->finished.notify_all();
    };

    avdevice_register_all();
    const AVInputFormat* format = av_find_input_format(input.format.toLatin1().constData());
    AVFormatContext* context = avformat_alloc_context();
    context->interrupt_callback = AVIOInterruptCB{&Shared::interrupted, shared.get()};
    // The limit is absolute on the shared clock. It is not renewed before the stream details are
    // probed, so opening and probing share one allowance.
    shared->deadlineMs = shared->clock.elapsed() + OpenTimeoutMs;
    int status = format ? avformat_open_input(&context, input.url.toUtf8().constData(), format, nullptr)
                        : AVERROR_DEMUXER_NOT_FOUND;
    if (status < 0) {
        // A stop during opening also ends in an error status, which is then no failure to report.
        if (!shared->stopping)
            report(QStringLiteral("Cannot open the camera %1: %2")
                       .arg(input.device.localizedName, avText(status)));
        finish();
        return;
    }
    AVCodecContext* decoder = nullptr;
    int streamIndex = -1;
    if (avformat_find_stream_info(context, nullptr) >= 0)
        streamIndex = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex >= 0) {
        const AVCodecParameters* parameters = context->streams[streamIndex]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        // Freeing also nulls the pointer, so a missing codec, bad parameters and a failed open all
        // arrive at the one check below.
        if (decoder && (avcodec_parameters_to_context(decoder, parameters) < 0 ||
                        avcodec_open2(decoder, codec, nullptr) < 0))
            avcodec_free_context(&decoder);
    }
    if (!decoder) {
        report(
            QStringLiteral("The camera %1 gives no picture Kivra can read.").arg(input.device.localizedName));
        avformat_close_input(&context);
        finish();
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    bool failedOnce = false;
    while (!shared->stopping) {
        // Renewed for each read, so the limit applies to the wait for a single packet and not to
        // the whole session.
        shared->deadlineMs = shared->clock.elapsed() + ReadTimeoutMs;
        status = av_read_frame(context, packet);
        if (status == AVERROR(EAGAIN))
            continue;
        if (status < 0) {
            if (!shared->stopping) {
                report(QStringLiteral("The camera %1 stopped: %2")
                           .arg(input.device.localizedName, avText(status)));
                failedOnce = true;
            }
            break;
        }
        // An input can carry other streams, such as sound, whose packets the video decoder must
        // not get.
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet);
            continue;
        }
        // Taken before decoding, so the decoder's time does not shift the stamp. Pictures that
        // come out of the same packet share it.
        const MediaTime time = monotonicNow();
        status = avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        // One packet can yield no picture, one or several. A packet the decoder refuses skips this
        // loop, and reading goes on with the next one.
        while (status >= 0 && avcodec_receive_frame(decoder, frame) >= 0) {
            // A new image for each picture, because the last one may still be held by the tap, a
            // queued signal or lastFrame().
            QImage image(frame->width, frame->height, QImage::Format_RGB32);
            // The scaler is reused until the size or pixel format changes. BGRA bytes are how
            // Format_RGB32 lies in memory on a little-endian machine.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                          nullptr, nullptr);
            if (!scaler || image.isNull())
                continue;
            uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
            int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            // The tap is copied under the lock and called outside it: a tap that calls lastFrame()
            // would otherwise deadlock, as the mutex is not recursive. A tap being replaced may
            // therefore still get one more picture.
            FrameTap tap;
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                shared->lastFrame = image;
                tap = shared->tap;
            }
            if (tap)
                tap(image, time);
            ++shared->frames;
            // The image is captured by value, so it stays valid until the application's thread
            // gets to it.
            QMetaObject::invokeMethod(
                qApp,
                [self, image] {
                    if (self)
                        emit self->frameReady(image);
                },
                Qt::QueuedConnection);
        }
    }
    Q_UNUSED(failedOnce);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&context);
    finish();
}

qint64 CameraFrameSource::framesRead() const
{
    // Counts pictures, not packets, and begins again at zero with each start.
    return m_shared ? m_shared->frames.load() : 0;
}
