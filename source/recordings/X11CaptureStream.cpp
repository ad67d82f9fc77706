#include "recordings/X11CaptureStream.h"

#include "foundation/RecordingEngineError.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/desktop/AudioDevices.h"
#include "platform/desktop/AudioRecordStream.h"
#include "platform/desktop/OwnSoundsHold.h"
#include "recordings/CompositeFrameGrabber.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <chrono>

namespace {
std::mutex g_factoryLock;
CaptureStream::Factory g_factory;

// Frames waiting on the sample queue beyond this are dropped on arrival.
constexpr int kMaximumPendingFrames = 8;

CompositeFrameGrabber::Exclusion exclusionOf(const ContentFilter& filter)
{
    CompositeFrameGrabber::Exclusion exclusion;
    for (const ShareableApplication& app : filter.excludedApplications)
        exclusion.processes.insert(app.pid);
    for (const ShareableWindow& window : filter.exceptingWindows)
        exclusion.shown.insert(window.windowID);
    return exclusion;
}

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}
} // namespace

SampleBuffer sampleBufferFromChunk(const AudioChunk& chunk, SampleType type)
{
    SampleBuffer buffer;
    buffer.type = type;
    AudioFormat format;
    format.sampleRate = chunk.format.sampleRate;
    format.channels = chunk.format.channels;
    format.sample = chunk.format.sample == AudioStreamFormat::Sample::Float32 ? AudioFormat::Sample::Float32
                                                                              : AudioFormat::Sample::Int16;
    format.interleaved = true;
    buffer.format = format;
    buffer.sampleCount = int(chunk.frames);
    buffer.audio =
        QByteArray(static_cast<const char*>(chunk.data), qsizetype(chunk.frames) * format.bytesPerFrame());
    buffer.presentationTime = MediaTime::fromMicroseconds(chunk.hostTimeNs / 1000);
    buffer.duration = MediaTime{1, format.sampleRate};
    return buffer;
}

std::shared_ptr<CaptureStream> CaptureStream::make(const ContentFilter& filter,
                                                   const StreamConfiguration& configuration,
                                                   std::weak_ptr<CaptureStreamOutput> output)
{
    Factory factory;
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        factory = g_factory;
    }
    if (factory)
        return factory(filter, configuration, std::move(output));
    return std::make_shared<X11CaptureStream>(filter, configuration, std::move(output));
}

void CaptureStream::setFactoryForTesting(Factory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = std::move(factory);
}

X11CaptureStream::X11CaptureStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                   std::weak_ptr<CaptureStreamOutput> output)
    : m_filter(filter), m_configuration(configuration), m_output(std::move(output))
{
}

X11CaptureStream::~X11CaptureStream()
{
    shutDown();
}

int X11CaptureStream::interrupted(void* self)
{
    return static_cast<X11CaptureStream*>(self)->m_stopping.load() ? 1 : 0;
}

bool X11CaptureStream::addStreamOutput(SampleType type, SerialQueue* queue, QString* error)
{
    std::lock_guard<std::mutex> guard(m_lock);
    switch (type) {
    case SampleType::Screen:
        m_screenQueue = queue;
        return true;
    case SampleType::Audio: {
        const QString monitor = AudioDevices::defaultSinkMonitor();
        if (monitor.isEmpty()) {
            if (error)
                *error = QStringLiteral("No sound server answers");
            return false;
        }
        AudioStreamFormat requested;
        requested.sample = AudioStreamFormat::Sample::Float32;
        requested.sampleRate = 48000;
        requested.channels = 2;
        auto input = std::make_shared<AudioRecordStream>(monitor, requested);
        input->setFailureHandler([monitor](const QString& failure) {
            Log::error(QStringLiteral("[re] system audio %1 stopped: %2").arg(monitor, failure));
        });
        if (!input->waitUntilReady(3000)) {
            if (error)
                *error = QStringLiteral("Cannot record from %1: %2").arg(monitor, input->errorString());
            return false;
        }
        m_systemAudio = std::move(input);
        m_audioQueue = queue;
        return true;
    }
    case SampleType::Microphone:
        // The microphone is recorded through a record stream of its own.
        if (error)
            *error = QStringLiteral("This stream does not capture the microphone");
        return false;
    }
    return false;
}

