/*
 * Records a monitor through the desktop's screen cast portal and PipeWire. startCapture() loads
 * the library, opens the portal, connects to its node and waits until video is negotiated and
 * streaming. From then on PipeWire's loop thread copies frames out in onProcess(), while an idle
 * thread repeats the last picture when the screen is still and reports a lost stream. The two
 * share the crop, the last time and the last picture under m_frameLock. However a capture breaks
 * off, ended() reports it once; shutDown() takes everything apart in a fixed order.
 */
#include "recordings/PipeWireCaptureStream.h"

#include "foundation/RecordingEngineError.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/desktop/PortalScreenCast.h"
#include "recordings/PipeWireLibrary.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <unistd.h>

namespace {
// The stream must be negotiated this long after it is connected.
constexpr int kStartLimitSeconds = 10;
// A frame larger than this (16K × 16K pixels) is not read.
constexpr qint64 kMaximumPixels = qint64(16384) * 16384;
// The stream lost, the desktop's Closed may follow this long after.
constexpr qint64 kClosedGraceUs = 1000000;
// Buffer times further than this from our clock are re-anchored to it.
constexpr qint64 kMaximumDriftUs = 250000;

// The codes tell the steps of a start apart: 1 no portal, 2 portal not opened, 3 no PipeWire
// library, 4 no remote descriptor, 5 connecting failed, 6 no usable video. A refusal by the user
// has its own code from RecordingEngineError.
PlatformError castError(qint64 code, const QString& description)
{
    return PlatformError{QStringLiteral("Kivra.ScreenCast"), code, {}, description};
}

// The deleter of m_portal. It closes the session first, then deletes at once only on the portal's
// own thread; from another thread the deletion is posted to the thread the object lives on, as
// QObject requires.
void destroyPortal(PortalScreenCast* portal)
{
    if (!portal)
        return;
    portal->close();
    // After a failed start it still lives on the thread that opened it.
    if (portal->thread() == QThread::currentThread())
        delete portal;
    else
        portal->deleteLater();
}

// True for layouts whose first and third bytes must change places to become blue first.
bool isRedFirst(quint32 format)
{
    return format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
}
} // namespace

// PipeWire's listeners, forwarding to the stream.
struct PipeWireCaptureStream::Hooks
{
    // PipeWire keeps pointers to these hooks and event tables instead of copying them, so they
    // must stay in place for as long as the proxies and the stream exist.
    spa_hook streamListener{};
    spa_hook coreListener{};
    spa_hook registryListener{};
    pw_stream_events streamEvents{};
    pw_core_events coreEvents{};
    pw_registry_events registryEvents{};
};

// Opens nothing yet: the portal and PipeWire are first touched in startCapture().
PipeWireCaptureStream::PipeWireCaptureStream(const ContentFilter& filter,
                                             const StreamConfiguration& configuration,
                                             std::weak_ptr<CaptureStreamOutput> output)
    : QueuedCaptureStream(std::move(output)), m_filter(filter), m_configuration(configuration),
      m_portal(nullptr, &destroyPortal)
{
}

PipeWireCaptureStream::~PipeWireCaptureStream()
{
    shutDown();
}

// Converts an area in the display's logical units to pixels of the frame. With a 1920x1080 display
// sent as 3840x2160 both factors are 2, so an area of 800x600 at (100, 50) becomes 1600x1200 at
// (200, 100). An empty area or unknown display size means the whole frame. The intersection keeps
// reads inside the frame; an area fully outside gives an empty crop, for which onProcess()
// delivers nothing.
QRect PipeWireCaptureStream::cropOf(const QRect& area, const QSize& displaySize, const QSize& frameSize)
{
    const QRect frame(QPoint(0, 0), frameSize);
    if (area.isEmpty() || displaySize.isEmpty())
        return frame;
    const double sx = double(frameSize.width()) / displaySize.width();
    const double sy = double(frameSize.height()) / displaySize.height();
    const QRect scaled(qRound(area.x() * sx), qRound(area.y() * sy), qRound(area.width() * sx),
                       qRound(area.height() * sy));
    return scaled.intersected(frame);
}

