/*
 * Records from one source through a PulseAudio stream. The connection's callback opens the stream
 * corked once the server is reached; the state callback then fills in the format, and only with a
 * format can a tap be installed or the stream be uncorked. From then on dataAvailable() hands the
 * chunks to the tap on the stream's thread. The callbacks and the public methods meet in
 * PulseStreamState under the connection's lock. A failure is final: it clears the format, which
 * closes the same gates again.
 */
#include "platform/desktop/AudioRecordStream.h"

#include "platform/desktop/PulseConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <pulse/error.h>
#include <pulse/stream.h>

#include <time.h>

// Its address is the userdata of the stream's callbacks, so it must stay in one place;
// AudioRecordStream holds it by pointer.
struct PulseStreamState
{
    explicit PulseStreamState(const QString& name) : connection(name) {}

    PulseConnection connection;
    pa_stream* stream = nullptr;
    QString source;
    AudioStreamFormat requested;
    int fragmentMs = 20;
    // Below: guarded by the connection's lock.
    AudioStreamFormat format;
    AudioRecordStream::Tap tap;
    AudioRecordStream::FailureHandler onFailure;
    bool failed = false;
    bool failureReported = false;
    bool running = false;
    // The answer to the latest cork request: reset by cork(), set by operationFinished().
    bool operationDone = false;
    bool operationSucceeded = false;
    QString error;

    // Called with the lock held. Only the first failure counts, so the error text keeps the
    // original cause when more failures follow.
    void fail(const QString& why)
    {
        if (failed)
            return;
        failed = true;
        error = why;
        // An empty format is not ready, which stops chunks and refuses later taps and starts.
        format = {};
        // Before a stream object exists the handler is not called; such a failure shows only in
        // hasFailed() and errorString().
        const bool wasSetUp = stream && onFailure;
        if (wasSetUp && !failureReported) {
            failureReported = true;
            onFailure(error);
        }
    }

    void openStream();
    static void streamStateChanged(pa_stream* stream, void* userdata);
    static void dataAvailable(pa_stream* stream, size_t bytes, void* userdata);
    static void operationFinished(pa_stream* stream, int success, void* userdata);
};

QString AudioStreamFormat::description() const
{
    return QStringLiteral("%1 Hz, %2 ch, %3")
        .arg(sampleRate)
        .arg(channels)
        .arg(sample == Sample::Float32 ? QStringLiteral("float32") : QStringLiteral("s16"));
}

// Runs in the connection's callback. It only sends the request: success or refusal by the server
// arrives later in streamStateChanged().
void PulseStreamState::openStream()
{
    pa_sample_spec spec;
    spec.format =
        requested.sample == AudioStreamFormat::Sample::Float32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    spec.rate = static_cast<uint32_t>(requested.sampleRate);
    spec.channels = static_cast<uint8_t>(requested.channels);
    // A rate or channel count of 0 ends here, before a stream is made.
    if (!pa_sample_spec_valid(&spec)) {
        fail(QStringLiteral("unsupported format ") + requested.description());
        return;
    }
    stream = pa_stream_new(connection.context(), "Kivra recording", &spec, nullptr);
    if (!stream) {
        fail(QString::fromUtf8(pa_strerror(pa_context_errno(connection.context()))));
        return;
    }
    pa_stream_set_state_callback(stream, &PulseStreamState::streamStateChanged, this);
    pa_stream_set_read_callback(stream, &PulseStreamState::dataAvailable, this);
    pa_buffer_attr attributes;
    // The largest value leaves the choice to the server.
    attributes.maxlength = static_cast<uint32_t>(-1);
    // The fragment in bytes: 20 ms is 20000 microseconds, which at 48000 Hz with 2 float32
    // channels is 960 frames of 8 bytes, so 7680.
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(pa_usec_t(fragmentMs) * 1000, &spec));
    // These three matter for playback only.
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
    // Corked until started; a source that goes away fails the stream instead
    // of moving it to another source.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream, source.toUtf8().constData(), &attributes, flags) < 0)
        fail(QString::fromUtf8(pa_strerror(pa_context_errno(connection.context()))));
}

void PulseStreamState::streamStateChanged(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<PulseStreamState*>(userdata);
    switch (pa_stream_get_state(stream)) {
    // The format is read back from the stream rather than copied from the request. Setting it is
    // what makes the stream ready for waitUntilReady(), installTap() and cork().
    case PA_STREAM_READY: {
        const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
        if (spec) {
            self->format.sample = spec->format == PA_SAMPLE_FLOAT32LE ? AudioStreamFormat::Sample::Float32
                                                                      : AudioStreamFormat::Sample::Int16;
            self->format.sampleRate = static_cast<int>(spec->rate);
            self->format.channels = spec->channels;
        }
        break;
    }
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // The destructor removes this callback before it disconnects, so an end seen here was not
        // caused by it.
        self->fail(QStringLiteral("the record stream of %1 ended: %2")
                       .arg(self->source,
                            QString::fromUtf8(pa_strerror(pa_context_errno(self->connection.context())))));
        break;
    default:
        break;
    }
    // Signalled on every change of state, so that waiters check their own condition again.
    self->connection.signal();
}

