/*
 * Tells the program when microphones or cameras come and go; the signals carry no list, only the
 * news. For microphones it keeps a connection subscribed to the sound server's events, whose
 * callbacks run on the loop's thread and post to the watcher through Shared. When that connection
 * fails or cannot start, a timer calls connectNow() again after RetryMs. For cameras it watches a
 * folder and compares the names of the video nodes in it.
 */
#include "platform/desktop/CaptureDeviceWatcher.h"

#include "platform/Log.h"
#include "platform/desktop/PulseConnection.h"

#include <QDir>

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>

#include <mutex>

// What the sound server's thread shares with the main thread: the owner to
// post to, cleared under the lock when the owner goes. Every callback carries
// the generation of its connection, so that news of a dropped one is ignored.
struct CaptureDeviceWatcher::Shared
{
    std::mutex mutex;
    CaptureDeviceWatcher* owner = nullptr;

    // Queues the call for the owner's thread. The mutex is held while queueing, so the destructor
    // cannot finish with the owner in between; a call still queued when the owner goes is
    // discarded by Qt.
    template <typename Call> void post(Call call)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (CaptureDeviceWatcher* target = owner)
            QMetaObject::invokeMethod(
                target, [target, call] { call(target); }, Qt::QueuedConnection);
    }
};

namespace {
// The userdata of sourceEvent(), which gets it as a raw pointer; the connection callback's capture
// holds the owning reference.
struct Subscription
{
    std::shared_ptr<CaptureDeviceWatcher::Shared> shared;
    quint64 generation = 0;
    void (CaptureDeviceWatcher::*changed)(quint64) = nullptr;
};

void sourceEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata)
{
    const auto* subscription = static_cast<const Subscription*>(userdata);
    // The type packs what changed and how into one number. A source added or removed passes, and
    // so does a change of the server, such as another default source.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A source's own changes (its volume, its state) do not change the list.
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_CHANGE)
        return;
    // Copied out, because the queued call may run after the subscription is gone.
    const quint64 generation = subscription->generation;
    const auto changed = subscription->changed;
    subscription->shared->post([generation, changed](CaptureDeviceWatcher* w) { (w->*changed)(generation); });
}
} // namespace

CaptureDeviceWatcher::CaptureDeviceWatcher(const QString& videoFolder, QObject* parent)
    : QObject(parent), m_videoFolder(videoFolder), m_shared(std::make_shared<Shared>())
{
    // Set before connecting, since post() drops calls while there is no owner.
    m_shared->owner = this;
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &CaptureDeviceWatcher::connectNow);
    // A folder that is missing now is not watched later either.
    if (!m_videoFolder.isEmpty() && QDir(m_videoFolder).exists()) {
        m_videoNodes = videoNodes();
        m_folderWatch.addPath(m_videoFolder);
        connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, this,
                &CaptureDeviceWatcher::videoFolderChanged);
    }
    connectNow();
}

CaptureDeviceWatcher::~CaptureDeviceWatcher()
{
    {
        // The owner is cleared first, so that callbacks during the teardown post nothing. The lock
        // is released before the connection is dropped: the loop's thread may be waiting for it in
        // post().
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
    m_connection.reset();
}

void CaptureDeviceWatcher::connectNow()
{
    m_connection.reset();
    // Calls still queued from the previous connection now carry an old number and are ignored.
    const quint64 generation = ++m_generation;
    m_connection = std::make_unique<PulseConnection>(QStringLiteral("Kivra device watch"));
    PulseConnection* connection = m_connection.get();
    auto subscription = std::make_shared<Subscription>(
        Subscription{m_shared, generation, &CaptureDeviceWatcher::sourcesChanged});
    const std::shared_ptr<Shared> shared = m_shared;
    const bool started = connection->connectAsync([connection, subscription, shared, generation] {
        // The loop's thread, lock held.
        if (connection->isReady()) {
            pa_context* context = connection->context();
            pa_context_set_subscribe_callback(context, sourceEvent, subscription.get());
            const auto mask =
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
            // The answer to the subscription is not waited for, so only the reference is released.
            if (pa_operation* operation = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(operation);
            shared->post([generation](CaptureDeviceWatcher* w) { w->connected(generation); });
        } else if (connection->hasFailed()) {
            shared->post([generation](CaptureDeviceWatcher* w) { w->lost(generation); });
        }
    });
    if (!started) {
        m_connection.reset();
        m_retryTimer.start(RetryMs);
    }
}

void CaptureDeviceWatcher::connected(quint64 generation)
{
    if (generation != m_generation || m_connected)
        return;
    m_connected = true;
    // An answer at the first try is the normal start and stays silent. After a loss or a failed
    // try, lost() has cleared the flag, and the answer is announced.
    const bool news = !m_firstTry;
    m_firstTry = false;
    if (news) {
        Log::info(QStringLiteral("[devices] the sound server answers again"));
        emit soundServerStarted();
        emit microphonesChanged();
    }
}

void CaptureDeviceWatcher::sourcesChanged(quint64 generation)
{
    if (generation == m_generation)
        emit microphonesChanged();
}

void CaptureDeviceWatcher::lost(quint64 generation)
{
    if (generation != m_generation)
        return;
    // A server that did not answer at first: its first answer is news.
    m_firstTry = false;
    // This runs as a queued call, not in the connection's own callback, which must not destroy the
    // connection it is running on.
    m_connection.reset();
    // A retry that fails again changes nothing for the listeners, so only the loss of a working
    // connection is announced.
    if (m_connected) {
        m_connected = false;
        Log::info(QStringLiteral("[devices] the sound server went away"));
        emit microphonesChanged();
    }
    m_retryTimer.start(RetryMs);
}

QSet<QString> CaptureDeviceWatcher::videoNodes() const
{
    // Device nodes count as system entries; without that filter only regular files would be
    // listed.
    const QStringList names =
        QDir(m_videoFolder).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

void CaptureDeviceWatcher::videoFolderChanged()
{
    QSet<QString> nodes = videoNodes();
    // The folder reports changes to its other entries too; those leave this set equal and are
    // dropped here.
    if (nodes == m_videoNodes)
        return;
    m_videoNodes = std::move(nodes);
    Log::info(
        QStringLiteral("[devices] camera nodes now: %1").arg(QStringList(m_videoNodes.values()).join(' ')));
    emit camerasChanged();
}