// Fills m_nodeId and m_logicalSize, which connectStream() and the crop depend on. On failure the
// caller drops the portal.
std::optional<PlatformError> PipeWireCaptureStream::openPortal()
{
    QString reason;
    if (!PortalScreenCast::isAvailable(&reason))
        return castError(1, QStringLiteral("Kivra cannot record the screen: the desktop has no screen cast "
                                           "portal (org.freedesktop.portal.ScreenCast): %1")
                                .arg(reason));
    m_portal.reset(new PortalScreenCast());
    PortalScreenCast::Options options;
    options.showsCursor = m_configuration.showsCursor;
    // The token of an earlier session lets the desktop restore that choice instead of asking the
    // user again.
    options.restoreToken = VeskPreferences::screenCastRestoreToken();
    bool refused = false;
    if (!m_portal->open(options, &reason, &refused)) {
        if (refused)
            return castError(RecordingEngineError::ScreenCastRefused,
                             QStringLiteral("Kivra may not record the screen: ") + reason);
        return castError(2, QStringLiteral("Kivra cannot record the screen: ") + reason);
    }
    // Saved as soon as the session is open, so a later failure in the start does not lose the new
    // token.
    if (m_portal->restoreToken() != options.restoreToken)
        VeskPreferences::setScreenCastRestoreToken(m_portal->restoreToken());
    // The stream of the recorded display; the first when none starts there.
    const PortalScreenCast::Stream* chosen = &m_portal->streams().first();
    for (const PortalScreenCast::Stream& stream : m_portal->streams())
        if (stream.position == m_filter.display.frame.topLeft())
            chosen = &stream;
    m_nodeId = chosen->nodeId;
    // This size is the unit of the configured source rectangle, so cropOf() scales from it; the
    // display's own size stands in when the portal reports none.
    m_logicalSize = chosen->size.isEmpty() ? m_filter.display.frame.size() : chosen->size;
    return std::nullopt;
}

// Runs the steps in order and calls the completion once, with the error of the first step that
// fails or with nothing. It blocks while the portal is open for an answer and while
// connectStream() waits.
void PipeWireCaptureStream::startCapture(Completion completion)
{
    QString reason;
    m_pw = PipeWireLibrary::load(&reason);
    if (!m_pw) {
        completion(castError(3, QStringLiteral("Kivra cannot record the screen: ") + reason));
        return;
    }
    if (const std::optional<PlatformError> failure = openPortal()) {
        m_portal.reset();
        completion(failure);
        return;
    }
    const int fd = m_portal->openPipeWireRemote(&reason);
    if (fd < 0) {
        m_portal.reset();
        completion(castError(4, QStringLiteral("Kivra cannot record the screen: ") + reason));
        return;
    }
    // From here a failure may leave a loop, context or stream half built, so shutDown() cleans up
    // rather than a plain reset of the portal; it checks each handle before releasing it.
    if (const std::optional<PlatformError> failure = connectStream(fd)) {
        shutDown();
        completion(failure);
        return;
    }
    // Held weakly so that the portal, which this object owns, does not keep its owner alive in
    // return.
    std::weak_ptr<QueuedCaptureStream> weak = weak_from_this();
    m_portal->onClosedByDesktop([weak] {
        if (auto self = std::static_pointer_cast<PipeWireCaptureStream>(weak.lock()))
            self->ended(PlatformError{RecordingEngineError::Domain,
                                      RecordingEngineError::UserStoppedSharing,
                                      {},
                                      QStringLiteral("The desktop ended the screen cast")});
    });
    if (!m_filter.excludedApplications.isEmpty())
        Log::info(QStringLiteral("[re] the screen cast shows the whole monitor, Kivra's own windows too"));
    // Until this is set ended() stays silent, so a failure during the start reaches the caller
    // through the completion alone and not also as a stop.
    m_started = true;
    // Started only now, as the idle thread has nothing to repeat or report before the stream runs.
    // shutDown() joins it, which is why it may use the bare this pointer.
    m_idleThread = std::thread([this] { repeatIdleFrames(); });
    startSystemAudio();
    completion(std::nullopt);
}

