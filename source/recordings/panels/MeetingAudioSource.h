#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class PulseConnection;

// The sound server's recording streams (source-outputs) as meeting detection
// sees them: each with its program's binary, process id and name. Streams of
// this process and of the server's own modules (a remapped source, a
// loopback) are left out. While started it keeps one connection with a
// subscription; every change delivers the whole list again on the main thread.
// A lost or refused connection is retried with a growing pause (0.5 s doubling
// up to 30 s) until stop(). Main thread.
class MeetingAudioSource : public QObject
{
    Q_OBJECT
public:
    struct Stream
    {
        quint32 index = 0;
        QString binary; // "application.process.binary"
        qint64 pid = 0; // "application.process.id", 0 when not given
        QString name;   // "application.name"
    };

    static constexpr int FirstRetryMs = 500;
    static constexpr int LongestRetryMs = 30000;

    explicit MeetingAudioSource(QObject* parent = nullptr);
    ~MeetingAudioSource() override;

    void start();
    void stop();
    bool isStarted() const { return m_started; }
    bool isConnected() const { return m_connected; }
    // The latest list delivered (empty while not connected).
    QList<Stream> streams() const { return m_streams; }
    int nextRetryMs() const { return m_retryMs; }

signals:
    void streamsChanged(const QList<MeetingAudioSource::Stream>& streams);
    void connectedChanged(bool connected);

private:
public:
    struct Shared;

private:
    void connectNow();
    void dropConnection();
    void scheduleRetry();
    void deliver(quint64 generation, const QList<Stream>& streams);
    void lost(quint64 generation);

    bool m_started = false;
    bool m_connected = false;
    QList<Stream> m_streams;
    int m_retryMs = FirstRetryMs;
    QTimer m_retryTimer;
    quint64 m_generation = 0;
    std::unique_ptr<PulseConnection> m_connection;
    std::shared_ptr<Shared> m_shared;
};
