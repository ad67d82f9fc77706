/*
 * Captures an X screen area on a thread of its own and hands each frame to the queued base stream.
 * startCapture() picks one of two loops for the whole run: composed frames when applications are
 * excluded and the composer opens, otherwise packets from libavdevice. Filter changes reach the
 * composing loop through a version counter, with the lists themselves under the mutex. Stopping
 * sets a flag that both loops and the libav interrupt callback watch, then joins the thread before
 * what it reads from is released.
 */
#include "recordings/X11CaptureStream.h"

#include "foundation/RecordingEngineError.h"
#include "platform/Log.h"
#include "recordings/CompositeFrameGrabber.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <chrono>

namespace {
// Applications are matched by process id and excepted windows by window id. Callers pass the
// member filter by reference, so they hold m_lock during the call.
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

X11CaptureStream::X11CaptureStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                   std::weak_ptr<CaptureStreamOutput> output)
    : QueuedCaptureStream(std::move(output)), m_filter(filter), m_configuration(configuration)
{
}

X11CaptureStream::~X11CaptureStream()
{
    // The thread captures this, and destroying a std::thread that is still joinable would end the
    // process, so it is joined here first.
    shutDown();
}

int X11CaptureStream::interrupted(void* self)
{
    // libav polls this during blocking calls; a nonzero answer makes it give up, which lets
    // shutDown() join a thread that is waiting inside a read.
    return static_cast<X11CaptureStream*>(self)->m_stopping.load() ? 1 : 0;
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
        // Everything needed from the filter and configuration is copied here, so the slow opening
        // below runs without the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        const QRect frame = m_filter.display.frame;
        source = m_configuration.sourceRect.isEmpty() ? QRect(QPoint(0, 0), frame.size())
                                                      : m_configuration.sourceRect;
        // The configured rectangle is relative to the display, while the grab wants X screen
        // coordinates. A display at 1920,0 with a rectangle at 100,50 is grabbed from 2020,50; an
        // empty rectangle means the whole display.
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
    // Decided once per start. Excepted windows alone do not select the composer, and a filter
    // update cannot switch loops later: grab() never looks at the filter.
    if (!exclusion.processes.isEmpty()) {
        QString reason;
        m_composer = CompositeFrameGrabber::open(display, source, showsCursor, &reason);
        if (m_composer) {
            m_composer->setExclusion(exclusion);
            // The flag and the rate are set before the thread exists, because its loop reads both
            // from the beginning; a flag left over from an earlier stop would end it at once.
            m_stopping = false;
            m_frameRate = frameRate;
            m_grabThread = std::thread([this] { grabComposed(); });
            startSystemAudio();
            completion(std::nullopt);
            return;
        }
        // Static, so the reason is logged once per process and not once per stream. Control then
        // falls through to the plain grab.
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
    // Allocated by hand so that the interrupt callback is already in place while the input is
    // being opened.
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
    // Stored only after a successful open: avformat_open_input() frees the context when it fails,
    // so shutDown() must not see that pointer.
    m_grabber = context;
    m_stopping = false;
    m_grabThread = std::thread([this] { grab(); });
    startSystemAudio();
    completion(std::nullopt);
}

void X11CaptureStream::shutDown()
{
    // The order matters: the loops use the grabber and the composer without a lock, so both may go
    // only after the join. A second call finds no thread to join and no grabber to close, as
    // closing nulls the pointer.
    m_stopping = true;
    if (m_grabThread.joinable())
        m_grabThread.join();
    if (m_grabber)
        avformat_close_input(&m_grabber);
    m_composer.reset();
    stopSystemAudio();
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
        // Only the two lists are taken over. The display stays, since the running grab was opened
        // for its area.
        m_filter.excludedApplications = filter.excludedApplications;
        m_filter.exceptingWindows = filter.exceptingWindows;
    }
    // Raised after the lists are stored, so a loop that sees the new number also finds the new
    // lists.
    ++m_filterVersion;
    if (completion)
        completion(std::nullopt);
}

void X11CaptureStream::updateConfiguration(const StreamConfiguration& configuration, Completion completion)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The source rectangle, frame rate and cursor setting keep the values the capture was
        // started with.
        m_configuration.captureMicrophone = configuration.captureMicrophone;
        m_configuration.microphoneCaptureDeviceID = configuration.microphoneCaptureDeviceID;
    }
    if (completion)
        completion(std::nullopt);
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
        // No frame is ready yet, which is not an end of the stream.
        if (status == AVERROR(EAGAIN))
            continue;
        if (status < 0) {
            // Stopping interrupts the read and so also ends in an error; only an error nobody
            // asked for is reported as a stop.
            if (!m_stopping) {
                Log::error(QStringLiteral("[re] screen grab ended: %1").arg(avError(status)));
                deliverStop(RecordingEngineError::systemStoppedCapture(
                    QStringLiteral("The display stopped delivering frames: %1").arg(avError(status))));
            }
            break;
        }
        // The QByteArray copies the packet's bytes, so the packet can be released right after. The
        // variable previous lives across the loop to carry the last frame into the comparison.
        deliverFrame(QByteArray(reinterpret_cast<const char*>(packet->data), packet->size), width, height,
                     monotonicNow(), previous);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void X11CaptureStream::grabComposed()
{
    using Clock = std::chrono::steady_clock;
    // A rate of 15 gives 66666 microseconds; qMax keeps a rate of zero from dividing by zero.
    const auto interval = std::chrono::microseconds(1000000 / qMax(1, m_frameRate));
    std::shared_ptr<const QByteArray> previous;
    int version = m_filterVersion.load();
    // No count of windows equals -1, so the first frame logs its number even when it is 0.
    int leftOut = -1;
    auto next = Clock::now();
    const QSize size = m_composer->size();
    while (!m_stopping) {
        // Comparing an atomic avoids taking the lock for each frame. Several updates between two
        // frames collapse into one, which uses the newest lists.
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
        deliverFrame(std::move(*frame), size.width(), size.height(), monotonicNow(), previous);
        // Paced like a grab: the next frame is due one interval after this
        // one; a late frame does not make the next ones come sooner.
        next += interval;
        const auto now = Clock::now();
        // With an interval of 66 ms, a frame due by 66 but finished at 90 moves the schedule to
        // 90: the next grab begins at once and the one after it is due at 156.
        if (next < now)
            next = now;
        // Sleeping in slices of at most 20 ms lets a stop be noticed soon even at one frame per
        // second.
        while (!m_stopping && Clock::now() < next)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(20)));
    }
}
