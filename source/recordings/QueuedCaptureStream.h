#pragma once

#include "recordings/CaptureStream.h"

#include <atomic>
#include <memory>
#include <mutex>

class AudioRecordStream;
class OwnSoundsHold;

// What the capture streams share: frames and the computer's sound handed to
// the outputs' serial queues (frames dropped on arrival while too many wait),
// a frame byte-equal to the one before delivered as idle, the stop reported on
// the frames' queue. The computer's sound comes from a PulseAudio record
// stream on the default sink's monitor.
class QueuedCaptureStream : public CaptureStream, public std::enable_shared_from_this<QueuedCaptureStream>
{
public:
    explicit QueuedCaptureStream(std::weak_ptr<CaptureStreamOutput> output);
    ~QueuedCaptureStream() override;

    bool addStreamOutput(SampleType type, SerialQueue* queue, QString* error) override;

protected:
    void startSystemAudio();
    void stopSystemAudio();
    // A frame's BGR0 pixels to the output: idle when equal to the previous frame.
    void deliverFrame(QByteArray pixels, int width, int height, MediaTime time,
                      std::shared_ptr<const QByteArray>& previous);
    void deliver(const SampleBuffer& buffer, SampleType type);
    void deliverStop(const std::optional<PlatformError>& error);

    // Set while the stream is being taken down: nothing more is delivered.
    std::atomic<bool> m_stopping{false};

private:
    std::mutex m_queueLock;
    std::weak_ptr<CaptureStreamOutput> m_output;
    SerialQueue* m_screenQueue = nullptr;
    SerialQueue* m_audioQueue = nullptr;
    std::shared_ptr<AudioRecordStream> m_systemAudio;
    // Kivra's own sounds wait while the computer's sound is recorded.
    std::unique_ptr<OwnSoundsHold> m_ownSoundsHold;
    std::atomic<int> m_pendingFrames{0};
};
