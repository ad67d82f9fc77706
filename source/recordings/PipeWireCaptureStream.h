#pragma once

#include "recordings/QueuedCaptureStream.h"

#include <QRect>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class PortalScreenCast;
struct PipeWireLibrary;
struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_registry;
struct spa_pod;

// The capture stream of a Wayland session: the desktop's screen cast portal
// gives one monitor as a PipeWire video stream (asking the user the first
// time; the token it gives back, kept in the settings, spares the question
// next time), and the stream's frames are cropped to the recorded area and
// handed on as BGR0 pixels, stamped with the buffers' own times. A compositor
// sends frames only when the screen changes, so while none comes the last
// frame is repeated, idle, at the frame rate. The stream ending (the producer
// gone, the connection broken) stops the capture with an error; the desktop
// closing the session stops it as the user's own stop. The computer's sound is
// recorded as on X11.
class PipeWireCaptureStream : public QueuedCaptureStream
{
public:
    PipeWireCaptureStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                          std::weak_ptr<CaptureStreamOutput> output);
    ~PipeWireCaptureStream() override;

    void startCapture(Completion completion) override;
    void stopCapture(Completion completion) override;
    // The screen cast shows the whole monitor: windows cannot be left out.
    void updateContentFilter(const ContentFilter& filter, Completion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override;

    // The part of a frame of `frameSize` pixels that shows `area` (display
    // coordinates on a display of `displaySize`), within the frame.
    static QRect cropOf(const QRect& area, const QSize& displaySize, const QSize& frameSize);

    // Called on PipeWire's thread.
    void onStateChanged(int state, const char* error);
    void onFormatChanged(const spa_pod* format);
    void onProcess();
    void onNodeRemoved(quint32 id);
    void onCoreError(quint32 id, int result, const char* message);

private:
    std::optional<PlatformError> openPortal();
    std::optional<PlatformError> connectStream(int fd);
    // The stream ended under us: reported after a grace for the desktop's Closed.
    void lost(const QString& reason);
    void ended(const PlatformError& error);
    void repeatIdleFrames();
    void shutDown();

    ContentFilter m_filter;
    StreamConfiguration m_configuration;
    const PipeWireLibrary* m_pw = nullptr;
    std::unique_ptr<PortalScreenCast, void (*)(PortalScreenCast*)> m_portal;
    quint32 m_nodeId = 0;
    QSize m_logicalSize;
    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    pw_registry* m_registry = nullptr;
    struct Hooks;
    std::unique_ptr<Hooks> m_hooks;

    // Set on PipeWire's thread, read where the capture starts.
    bool m_negotiated = false;
    bool m_streaming = false;
    QString m_failure;

    // The negotiated frames and the last one handed on.
    std::mutex m_frameLock;
    std::condition_variable m_idleWake;
    quint32 m_format = 0;
    QSize m_frameSize;
    QRect m_crop;
    std::shared_ptr<const QByteArray> m_previous;
    MediaTime m_lastTime;
    bool m_delivered = false;
    qint64 m_firstPtsNs = -1;
    MediaTime m_firstTime;
    // When the stream was lost (monotonic microseconds; 0 while it runs), and why.
    qint64 m_lostAt = 0;
    QString m_lostReason;
    std::thread m_idleThread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_ended{false};
};