void PulseStreamState::dataAvailable(pa_stream* stream, size_t, void* userdata)
{
    auto* self = static_cast<PulseStreamState*>(userdata);
    // One call may find several fragments waiting, so it reads until the buffer is empty.
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means an empty buffer, and then nothing may be dropped. A hole has a size but
        // no data and does have to be dropped, or the next peek would return it again.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (no data) is skipped; the next chunk's stamp shows the gap.
        if (data && self->tap && self->format.isReady()) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            AudioChunk chunk;
            // Points into the library's buffer and is valid only until the drop below; a tap that
            // needs the samples later must copy them.
            chunk.data = data;
            chunk.bytes = static_cast<qsizetype>(bytes);
            chunk.format = self->format;
            // 7680 bytes of 2-channel float32 give 960 frames. The divisor is not zero because a
            // ready format has at least one channel.
            chunk.frames = chunk.bytes / self->format.bytesPerFrame();
            chunk.hostTimeNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
            // Called with the lock held, so a slow tap holds up the getters, start() and stop() on
            // other threads.
            self->tap(chunk);
        }
        pa_stream_drop(stream);
    }
}

void PulseStreamState::operationFinished(pa_stream*, int success, void* userdata)
{
    auto* self = static_cast<PulseStreamState*>(userdata);
    self->operationDone = true;
    self->operationSucceeded = success != 0;
    self->connection.signal();
}

AudioRecordStream::AudioRecordStream(const QString& sourceName, const AudioStreamFormat& requested,
                                     int fragmentMs)
    : m_sourceName(sourceName), m_state(std::make_unique<PulseStreamState>(QStringLiteral("Kivra")))
{
    PulseStreamState* state = m_state.get();
    state->source = sourceName;
    state->requested = requested;
    state->fragmentMs = fragmentMs > 0 ? fragmentMs : 20;
    // The callback can come for several changes of the connection; the checks for a stream and a
    // failure keep it from opening a second one.
    const bool started = state->connection.connectAsync([state] {
        if (state->connection.isReady() && !state->stream && !state->failed)
            state->openStream();
        else if (state->connection.hasFailed())
            state->fail(state->connection.errorString());
    });
    // When connecting could not even begin, the failure is recorded here, so that waitUntilReady()
    // returns at once instead of using up its time.
    if (!started) {
        const PulseConnection::Locker locker(state->connection);
        state->fail(state->connection.errorString());
    }
}

AudioRecordStream::~AudioRecordStream()
{
    // Waits for a running callback to finish. The lock is part of m_state and is released at the
    // end of this body, before m_state itself is destroyed.
    PulseConnection::Locker locker(m_state->connection);
    m_state->tap = {};
    m_state->onFailure = {};
    if (m_state->stream) {
        // The callbacks go first, so that disconnecting does not report a failure.
        pa_stream_set_state_callback(m_state->stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_state->stream, nullptr, nullptr);
        pa_stream_disconnect(m_state->stream);
        pa_stream_unref(m_state->stream);
        m_state->stream = nullptr;
    }
}

AudioStreamFormat AudioRecordStream::inputFormat() const
{
    const PulseConnection::Locker locker(m_state->connection);
    return m_state->format;
}

bool AudioRecordStream::waitUntilReady(int timeoutMs)
{
    const PulseConnection::Locker locker(m_state->connection);
    // The result of the wait is not needed: after a failure or a timeout the format is not ready,
    // and that is the answer.
    m_state->connection.waitLocked([this] { return m_state->format.isReady() || m_state->failed; },
                                   QDeadlineTimer(timeoutMs));
    return m_state->format.isReady();
}

bool AudioRecordStream::installTap(Tap tap)
{
    const PulseConnection::Locker locker(m_state->connection);
    if (!m_state->format.isReady())
        return false;
    // Replaces a tap installed earlier.
    m_state->tap = std::move(tap);
    return true;
}

void AudioRecordStream::removeTap()
{
    // The tap is called with this lock held, so getting it from another thread means that no call
    // is under way.
    const PulseConnection::Locker locker(m_state->connection);
    m_state->tap = {};
}

