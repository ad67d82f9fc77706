/*
 * Follows the recording streams of a PulseAudio server and hands each new list to the main thread.
 * connectNow() opens a connection whose state callback, on the loop's thread, subscribes to
 * changes and asks for a first listing; each later change asks for another. The results cross
 * threads only through Shared, which posts them to deliver() or lost() together with the
 * generation of their connection. A loss or a refused start drops the connection and sets the
 * retry timer, which leads back to connectNow().
 */
#include "recordings/panels/MeetingAudioSource.h"

#include "platform/Log.h"
#include "platform/desktop/PulseConnection.h"

#include <QCoreApplication>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <mutex>

// What the sound server's thread shares with the main thread: the owner to
// post to, cleared under the lock when the owner goes. Every callback carries
// the generation of its connection, so that news of a dropped connection is
// ignored.
struct MeetingAudioSource::Shared
{
    std::mutex mutex;
    MeetingAudioSource* owner = nullptr;

    void deliver(quint64 generation, const QList<Stream>& streams)
    {
        // The lock is held until the call is posted, so the destructor cannot clear the owner
        // between the check and the post. If the owner is destroyed before the posted call runs,
        // Qt discards it.
        const std::lock_guard<std::mutex> lock(mutex);
        if (MeetingAudioSource* target = owner)
            QMetaObject::invokeMethod(
                target, [target, generation, streams] { target->deliver(generation, streams); },
                Qt::QueuedConnection);
    }
    void lost(quint64 generation)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (MeetingAudioSource* target = owner)
            QMetaObject::invokeMethod(
                target, [target, generation] { target->lost(generation); }, Qt::QueuedConnection);
    }
};

namespace {
struct Subscription
{
    // PulseAudio gets a raw pointer to this struct as the userdata of its subscribe callback. The
    // connection's state callback captures a shared pointer to it, which is what keeps it alive.
    std::shared_ptr<MeetingAudioSource::Shared> shared;
    quint64 generation = 0;
};

// One listing of the recording streams; it deletes itself at the end.
struct Listing
{
    std::shared_ptr<MeetingAudioSource::Shared> shared;
    quint64 generation = 0;
    QList<MeetingAudioSource::Stream> streams;
};

// A missing list or key gives an empty string, so a missing process id later converts to 0.
QString property(const pa_proplist* list, const char* key)
{
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// Called once per stream with eol 0, then a last time with eol set and no stream. The list is
// delivered only at that last call, so the main thread gets it whole.
void listed(pa_context*, const pa_source_output_info* info, int eol, void* userdata)
{
    auto* listing = static_cast<Listing*>(userdata);
    if (eol != 0) {
        // eol < 0: the listing failed; the connection's state tells the rest.
        if (eol > 0)
            listing->shared->deliver(listing->generation, listing->streams);
        delete listing;
        return;
    }
    // Streams of the server's own modules (a remapped source, a loopback) are
    // no program's.
    if (!info || info->client == PA_INVALID_INDEX)
        return;
    MeetingAudioSource::Stream stream;
    stream.index = info->index;
    stream.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    // A missing or non-numeric id becomes 0. The check below leaves 0 out, so a stream without a
    // process id is kept.
    stream.pid = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID).toLongLong();
    stream.name = property(info->proplist, PA_PROP_APPLICATION_NAME);
    // Our own recordings do not count.
    if (stream.pid != 0 && stream.pid == QCoreApplication::applicationPid())
        return;
    listing->streams.append(stream);
}

// On the loop's thread, with its lock held.
void listStreams(pa_context* context, const std::shared_ptr<MeetingAudioSource::Shared>& shared,
                 quint64 generation)
{
    auto* listing = new Listing{shared, generation, {}};
    // Without an operation listed() will not be called, so the listing is freed here and the
    // connection is reported as lost.
    pa_operation* operation = pa_context_get_source_output_info_list(context, listed, listing);
    if (!operation) {
        delete listing;
        shared->lost(generation);
        return;
    }
    // This gives up only our reference; the request goes on and listed() still gets its answer.
    pa_operation_unref(operation);
}

// The kind of event and the stream it concerns are ignored: a new, a changed or a removed stream
// each lead to a full listing, so no list has to be patched.
void changed(pa_context* context, pa_subscription_event_type_t, uint32_t, void* userdata)
{
    const auto* subscription = static_cast<const Subscription*>(userdata);
    listStreams(context, subscription->shared, subscription->generation);
}
} // namespace

