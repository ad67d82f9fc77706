/*
 * Asks a sound server whether it accepts a client, by opening a libpulse context on a private main
 * loop that runs only inside ask(). A context that became ready is kept together with its loop and
 * server name, and later questions just check its state. Any other outcome tears both down, so the
 * next question starts afresh.
 */
#include "platform/desktop/SoundServerProbe.h"

#include "platform/Log.h"

#include <QElapsedTimer>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>

SoundServerProbe::~SoundServerProbe()
{
    close();
}

void SoundServerProbe::close()
{
    if (m_context) {
        // The context works through the loop's API, so it goes before the loop.
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_mainloop_free(m_loop);
    // Cleared pointers make a second close() harmless and tell ask() that nothing is kept.
    m_context = nullptr;
    m_loop = nullptr;
}

SoundServerProbe::Answer SoundServerProbe::ask(const QByteArray& server, int timeoutMs)
{
    // Held through the wait as well, so a second caller may first sit out another caller's time
    // limit.
    const QMutexLocker locker(&m_lock);
    if (m_context && server != m_server)
        close();
    if (m_context) {
        // Without waiting: a server that went away has closed the connection.
        while (pa_mainloop_iterate(m_loop, 0, nullptr) > 0) {
        }
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
            return Answer::Taken;
        close();
    }
    const Answer answer = connectTo(server, timeoutMs);
    // connectTo() returns early with the loop or context still allocated and relies on this to
    // free them.
    if (answer != Answer::Taken)
        close();
    return answer;
}

SoundServerProbe::Answer SoundServerProbe::connectTo(const QByteArray& server, int timeoutMs)
{
    m_server = server;
    m_loop = pa_mainloop_new();
    if (!m_loop)
        return Answer::NoServer;
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Kivra");
    if (!m_context || pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(),
                                         PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return Answer::NoServer;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return Answer::Taken;
        if (!PA_CONTEXT_IS_GOOD(state))
            return pa_context_errno(m_context) == PA_ERR_ACCESS ? Answer::Refused : Answer::NoServer;
        // The limit covers the whole connection setup, not each turn: with 500 ms allowed and 120
        // gone, the next poll waits at most 380 ms, passed on as 380000 microseconds.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            Log::info(
                QStringLiteral("[permissions] the sound server did not answer in %1 ms").arg(timeoutMs));
            return Answer::NoServer;
        }
        if (pa_mainloop_prepare(m_loop, int(left * 1000)) < 0 || pa_mainloop_poll(m_loop) < 0 ||
            pa_mainloop_dispatch(m_loop) < 0)
            return Answer::NoServer;
    }
}
