/*
 * Runs a PulseAudio context on a loop thread and lets other threads wait for what happens there.
 * State changes arrive in contextStateChanged(), which keeps the error text, tells the owner and
 * signals the loop; that signal wakes waitLocked(), which tests its condition again. connect() is
 * connectAsync() followed by such a wait. Once the thread has started, other threads need the lock
 * to touch the context.
 */
#include "platform/desktop/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>

PulseConnection::PulseConnection(const QString& clientName) : m_clientName(clientName) {}

PulseConnection::~PulseConnection()
{
    if (m_mainloop && m_started)
        pa_threaded_mainloop_lock(m_mainloop);
    if (m_context) {
        // The callback is removed first, because disconnecting changes the state and would call
        // back into an object being destroyed.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_mainloop) {
        if (m_started) {
            // Stopping joins the loop thread, which needs the lock to finish, so the lock is
            // released first. A thread cannot join itself, so the destructor must not run on the
            // loop thread.
            pa_threaded_mainloop_unlock(m_mainloop);
            pa_threaded_mainloop_stop(m_mainloop);
        }
        pa_threaded_mainloop_free(m_mainloop);
    }
}

// Meant for one call per object, as an earlier loop or context is not released. After a failure
// the members stay for the destructor to free.
bool PulseConnection::connectAsync(std::function<void()> onState)
{
    m_onState = std::move(onState);
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) {
        m_error = QStringLiteral("cannot make the sound server's main loop");
        return false;
    }
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), m_clientName.toUtf8().constData());
    if (!m_context) {
        m_error = QStringLiteral("cannot make a sound server context");
        return false;
    }
    // Callback and connection are set up before the thread starts, so no lock is needed yet.
    pa_context_set_state_callback(m_context, &PulseConnection::contextStateChanged, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_error = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        return false;
    }
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        m_error = QStringLiteral("cannot start the sound server's main loop");
        return false;
    }
    m_started = true;
    return true;
}

bool PulseConnection::connect(int timeoutMs)
{
    if (!connectAsync())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    const Locker locker(*this);
    const bool settled = waitLocked([this] { return isReady() || hasFailed(); }, deadline);
    if (!settled)
        m_error = QStringLiteral("the sound server did not answer in time");
    return settled && isReady();
}

void PulseConnection::contextStateChanged(pa_context*, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    // Stored before m_onState runs, so the owner can read it there; an earlier message is kept.
    if (self->hasFailed() && self->m_error.isEmpty())
        self->m_error = QString::fromUtf8(pa_strerror(pa_context_errno(self->m_context)));
    if (self->m_onState)
        self->m_onState();
    self->signal();
}

bool PulseConnection::isReady() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

bool PulseConnection::hasFailed() const
{
    if (!m_context)
        return true;
    const pa_context_state_t state = pa_context_get_state(m_context);
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

QString PulseConnection::errorString() const
{
    return m_error;
}

bool PulseConnection::inLoopThread() const
{
    return m_mainloop && m_started && pa_threaded_mainloop_in_thread(m_mainloop);
}

// The loop's own thread already holds the lock while it runs callbacks.
void PulseConnection::lock()
{
    if (m_started && !inLoopThread())
        pa_threaded_mainloop_lock(m_mainloop);
}

void PulseConnection::unlock()
{
    if (m_started && !inLoopThread())
        pa_threaded_mainloop_unlock(m_mainloop);
}

void PulseConnection::signal()
{
    if (m_mainloop)
        pa_threaded_mainloop_signal(m_mainloop, 0);
}

namespace {

void wake(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

} // namespace

bool PulseConnection::waitLocked(const std::function<bool()>& done, const QDeadlineTimer& deadline)
{
    // The loop cannot wait for itself.
    if (!m_started || inLoopThread())
        return done();
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    while (!done()) {
        const qint64 remaining = deadline.remainingTime();
        // Tested after done(), so a condition met right at the deadline still counts as success.
        if (remaining == 0)
            return false;
        // A timer on the loop wakes this wait at the deadline at the latest.
        struct timeval when;
        pa_gettimeofday(&when);
        // Milliseconds become microseconds: 2500 gives 2500000. Long waits go in slices of a
        // minute, 90000 as 60000 and then about 30000; without a deadline (negative) the timer is
        // set anew each minute.
        pa_timeval_add(
            &when,
            static_cast<pa_usec_t>(remaining < 0 ? 60000 : std::clamp<qint64>(remaining, 1, 60000)) * 1000);
        pa_time_event* timer = api->time_new(api, &when, &wake, m_mainloop);
        // Gives up the lock while asleep and holds it again on return, so callbacks can run and
        // done() is tested under the lock.
        pa_threaded_mainloop_wait(m_mainloop);
        api->time_free(timer);
    }
    return true;
}