void X11CaptureStream::startCapture(Completion completion)
{
    avdevice_register_all();
    QRect source;
    QByteArray display;
    int frameRate = 15;
    bool showsCursor = true;
    CompositeFrameGrabber::Exclusion exclusion;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const QRect frame = m_filter.display.frame;
        source = m_configuration.sourceRect.isEmpty() ? QRect(QPoint(0, 0), frame.size())
                                                      : m_configuration.sourceRect;
        source.translate(frame.topLeft());
        display = m_filter.display.xDisplay.isEmpty() ? qgetenv("DISPLAY") : m_filter.display.xDisplay;
        frameRate = m_configuration.frameRate;
        showsCursor = m_configuration.showsCursor;
        exclusion = exclusionOf(m_filter);
    }
    Log::info(QStringLiteral("[re] screen area: %1x%2+%3+%4")
                  .arg(source.width())
                  .arg(source.height())
                  .arg(source.x())
                  .arg(source.y()));
    if (!exclusion.processes.isEmpty()) {
        QString reason;
        m_composer = CompositeFrameGrabber::open(display, source, showsCursor, &reason);
        if (m_composer) {
            m_composer->setExclusion(exclusion);
            m_stopping = false;
            m_frameRate = frameRate;
            m_grabThread = std::thread([this] { grabComposed(); });
            startSystemAudio();
            completion(std::nullopt);
            return;
        }
        static std::once_flag logged;
        std::call_once(logged, [&reason] {
            Log::info(QStringLiteral("[re] Kivra's own windows stay in the recording: ") + reason);
        });
    }
    const AVInputFormat* x11grab = av_find_input_format("x11grab");
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "framerate", frameRate, 0);
    av_dict_set(&options, "video_size",
                QStringLiteral("%1x%2").arg(source.width()).arg(source.height()).toLatin1().constData(), 0);
    av_dict_set_int(&options, "grab_x", source.x(), 0);
    av_dict_set_int(&options, "grab_y", source.y(), 0);
    av_dict_set_int(&options, "draw_mouse", showsCursor ? 1 : 0, 0);
    AVFormatContext* context = avformat_alloc_context();
    context->interrupt_callback = AVIOInterruptCB{&X11CaptureStream::interrupted, this};
    const int status = x11grab ? avformat_open_input(&context, display.constData(), x11grab, &options)
                               : AVERROR_DEMUXER_NOT_FOUND;
    av_dict_free(&options);
    if (status < 0) {
        completion(PlatformError{QStringLiteral("Kivra.CaptureStream"),
                                 status,
                                 {},
                                 QStringLiteral("Cannot grab %1 of display %2: %3")
                                     .arg(QStringLiteral("%1x%2+%3+%4")
                                              .arg(source.width())
                                              .arg(source.height())
                                              .arg(source.x())
                                              .arg(source.y()),
                                          QString::fromLocal8Bit(display), avError(status))});
        return;
    }
    m_grabber = context;
    m_stopping = false;
    m_grabThread = std::thread([this] { grab(); });
    startSystemAudio();
    completion(std::nullopt);
}

void X11CaptureStream::startSystemAudio()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_systemAudio)
        return;
    m_ownSoundsHold = std::make_unique<OwnSoundsHold>();
    std::weak_ptr<X11CaptureStream> weak = weak_from_this();
    m_systemAudio->installTap([weak](const AudioChunk& chunk) {
        if (auto self = weak.lock())
            self->deliver(sampleBufferFromChunk(chunk, SampleType::Audio), SampleType::Audio);
    });
    QString error;
    if (!m_systemAudio->start(&error))
        Log::error(QStringLiteral("[re] system audio did not start: ") + error);
}

void X11CaptureStream::shutDown()
{
    m_stopping = true;
    if (m_grabThread.joinable())
        m_grabThread.join();
    if (m_grabber)
        avformat_close_input(&m_grabber);
    m_composer.reset();
    std::shared_ptr<AudioRecordStream> audio;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        audio = std::move(m_systemAudio);
        m_ownSoundsHold.reset();
    }
    if (audio) {
        audio->removeTap();
        audio->stop();
    }
}

void X11CaptureStream::stopCapture(Completion completion)
{
    shutDown();
    if (completion)
        completion(std::nullopt);
}

void X11CaptureStream::updateContentFilter(const ContentFilter& filter, Completion completion)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_filter.excludedApplications = filter.excludedApplications;
        m_filter.exceptingWindows = filter.exceptingWindows;
    }
    ++m_filterVersion;
    if (completion)
        completion(std::nullopt);
}

void X11CaptureStream::updateConfiguration(const StreamConfiguration& configuration, Completion completion)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_configuration.captureMicrophone = configuration.captureMicrophone;
        m_configuration.microphoneCaptureDeviceID = configuration.microphoneCaptureDeviceID;
    }
    if (completion)
        completion(std::nullopt);
}