namespace {

// Corks or uncorks the stream and waits for the server's answer.
bool cork(PulseStreamState& state, bool corked, int timeoutMs, QString* error)
{
    // The caller holds the lock.
    if (!state.stream || !state.format.isReady() || state.failed) {
        if (error)
            *error = state.failed ? state.error : QStringLiteral("the record stream is not ready");
        return false;
    }
    // Cleared before sending, so that the answer to an earlier request is not taken for this one.
    state.operationDone = false;
    pa_operation* operation =
        pa_stream_cork(state.stream, corked ? 1 : 0, &PulseStreamState::operationFinished, &state);
    if (!operation) {
        if (error)
            *error = QString::fromUtf8(pa_strerror(pa_context_errno(state.connection.context())));
        return false;
    }
    // On the stream's own thread the answer cannot be waited for: sent is done.
    if (state.connection.inLoopThread()) {
        // Dropping the reference does not cancel the request. True here means sent, not accepted.
        pa_operation_unref(operation);
        return true;
    }
    const bool answered = state.connection.waitLocked([&] { return state.operationDone || state.failed; },
                                                      QDeadlineTimer(timeoutMs));
    // A late answer must not set the flags that the next request will wait on.
    if (!state.operationDone)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (answered && state.operationDone && state.operationSucceeded)
        return true;
    if (error)
        *error = state.failed ? state.error
                 : answered   ? QStringLiteral("the sound server refused")
                              : QStringLiteral("the sound server did not answer in time");
    return false;
}

} // namespace

bool AudioRecordStream::start(QString* error, int timeoutMs)
{
    const PulseConnection::Locker locker(m_state->connection);
    m_state->running = cork(*m_state, false, timeoutMs, error);
    return m_state->running;
}

void AudioRecordStream::stop()
{
    const PulseConnection::Locker locker(m_state->connection);
    // A second stop() sends nothing. The outcome is ignored: the stream counts as stopped even
    // when the server does not answer within a second.
    if (m_state->running)
        cork(*m_state, true, 1000, nullptr);
    m_state->running = false;
}

bool AudioRecordStream::isRunning() const
{
    const PulseConnection::Locker locker(m_state->connection);
    // fail() leaves running as it was, so both have to be checked.
    return m_state->running && !m_state->failed;
}

bool AudioRecordStream::hasFailed() const
{
    const PulseConnection::Locker locker(m_state->connection);
    return m_state->failed;
}

QString AudioRecordStream::errorString() const
{
    const PulseConnection::Locker locker(m_state->connection);
    return m_state->error;
}

void AudioRecordStream::setFailureHandler(FailureHandler handler)
{
    const PulseConnection::Locker locker(m_state->connection);
    // A handler set after the failure is not called for it. It runs with the lock held.
    m_state->onFailure = std::move(handler);
}

void AudioRecordStream::retire(std::shared_ptr<AudioRecordStream> stream)
{
    if (!stream)
        return;
    // The tap goes first, so that it gets no chunks while stop() waits for the server.
    stream->removeTap();
    stream->stop();
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no main thread loop to keep the stream on, so it lives only
    // as long as its other owners. Otherwise the queued call and then the timer's empty lambda
    // hold a reference, which goes when the timer is done.
    if (!application)
        return;
    // Kept alive on the main thread for a while, then dropped there.
    QMetaObject::invokeMethod(
        application,
        [stream] { QTimer::singleShot(RetiredKeepMs, QCoreApplication::instance(), [stream] {}); },
        Qt::QueuedConnection);
}

void AudioRecordStream::installTapWhenReady(const std::shared_ptr<AudioRecordStream>& stream, Tap tap,
                                            QObject* context, std::function<void(bool, int)> done)
{
    // The first try runs right here, so done may be called before this method returns. The
    // function refers to itself weakly, since a strong reference would keep it alive forever;
    // between tries the pending timer owns it.
    auto attempt = std::make_shared<std::function<void(int)>>();
    const std::weak_ptr<AudioRecordStream> weakStream = stream;
    const std::weak_ptr<std::function<void(int)>> weakAttempt = attempt;
    *attempt = [weakStream, weakAttempt, tap = std::move(tap), context = QPointer<QObject>(context),
                done = std::move(done)](int retries) {
        // Retrying does not keep the stream alive; once it is gone, the answer is false.
        const std::shared_ptr<AudioRecordStream> current = weakStream.lock();
        if (!current) {
            if (done)
                done(false, retries);
            return;
        }
        // Passes a copy, so the tap is still there for the next try.
        if (current->installTap(tap)) {
            if (done)
                done(true, retries);
            return;
        }
        // Retries count from 0, so a limit of 5 allows six tries, spread over about 5 x 200 = 1000
        // ms.
        if (retries >= FormatRetryLimit || !context) {
            if (done)
                done(false, retries);
            return;
        }
        const auto next = weakAttempt.lock();
        // The context owns the wait: if it is destroyed first, the timer does not fire and done is
        // not called.
        QTimer::singleShot(FormatRetryDelayMs, context.data(), [next, retries] { (*next)(retries + 1); });
    };
    (*attempt)(0);
}
