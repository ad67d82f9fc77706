/*
 * Carries frames and system sound from the threads that produce them to the output, on the serial
 * queues given to addStreamOutput(). Frames enter through deliverFrame() and sound through the tap
 * of startSystemAudio(); both pass through deliver(). m_queueLock guards the queue pointers and
 * the audio stream, and posted work holds weak references, so it keeps neither the stream nor the
 * output alive while it waits. The audio output must be added before startSystemAudio(), which
 * otherwise does nothing.
 */
#include "recordings/QueuedCaptureStream.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/desktop/AudioDevices.h"
#include "platform/desktop/AudioRecordStream.h"
#include "platform/desktop/OwnSoundsHold.h"

namespace {
// Frames waiting on the sample queue beyond this are dropped on arrival.
constexpr int kMaximumPendingFrames = 8;
} // namespace

// Copies the samples, so the buffer can wait on a queue after the chunk's memory is reused. The
// duration is that of one sample, 1/48000 s at 48 kHz, while sampleCount gives the length.
// Nanoseconds are cut to whole microseconds: 1,234,567 becomes 1234.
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

QueuedCaptureStream::QueuedCaptureStream(std::weak_ptr<CaptureStreamOutput> output)
    : m_output(std::move(output))
{
}

QueuedCaptureStream::~QueuedCaptureStream()
{
    // weak_from_this() has expired by now, so a tap call arriving during the stop delivers
    // nothing.
    stopSystemAudio();
}

bool QueuedCaptureStream::addStreamOutput(SampleType type, SerialQueue* queue, QString* error)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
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
        // This wait holds m_queueLock, which deliver() also takes, so outputs belong before the
        // capture starts.
        if (!input->waitUntilReady(3000)) {
            if (error)
                *error = QStringLiteral("Cannot record from %1: %2").arg(monitor, input->errorString());
            return false;
        }
        // Stored once the stream is ready, so a failed attempt leaves the earlier stream and queue
        // in place.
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

void QueuedCaptureStream::startSystemAudio()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_systemAudio)
        return;
    m_ownSoundsHold = std::make_unique<OwnSoundsHold>();
    // The tap belongs to a stream this object owns; a strong reference in it would form a cycle
    // and keep both alive.
    std::weak_ptr<QueuedCaptureStream> weak = weak_from_this();
    m_systemAudio->installTap([weak](const AudioChunk& chunk) {
        if (auto self = weak.lock())
            self->deliver(sampleBufferFromChunk(chunk, SampleType::Audio), SampleType::Audio);
    });
    QString error;
    // A failed start is logged and not returned, so the caller carries on without sound.
    if (!m_systemAudio->start(&error))
        Log::error(QStringLiteral("[re] system audio did not start: ") + error);
}

void QueuedCaptureStream::stopSystemAudio()
{
    std::shared_ptr<AudioRecordStream> audio;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        // Taken out under the lock but stopped outside it: a tap call in progress needs
        // m_queueLock in deliver(), and stopping with the lock held could deadlock. A second call
        // finds null and does nothing, so the destructor may repeat an earlier stop.
        audio = std::move(m_systemAudio);
        m_ownSoundsHold.reset();
    }
    if (audio) {
        audio->removeTap();
        audio->stop();
    }
}

void QueuedCaptureStream::deliver(const SampleBuffer& buffer, SampleType type)
{
    SerialQueue* queue = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        queue = type == SampleType::Screen ? m_screenQueue : m_audioQueue;
    }
    if (!queue || m_stopping)
        return;
    if (type == SampleType::Screen) {
        // With eight frames waiting, the ninth is dropped, which bounds the memory a slow output
        // can tie up. Sound is not counted or dropped here.
        if (m_pendingFrames.load() >= kMaximumPendingFrames)
            return;
        ++m_pendingFrames;
    }
    std::weak_ptr<QueuedCaptureStream> weak = weak_from_this();
    queue->async([weak, buffer, type] {
        auto self = weak.lock();
        if (!self)
            return;
        // Counted down before the output is looked up, so a vanished output cannot leave the count
        // high. The frame being handled no longer counts as waiting.
        if (type == SampleType::Screen)
            --self->m_pendingFrames;
        if (auto output = self->m_output.lock())
            output->streamDidOutputSampleBuffer(self.get(), buffer, type);
    });
}

// Goes through the screen queue, so the output hears of the stop after the frames queued before
// it. Unlike deliver() it ignores m_stopping, and without a screen queue it reports from a
// background thread.
void QueuedCaptureStream::deliverStop(const std::optional<PlatformError>& error)
{
    SerialQueue* queue = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        queue = m_screenQueue;
    }
    std::weak_ptr<QueuedCaptureStream> weak = weak_from_this();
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

// `previous` is the caller's record of the last distinct frame, read and replaced here without a
// lock, so calls sharing it must not overlap.
void QueuedCaptureStream::deliverFrame(QByteArray pixels, int width, int height, MediaTime time,
                                       std::shared_ptr<const QByteArray>& previous)
{
    SampleBuffer buffer;
    buffer.type = SampleType::Screen;
    buffer.presentationTime = time;
    buffer.width = width;
    buffer.height = height;
    // Rows are taken as equally long: 8,294,400 bytes over 1080 rows give a stride of 7680.
    buffer.stride = height > 0 ? int(pixels.size()) / height : 0;
    // A byte-for-byte match makes the frame idle. It shares the earlier buffer, so idle frames
    // carry pixels too and the new copy is let go.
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
