#pragma once

#include "recordings/QueuedCaptureStream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class CompositeFrameGrabber;

// The capture stream of an X11 display at the configured rate, each frame
// stamped on arrival; a frame byte-equal to the one before is idle, any other
// complete. When the filter leaves applications out, frames are composed
// without their windows (CompositeFrameGrabber); otherwise, or without the
// Composite extension (logged once), they are grabbed through libavdevice's
// x11grab with the cursor drawn.
class X11CaptureStream : public QueuedCaptureStream
{
public:
    X11CaptureStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                     std::weak_ptr<CaptureStreamOutput> output);
    ~X11CaptureStream() override;

    void startCapture(Completion completion) override;
    void stopCapture(Completion completion) override;
    void updateContentFilter(const ContentFilter& filter, Completion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override;

private:
    void grab();
    void grabComposed();
    static int interrupted(void* self);
    void shutDown();

    std::mutex m_lock;
    ContentFilter m_filter;
    StreamConfiguration m_configuration;
    struct AVFormatContext* m_grabber = nullptr;
    std::unique_ptr<CompositeFrameGrabber> m_composer;
    std::atomic<int> m_filterVersion{0};
    int m_frameRate = 15;
    std::thread m_grabThread;
};
