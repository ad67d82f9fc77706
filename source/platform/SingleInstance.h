#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Keeps the application to one process per user. The first process listens on
// a local socket in a private folder of the runtime folder; a later one hands
// its arguments over with sendToRunningInstance() and exits.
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

    // "<runtime folder>/kivra/instance"; empty when the runtime folder cannot
    // be found or made private.
    static QString socketPath();
    static QString socketFolder();

    // Hands the arguments to the listening process: Delivered once that process
    // confirmed them, NoInstance when none listens, NoAnswer when one took the
    // connection but did not confirm within timeoutMs (it is busy or hung; a
    // second instance must not start then). Blocks the calling thread for at
    // most timeoutMs, so call it before the event loop starts.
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

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    QString m_error;
};