void X11CaptureStream::deliver(const SampleBuffer& buffer, SampleType type)
{
    SerialQueue* queue = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        queue = type == SampleType::Screen ? m_screenQueue : m_audioQueue;
    }
    if (!queue || m_stopping)
        return;
    if (type == SampleType::Screen) {
        if (m_pendingFrames.load() >= kMaximumPendingFrames)
            return;
        ++m_pendingFrames;
    }
    std::weak_ptr<X11CaptureStream> weak = weak_from_this();
    queue->async([weak, buffer, type] {
        auto self = weak.lock();
        if (!self)
            return;
        if (type == SampleType::Screen)
            --self->m_pendingFrames;
        if (auto output = self->m_output.lock())
            output->streamDidOutputSampleBuffer(self.get(), buffer, type);
    });
}

void X11CaptureStream::deliverStop(const std::optional<PlatformError>& error)
{
    SerialQueue* queue = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        queue = m_screenQueue;
    }
    std::weak_ptr<X11CaptureStream> weak = weak_from_this();
    auto report = [weak, error] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto output = self->m_output.lock())
            output->streamDidStopWithError(self.get(), error);
    };
    if (queue)
        queue->async(report);
    else
        Dispatch::background(report);
}

void X11CaptureStream::deliverFrame(QByteArray pixels, int width, int height,
                                    std::shared_ptr<const QByteArray>& previous)
{
    SampleBuffer buffer;
    buffer.type = SampleType::Screen;
    buffer.presentationTime = monotonicNow();
    buffer.width = width;
    buffer.height = height;
    buffer.stride = height > 0 ? int(pixels.size()) / height : 0;
    if (previous && *previous == pixels) {
        buffer.frameStatus = FrameStatus::Idle;
        buffer.pixels = previous;
    } else {
        buffer.frameStatus = FrameStatus::Complete;
        buffer.pixels = std::make_shared<const QByteArray>(std::move(pixels));
        previous = buffer.pixels;
    }
    deliver(buffer, SampleType::Screen);
}

void X11CaptureStream::grab()
{
    AVPacket* packet = av_packet_alloc();
    std::shared_ptr<const QByteArray> previous;
    const AVCodecParameters* parameters = m_grabber->streams[0]->codecpar;
    const int width = parameters->width;
    const int height = parameters->height;
    while (!m_stopping) {
        const int status = av_read_frame(m_grabber, packet);
        if (status == AVERROR(EAGAIN))
            continue;
        if (status < 0) {
            if (!m_stopping) {
                Log::error(QStringLiteral("[re] screen grab ended: %1").arg(avError(status)));
                deliverStop(RecordingEngineError::systemStoppedCapture(
                    QStringLiteral("The display stopped delivering frames: %1").arg(avError(status))));
            }
            break;
        }
        deliverFrame(QByteArray(reinterpret_cast<const char*>(packet->data), packet->size), width, height,
                     previous);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void X11CaptureStream::grabComposed()
{
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::microseconds(1000000 / qMax(1, m_frameRate));
    std::shared_ptr<const QByteArray> previous;
    int version = m_filterVersion.load();
    int leftOut = -1;
    auto next = Clock::now();
    const QSize size = m_composer->size();
    while (!m_stopping) {
        const int current = m_filterVersion.load();
        if (current != version) {
            version = current;
            std::lock_guard<std::mutex> guard(m_lock);
            m_composer->setExclusion(exclusionOf(m_filter));
        }
        QString error;
        std::optional<QByteArray> frame = m_composer->grab(&error);
        if (!frame) {
            if (!m_stopping) {
                Log::error(QStringLiteral("[re] screen grab ended: ") + error);
                deliverStop(RecordingEngineError::systemStoppedCapture(
                    QStringLiteral("The display stopped delivering frames: ") + error));
            }
            break;
        }
        if (m_composer->leftOutCount() != leftOut) {
            leftOut = m_composer->leftOutCount();
            Log::info(QStringLiteral("[re] composed frames leave out %1 window(s) of ours").arg(leftOut));
        }
        // Handed on as it is: a frame is megabytes.
        deliverFrame(std::move(*frame), size.width(), size.height(), previous);
        // Paced like a grab: the next frame is due one interval after this
        // one; a late frame does not make the next ones come sooner.
        next += interval;
        const auto now = Clock::now();
        if (next < now)
            next = now;
        while (!m_stopping && Clock::now() < next)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(20)));
    }
}
