#pragma once

#include "recordings/CaptureStream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class AudioRecordStream;
class OwnSoundsHold;
class CompositeFrameGrabber;

// The capture stream of an X11 display at the configured rate, each frame
// stamped on arrival; a frame byte-equal to the one before is idle, any other
// complete. When the filter leaves applications out, frames are composed
// without their windows (CompositeFrameGrabber); otherwise, or without the
// Composite extension (logged once), they are grabbed through libavdevice's
// x11grab with the cursor drawn. The
// computer's sound comes from a PulseAudio record stream on the default sink's
// monitor.
class X11CaptureStream : public CaptureStream, public std::enable_shared_from_this<X11CaptureStream>
{
public:
    X11CaptureStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                     std::weak_ptr<CaptureStreamOutput> output);
    ~X11CaptureStream() override;

    bool addStreamOutput(SampleType type, SerialQueue* queue, QString* error) override;
    void startCapture(Completion completion) override;
    void stopCapture(Completion completion) override;
    void updateContentFilter(const ContentFilter& filter, Completion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override;

private:
    void grab();
    void grabComposed();
    void startSystemAudio();
    // A frame's pixels to the output: idle when equal to the previous frame.
    void deliverFrame(QByteArray pixels, int width, int height, std::shared_ptr<const QByteArray>& previous);
    void deliver(const SampleBuffer& buffer, SampleType type);
    void deliverStop(const std::optional<PlatformError>& error);
    static int interrupted(void* self);
    void shutDown();

    std::mutex m_lock;
    ContentFilter m_filter;
    StreamConfiguration m_configuration;
    std::weak_ptr<CaptureStreamOutput> m_output;
    SerialQueue* m_screenQueue = nullptr;
    SerialQueue* m_audioQueue = nullptr;
    std::shared_ptr<AudioRecordStream> m_systemAudio;
    // Kivra's own sounds wait while the computer's sound is recorded.
    std::unique_ptr<OwnSoundsHold> m_ownSoundsHold;
    struct AVFormatContext* m_grabber = nullptr;
    std::unique_ptr<CompositeFrameGrabber> m_composer;
    std::atomic<int> m_filterVersion{0};
    int m_frameRate = 15;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_pendingFrames{0};
    std::thread m_grabThread;
};