// Connects to the portal's node and waits for video. Needs m_pw, m_nodeId and m_logicalSize to be
// set. On failure it leaves what it built in the members for shutDown(), but always returns with
// the loop unlocked.
std::optional<PlatformError> PipeWireCaptureStream::connectStream(int fd)
{
    m_hooks = std::make_unique<Hooks>();
    m_loop = m_pw->threadLoopNew("kivra-screen-cast", nullptr);
    m_context = m_loop ? m_pw->contextNew(m_pw->threadLoopGetLoop(m_loop), nullptr, 0) : nullptr;
    // No connection has taken the descriptor yet, so it has to be closed here or it would leak.
    if (!m_context || m_pw->threadLoopStart(m_loop) < 0) {
        ::close(fd);
        return castError(5, QStringLiteral("Kivra cannot record the screen: PipeWire's loop did not start"));
    }
    // The loop thread is already running. Holding its lock keeps the callbacks out until the wait
    // below releases it, so none of them sees a half-built set of members.
    m_pw->threadLoopLock(m_loop);
    // Every early return below must give the lock back: shutDown() stops the loop, and its thread
    // could not finish while the lock is held.
    const auto unlockWith = [this](const PlatformError& error) {
        m_pw->threadLoopUnlock(m_loop);
        return std::optional<PlatformError>(error);
    };
    // The core owns the descriptor from here on.
    m_core = m_pw->contextConnectFd(m_context, fd, nullptr, 0);
    if (!m_core)
        return unlockWith(
            castError(5, QStringLiteral("Kivra cannot record the screen: the PipeWire connection "
                                        "of the desktop portal did not open (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    Hooks& hooks = *m_hooks;
    hooks.coreEvents.version = PW_VERSION_CORE_EVENTS;
    // PipeWire takes plain C function pointers, so the lambdas capture nothing and get this object
    // back through the data pointer given at registration.
    hooks.coreEvents.error = [](void* data, uint32_t id, int, int result, const char* message) {
        static_cast<PipeWireCaptureStream*>(data)->onCoreError(id, result, message);
    };
    pw_core_add_listener(m_core, &hooks.coreListener, &hooks.coreEvents, this);
    // Watched only for removals: a node that disappears is noticed by its id in onNodeRemoved().
    m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
    hooks.registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    hooks.registryEvents.global_remove = [](void* data, uint32_t id) {
        static_cast<PipeWireCaptureStream*>(data)->onNodeRemoved(id);
    };
    if (m_registry)
        pw_registry_add_listener(m_registry, &hooks.registryListener, &hooks.registryEvents, this);

    // The stream takes over the properties object, so it is not freed here.
    m_stream = m_pw->streamNew(m_core, "kivra-screen",
                               m_pw->propertiesNew(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                   "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!m_stream)
        return unlockWith(castError(5, QStringLiteral("Kivra cannot record the screen: no PipeWire stream")));
    hooks.streamEvents.version = PW_VERSION_STREAM_EVENTS;
    hooks.streamEvents.state_changed = [](void* data, pw_stream_state, pw_stream_state state,
                                          const char* error) {
        static_cast<PipeWireCaptureStream*>(data)->onStateChanged(state, error);
    };
    hooks.streamEvents.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        // Other parameters are announced through the same event and are ignored.
        if (id == SPA_PARAM_Format)
            static_cast<PipeWireCaptureStream*>(data)->onFormatChanged(param);
    };
    hooks.streamEvents.process = [](void* data) { static_cast<PipeWireCaptureStream*>(data)->onProcess(); };
    m_pw->streamAddListener(m_stream, &hooks.streamListener, &hooks.streamEvents, this);

    // The pixel layouts the movie writer takes (blue first, or red first and
    // swapped), at the monitor's size by preference.
    uint8_t storage[1024];
    // The pod lives inside the storage array, so both must last until streamConnect() has been
    // called with it.
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const QSize wanted = m_logicalSize;
    spa_rectangle size{uint32_t(qMax(1, wanted.width())), uint32_t(qMax(1, wanted.height()))};
    spa_rectangle smallest{1, 1};
    spa_rectangle largest{16384, 16384};
    // The wanted rate is only a preference. The lower bound of 0/1 also admits a variable rate,
    // which suits a source that sends frames only when the screen changes.
    spa_fraction rate{uint32_t(qMax(1, m_configuration.frameRate)), 1};
    spa_fraction slowest{0, 1};
    spa_fraction fastest{240, 1};
    // In a choice the first value is the default and the rest are the alternatives, so BGRx stands
    // twice and the count is 5 for four layouts. All four take 4 bytes per pixel, which the copy
    // in onProcess() relies on.
    const spa_pod* formats = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    // Mapping the buffers is what makes their memory readable through the data pointer in
    // onProcess().
    if (m_pw->streamConnect(m_stream, PW_DIRECTION_INPUT, m_nodeId,
                            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                            &formats, 1) < 0)
        return unlockWith(castError(5, QStringLiteral("Kivra cannot record the screen: the PipeWire stream "
                                                      "did not connect to node %1")
                                           .arg(m_nodeId)));
    // Negotiated and flowing, or failed, within the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartLimitSeconds);
    // The timed wait releases the loop's lock, which lets the callbacks run, and takes it again
    // before returning. A wake may bring just one of the two conditions, hence the loop. The step
    // of 1 s also bounds how far the deadline can be overrun when nobody signals.
    while (!(m_negotiated && m_streaming) && m_failure.isEmpty() &&
           std::chrono::steady_clock::now() < deadline)
        m_pw->threadLoopTimedWait(m_loop, 1);
    // Taken while the lock is still held, as the callbacks may change these once it is released.
    const bool ready = m_negotiated && m_streaming && m_failure.isEmpty();
    const QString failure = m_failure;
    m_pw->threadLoopUnlock(m_loop);
    if (ready) {
        Log::info(QStringLiteral("[re] screen cast node %1 streams %2x%3")
                      .arg(m_nodeId)
                      .arg(m_frameSize.width())
                      .arg(m_frameSize.height()));
        return std::nullopt;
    }
    return castError(6, QStringLiteral("Kivra cannot record the screen: the screen cast of node %1 %2")
                            .arg(m_nodeId)
                            .arg(failure.isEmpty()
                                     ? QStringLiteral("sent no video within %1 s").arg(kStartLimitSeconds)
                                     : QStringLiteral("failed: ") + failure));
}

// Runs on PipeWire's loop thread. It both wakes a waiting connectStream() and, after the start,
// begins the handling of a lost stream.
void PipeWireCaptureStream::onStateChanged(int state, const char* error)
{
    Log::info(QStringLiteral("[re] screen cast stream %1%2")
                  .arg(QString::fromUtf8(m_pw->streamStateAsString(pw_stream_state(state))),
                       error ? QStringLiteral(": ") + QString::fromUtf8(error) : QString()));
    if (state == PW_STREAM_STATE_STREAMING)
        m_streaming = true;
    // A stream is unconnected before it first connects, so that state counts as a loss only once
    // it has been streaming.
    if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && m_streaming)) {
        const QString reason =
            error ? QString::fromUtf8(error) : QStringLiteral("the stream was disconnected");
        // The first reason is kept, since later ones tend to be consequences of it.
        if (m_failure.isEmpty())
            m_failure = reason;
        lost(reason);
    }
    m_pw->threadLoopSignal(m_loop, false);
}

// Runs on the loop thread whenever a format is agreed, including again in mid-capture, for
// instance after a change of resolution; the crop is then worked out anew. A null format only
// means the old one was cleared.
void PipeWireCaptureStream::onFormatChanged(const spa_pod* format)
{
    if (!format)
        return;
    spa_video_info_raw info{};
    uint32_t mediaType = 0;
    uint32_t mediaSubtype = 0;
    if (spa_format_parse(format, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(format, &info) < 0)
        return;
    const QSize size(int(info.size.width), int(info.size.height));
    // Setting m_failure ends the wait in connectStream() at once instead of letting it run to the
    // limit.
    if (size.isEmpty() || qint64(size.width()) * size.height() > kMaximumPixels) {
        m_failure =
            QStringLiteral("the desktop offered frames of %1x%2").arg(size.width()).arg(size.height());
        m_pw->threadLoopSignal(m_loop, false);
        return;
    }
    {
        // Format, size and crop change together under the lock, so neither a frame copy nor an
        // idle repeat sees a mix of old and new.
        std::lock_guard<std::mutex> guard(m_frameLock);
        m_format = info.format;
        m_frameSize = size;
        m_crop = cropOf(m_configuration.sourceRect, m_logicalSize, size);
    }
    Log::info(QStringLiteral("[re] screen cast format %1, %2x%3, crop %4x%5+%6+%7")
                  .arg(info.format)
                  .arg(size.width())
                  .arg(size.height())
                  .arg(m_crop.width())
                  .arg(m_crop.height())
                  .arg(m_crop.x())
                  .arg(m_crop.y()));
    // Shared memory the stream maps, and each buffer's time in its header.
    uint8_t storage[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[2];
    // Only memory the processor can read is asked for, as the pixels are copied row by row; GPU
    // buffers are left out.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    // Without this request the buffers need not carry a header, and onProcess() would fall back to
    // the time of arrival.
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    m_pw->streamUpdateParams(m_stream, params, 2);
    m_negotiated = true;
    m_pw->threadLoopSignal(m_loop, false);
}

// Copies the newest frame out of PipeWire's memory, cropped and blue first, gives it a time on our
// clock and delivers it. Runs on the loop thread.
void PipeWireCaptureStream::onProcess()
{
    // Only the newest frame counts; older ones waiting go back at once.
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = m_pw->streamDequeueBuffer(m_stream)) {
        if (newest)
            m_pw->streamQueueBuffer(m_stream, newest);
        newest = next;
    }
    if (!newest)
        return;
    spa_buffer* buffer = newest->buffer;
    const spa_data* data = buffer->n_datas > 0 ? &buffer->datas[0] : nullptr;
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    // A header is optional, but a buffer without mapped data, without a chunk or with no bytes in
    // it has no picture to read. Such a buffer skips the copy and is still handed back below.
    const bool corrupted = (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) || !data ||
                           !data->data || !data->chunk || data->chunk->size == 0 ||
                           (data->chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
    if (!corrupted && !m_stopping) {
        std::lock_guard<std::mutex> guard(m_frameLock);
        // A missing stride is taken as tightly packed rows of 4 bytes per pixel.
        const qint64 stride = data->chunk->stride > 0 ? data->chunk->stride : qint64(m_frameSize.width()) * 4;
        const qint64 offset = data->chunk->offset;
        const QRect crop = m_crop;
        // The end of the last byte the crop touches; QRect's bottom() and right() are the last row
        // and column, not one past them. A full 1920x1080 frame with stride 7680 and offset 0
        // needs 1079 * 7680 + 1920 * 4 = 8294400 bytes. A buffer smaller than that is not read.
        const qint64 needed = offset + (crop.bottom()) * stride + qint64(crop.right() + 1) * 4;
        if (!crop.isEmpty() && needed <= qint64(data->maxsize)) {
            // The copy is packed without row padding, so its stride is the crop's width times 4,
            // the value the idle repeats state too.
            QByteArray pixels(qsizetype(crop.width()) * crop.height() * 4, Qt::Uninitialized);
            const auto* source = static_cast<const uchar*>(data->data) + offset;
            auto* target = reinterpret_cast<uchar*>(pixels.data());
            const int rowBytes = crop.width() * 4;
            const bool swap = isRedFirst(m_format);
            for (int y = 0; y < crop.height(); ++y) {
                const uchar* row = source + (crop.y() + y) * stride + crop.x() * 4;
                uchar* out = target + qsizetype(y) * rowBytes;
                if (!swap) {
                    std::memcpy(out, row, size_t(rowBytes));
                    continue;
                }
                // Swaps red and blue and keeps green and the fourth byte: 10 20 30 FF becomes 30
                // 20 10 FF.
                for (int x = 0; x < rowBytes; x += 4) {
                    out[x] = row[x + 2];
                    out[x + 1] = row[x + 1];
                    out[x + 2] = row[x];
                    out[x + 3] = row[x + 3];
                }
            }
            // The buffer's own time, on our clock from the first frame on.
            const MediaTime now = monotonicNow();
            MediaTime time = now;
            if (header && header->pts > 0) {
                // The first header time is tied to our clock and later ones count from there.
                // Anchored at 5000000000 ns and 100000000 us, a header time of 5033000000 ns gives
                // 100033000 us. If our clock then reads 100040000 us the gap is 7000 us and the
                // anchor stays; beyond 250000 us either way the frame becomes the new anchor.
                if (m_firstPtsNs < 0 ||
                    qAbs((m_firstTime.microseconds() + (header->pts - m_firstPtsNs) / 1000) -
                         now.microseconds()) > kMaximumDriftUs) {
                    m_firstPtsNs = header->pts;
                    m_firstTime = now;
                }
                time = MediaTime::fromMicroseconds(m_firstTime.microseconds() +
                                                   (header->pts - m_firstPtsNs) / 1000);
            }
            // Times must rise strictly. An idle repeat may already have used a later time than the
            // one this frame carries, in which case the frame goes 1 us after it.
            if (m_delivered && time.microseconds() <= m_lastTime.microseconds())
                time = MediaTime::fromMicroseconds(m_lastTime.microseconds() + 1);
            m_lastTime = time;
            m_delivered = true;
            deliverFrame(std::move(pixels), crop.width(), crop.height(), time, m_previous);
        }
    }
    // Reached for skipped frames as well: a buffer that is not returned is lost to the stream,
    // which would run dry.
    m_pw->streamQueueBuffer(m_stream, newest);
}

// Body of the idle thread. It keeps frames coming while the desktop sends none, and it is also the
// clock that decides when a lost stream is final. At 15 frames per second it wakes about every
// 66666 us.
void PipeWireCaptureStream::repeatIdleFrames()
{
    const qint64 intervalUs = 1000000 / qMax(1, m_configuration.frameRate);
    std::unique_lock<std::mutex> lock(m_frameLock);
    while (!m_stopping) {
        // Releases m_frameLock while waiting, so onProcess() can store frames. Waking early is
        // harmless because each condition is tested again below.
        m_idleWake.wait_for(lock, std::chrono::microseconds(intervalUs));
        const MediaTime now = monotonicNow();
        if (m_lostAt > 0 && now.microseconds() - m_lostAt > kClosedGraceUs && !m_ended) {
            const QString reason = m_lostReason;
            // The stop is reported without the lock, so whatever receives it cannot block frame
            // handling or deadlock on m_frameLock. The loop then starts over, as the state may
            // have changed meanwhile.
            lock.unlock();
            ended(RecordingEngineError::systemStoppedCapture(QStringLiteral("The screen cast stopped: ") +
                                                             reason));
            lock.lock();
            continue;
        }
        // m_stopping may have been set during the wait. Before the first frame there is no picture
        // to repeat.
        if (m_stopping || !m_delivered || !m_previous)
            continue;
        // A frame of the stream came within the interval: nothing to repeat.
        if (now.microseconds() - m_lastTime.microseconds() < intervalUs)
            continue;
        // The same picture again with the current time, marked idle so that a receiver can tell it
        // from a new one.
        SampleBuffer buffer;
        buffer.type = SampleType::Screen;
        buffer.presentationTime = now;
        buffer.width = m_crop.width();
        buffer.height = m_crop.height();
        buffer.stride = m_crop.width() * 4;
        buffer.frameStatus = FrameStatus::Idle;
        buffer.pixels = m_previous;
        // Starts the interval anew and makes onProcess() place the next real frame after this one.
        m_lastTime = now;
        deliver(buffer, SampleType::Screen);
    }
}

// The registry reports the removal of every object it knows, so other ids are ignored. During the
// start m_failure ends the wait in connectStream(); later lost() takes over.
void PipeWireCaptureStream::onNodeRemoved(quint32 id)
{
    if (id != m_nodeId)
        return;
    Log::error(QStringLiteral("[re] screen cast node %1 went away").arg(id));
    m_failure = QStringLiteral("the screen cast's PipeWire node went away");
    lost(m_failure);
    m_pw->threadLoopSignal(m_loop, false);
}

// A node gone at 5000000 us with Closed at 5400000 us is reported as the user's stop. Without
// Closed, the idle thread reports a system stop once the clock has passed 6000000 us.
void PipeWireCaptureStream::lost(const QString& reason)
{
    // A desktop that closes the session takes its node away too: the
    // session's Closed, when it follows within the grace, makes it the user's
    // stop; otherwise the idle thread reports the loss.
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        // The first loss counts. The stream's own error often follows the node's removal, and a
        // restart of the grace would delay the report.
        if (m_lostAt > 0)
            return;
        m_lostAt = monotonicNow().microseconds();
        m_lostReason = reason;
    }
    m_idleWake.notify_all();
}

void PipeWireCaptureStream::onCoreError(quint32 id, int result, const char* message)
{
    Log::error(QStringLiteral("[re] PipeWire error on %1: %2 (%3)")
                   .arg(id)
                   .arg(QString::fromUtf8(message ? message : ""))
                   .arg(result));
    // Errors on other objects are only logged; one on the core means the connection itself is
    // broken.
    if (id != PW_ID_CORE)
        return;
    m_failure =
        QStringLiteral("the PipeWire connection failed: ") + QString::fromUtf8(message ? message : "");
    // Reported directly, without the grace that lost() gives. During the start ended() ignores it,
    // and m_failure makes connectStream() return the error instead.
    ended(
        RecordingEngineError::systemStoppedCapture(QStringLiteral("The screen cast stopped: ") + m_failure));
    m_pw->threadLoopSignal(m_loop, false);
}

// Called from the portal's callback, the loop thread and the idle thread. The atomic exchange lets
// just one of them through, and it is tested last so that a call before the start does not use up
// the single report.
void PipeWireCaptureStream::ended(const PlatformError& error)
{
    // Reported once, and only for a capture that had started.
    if (!m_started || m_stopping || m_ended.exchange(true))
        return;
    deliverStop(error);
}

// Takes the capture apart from the threads inward and may run again, as from the destructor after
// stopCapture(). It joins the idle thread and stops the loop, so it must not be called on either
// of those threads.
void PipeWireCaptureStream::shutDown()
{
    {
        // Set under the lock so that the idle thread cannot test the flag, miss the wake-up and
        // sleep on for a whole interval. The lock is released before the join, because the idle
        // thread needs it to leave its loop.
        std::lock_guard<std::mutex> guard(m_frameLock);
        m_stopping = true;
    }
    m_idleWake.notify_all();
    if (m_idleThread.joinable())
        m_idleThread.join();
    stopSystemAudio();
    if (m_loop) {
        // The loop thread still runs callbacks on these objects, so they are destroyed under its
        // lock, the stream and registry before the core they belong to.
        m_pw->threadLoopLock(m_loop);
        if (m_stream) {
            m_pw->streamDisconnect(m_stream);
            m_pw->streamDestroy(m_stream);
            m_stream = nullptr;
        }
        if (m_registry) {
            m_pw->proxyDestroy(reinterpret_cast<pw_proxy*>(m_registry));
            m_registry = nullptr;
        }
        if (m_core) {
            m_pw->coreDisconnect(m_core);
            m_core = nullptr;
        }
        // Unlocked before stopping: the stop waits for the loop thread, which may itself be
        // waiting for the lock. The context goes once that thread has ended, and the loop it was
        // made on goes last.
        m_pw->threadLoopUnlock(m_loop);
        m_pw->threadLoopStop(m_loop);
        if (m_context)
            m_pw->contextDestroy(m_context);
        m_context = nullptr;
        m_pw->threadLoopDestroy(m_loop);
        m_loop = nullptr;
    }
    // Closing the session comes last, when nothing reads from its node any more.
    m_portal.reset();
}

// Completes on the calling thread after everything is down, so no frame of the stream follows the
// completion.
void PipeWireCaptureStream::stopCapture(Completion completion)
{
    shutDown();
    if (completion)
        completion(std::nullopt);
}

// The monitor was settled with the portal at the start, so a new filter changes nothing and
// success is reported.
void PipeWireCaptureStream::updateContentFilter(const ContentFilter& filter, Completion completion)
{
    Q_UNUSED(filter);
    if (completion)
        completion(std::nullopt);
}

// Only the microphone settings are taken over. Size, crop and frame rate belong to the negotiated
// stream and keep the values from the start.
void PipeWireCaptureStream::updateConfiguration(const StreamConfiguration& configuration,
                                                Completion completion)
{
    m_configuration.captureMicrophone = configuration.captureMicrophone;
    m_configuration.microphoneCaptureDeviceID = configuration.microphoneCaptureDeviceID;
    if (completion)
        completion(std::nullopt);
}
