#pragma once

#include <QByteArray>
#include <QMutex>

struct pa_context;
struct pa_mainloop;

// Whether the sound server takes Kivra as a client: a libpulse connection
// (no autospawn, a time limit), kept once the server took it so that the next
// question costs no new connection setup. Each question first takes in what
// happened on the kept connection since: one the server closed (it stopped,
// or restarted) is let go and a new one asked for. Another server name opens
// a connection to that server. Any thread: the questions are asked one at a
// time.
class SoundServerProbe
{
public:
    enum class Answer
    {
        NoServer,
        Refused,
        Taken
    };

    SoundServerProbe() = default;
    ~SoundServerProbe();
    SoundServerProbe(const SoundServerProbe&) = delete;
    SoundServerProbe& operator=(const SoundServerProbe&) = delete;

    // `server` empty: the default server. Waits up to `timeoutMs` for a new
    // connection's answer.
    Answer ask(const QByteArray& server, int timeoutMs);

private:
    Answer connectTo(const QByteArray& server, int timeoutMs);
    void close();

    QMutex m_lock;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    QByteArray m_server;
};