MeetingAudioSource::MeetingAudioSource(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &MeetingAudioSource::connectNow);
}

MeetingAudioSource::~MeetingAudioSource()
{
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
    // This runs after the lock is released. The loop's thread may be waiting for that lock in
    // deliver() or lost(), and stopping the thread while holding it could block both for good.
    dropConnection();
}

void MeetingAudioSource::start()
{
    if (m_started)
        return;
    m_started = true;
    m_retryMs = FirstRetryMs;
    connectNow();
}

void MeetingAudioSource::stop()
{
    if (!m_started)
        return;
    // Cleared first, so that calls already posted by the loop's thread are ignored by deliver()
    // and lost() when they arrive.
    m_started = false;
    m_retryTimer.stop();
    dropConnection();
    // The list is emptied without a streamsChanged signal; listeners hear of a stop only through
    // connectedChanged, and only if there was a connection.
    m_streams.clear();
    if (m_connected) {
        m_connected = false;
        emit connectedChanged(false);
    }
}

void MeetingAudioSource::connectNow()
{
    if (!m_started)
        return;
    dropConnection();
    // A new number for each attempt makes results still queued from the connection just dropped
    // fail the comparison in deliver() and lost().
    const quint64 generation = ++m_generation;
    m_connection = std::make_unique<PulseConnection>(QStringLiteral("Kivra meeting detection"));
    PulseConnection* connection = m_connection.get();
    auto subscription = std::make_shared<Subscription>(Subscription{m_shared, generation});
    const std::shared_ptr<Shared> shared = m_shared;
    const bool started = connection->connectAsync([connection, subscription, shared, generation] {
        // The loop's thread, lock held.
        if (connection->isReady()) {
            pa_context* context = connection->context();
            // The callback is set before subscribing, and the first listing comes after both, so a
            // change that happens during the listing brings another listing instead of being
            // missed.
            pa_context_set_subscribe_callback(context, changed, subscription.get());
            if (pa_operation* operation =
                    pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, nullptr, nullptr))
                pa_operation_unref(operation);
            listStreams(context, shared, generation);
        } else if (connection->hasFailed()) {
            shared->lost(generation);
        }
    });
    if (!started) {
        // The error text belongs to the connection, so it is read before the connection is
        // dropped.
        Log::info(QStringLiteral("[meeting] no sound server: %1").arg(connection->errorString()));
        dropConnection();
        scheduleRetry();
    }
}

void MeetingAudioSource::dropConnection()
{
    // Stops the loop's thread; its callbacks are gone afterwards.
    m_connection.reset();
}

void MeetingAudioSource::scheduleRetry()
{
    if (!m_started)
        return;
    // The current pause is used first and doubled afterwards: 500, 1000, 2000, 4000, 8000, 16000,
    // then 30000 ms, as 32000 is cut to the limit.
    m_retryTimer.start(m_retryMs);
    m_retryMs = qMin(m_retryMs * 2, LongestRetryMs);
}

void MeetingAudioSource::deliver(quint64 generation, const QList<Stream>& streams)
{
    if (generation != m_generation || !m_started)
        return;
    // The pause goes back to its start only once a list has arrived; a connection that fails
    // before that keeps lengthening it.
    m_retryMs = FirstRetryMs;
    if (!m_connected) {
        m_connected = true;
        Log::info(QStringLiteral("[meeting] connected to the sound server"));
        emit connectedChanged(true);
    }
    m_streams = streams;
    emit streamsChanged(m_streams);
}

void MeetingAudioSource::lost(quint64 generation)
{
    if (generation != m_generation || !m_started)
        return;
    // Logged before scheduleRetry() doubles the value, so the number is the pause that will really
    // be used.
    Log::info(QStringLiteral("[meeting] the sound server went away; trying again in %1 ms").arg(m_retryMs));
    dropConnection();
    // Remembered before clearing, so that listeners get an empty list only if they had been given
    // streams before.
    const bool hadStreams = !m_streams.isEmpty();
    m_streams.clear();
    if (m_connected) {
        m_connected = false;
        emit connectedChanged(false);
    }
    if (hadStreams)
        emit streamsChanged(m_streams);
    // Done last: if a listener of the signals above called stop(), scheduleRetry() sees that and
    // sets no timer.
    scheduleRetry();
}
