#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QThread;

// Keeps the application to one process per user. The first process listens on
// a local socket in a private folder of the runtime folder; a later one hands
// its arguments over with sendToRunningInstance() and exits. The listener runs
// on a thread of its own, so a later start is answered even while the main
// thread is busy (loading the sign-in page, say); argumentsReceived() is
// emitted from that thread, and reaches receivers on the main thread queued.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Starts listening. A socket left behind by a process that ended is
    // replaced; one that still answers is not, and the call answers false.
    bool listen();
    bool isListening() const;
    QString errorString() const { return m_error; }
    // From now on a later start's arguments are not taken: its connection is
    // closed unanswered, and it asks again until this process is gone (when
    // it starts in its place) or its time is up. For a process that quits:
    // what it would take now would be lost with it.
    void refuseHandOvers();

    // "<runtime folder>/kivra/instance"; empty when the runtime folder cannot
    // be found or made private.
    static QString socketPath();
    static QString socketFolder();

    // Hands the arguments to the listening process: Delivered once that process
    // confirmed them, NoInstance when none listens, NoAnswer when one took the
    // connection but did not confirm within timeoutMs (it is busy or hung; a
    // second instance must not start then). A process that is quitting
    // refuses them; they are offered again until it has gone (NoInstance) or
    // the time is up. Blocks the calling thread for at most timeoutMs, so call
    // it before the event loop starts.
    enum class HandOver
    {
        Delivered,
        NoInstance,
        NoAnswer
    };
    static HandOver handOver(const QStringList& args, int timeoutMs);
    // handOver() == Delivered.
    static bool sendToRunningInstance(const QStringList& args, int timeoutMs);

signals:
    void argumentsReceived(const QStringList& arguments);
    // A later start's arguments were refused (see refuseHandOvers()); emitted
    // from the listener's thread.
    void handOverRefused();

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    std::unique_ptr<QThread> m_thread;
    QLocalServer* m_server = nullptr; // lives on m_thread
    bool m_listening = false;
    std::atomic_bool m_refusing = false;
    QString m_error;
};
