#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <functional>

struct pa_context;
struct pa_threaded_mainloop;

// One connection to the sound server on a threaded main loop of its own. It
// never starts a server. The callbacks of the connection and of everything
// made on it run on the loop's thread with the loop's lock held; other threads
// take the lock (Locker) before touching the context. Destroyed, it
// disconnects and stops the thread.
class PulseConnection
{
public:
    explicit PulseConnection(const QString& clientName);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Starts connecting; onState runs on the loop's thread at every change of
    // the connection's state (ready, failed, ...). False when the loop or the
    // connection could not even be started (errorString() says why).
    bool connectAsync(std::function<void()> onState = {});
    // Connects and waits at most timeoutMs until the server answers.
    bool connect(int timeoutMs);

    bool isReady() const;        // lock held
    bool hasFailed() const;      // lock held
    QString errorString() const; // lock held

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    bool inLoopThread() const;

    void lock();
    void unlock();
    // Wakes every waiter (from the loop's thread).
    void signal();
    // With the lock held: waits until done() holds or the deadline passes;
    // done() is checked again after every callback that signals.
    bool waitLocked(const std::function<bool()>& done, const QDeadlineTimer& deadline);

    class Locker
    {
    public:
        explicit Locker(PulseConnection& connection) : m_connection(connection) { m_connection.lock(); }
        ~Locker() { m_connection.unlock(); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        PulseConnection& m_connection;
    };

private:
    static void contextStateChanged(pa_context* context, void* userdata);

    QString m_clientName;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_started = false;
    QString m_error;
    std::function<void()> m_onState;
};
