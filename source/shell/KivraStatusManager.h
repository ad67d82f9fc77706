#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

// The status heartbeat: status 0 when started, 1 on every beat (every six
// hours), 2 when stopped. Where a status should go is not settled, so a send
// transmits nothing and never calls its completion; quitting therefore never
// waits for the stop. Main thread only.
class KivraStatusManager : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds HeartbeatInterval{21600};
    enum Status
    {
        Started = 0,
        Running = 1,
        Stopped = 2
    };

    explicit KivraStatusManager(QObject* parent = nullptr);
    static KivraStatusManager& sharedManager();

    // Registers the application's unique identifier, sends status 0 and starts
    // the beat; a running beat is started again.
    void start();
    // Stops the beat and sends status 2 with the completion (never called).
    void stopWithCompletion(std::function<void()> completion);
    void sendRunningStatus();
    void sendStatus(int status);
    void sendStatus(int status, std::function<void()> completion);
    QString appIdentifier() const;

    bool isRunning() const { return m_statusTimer != nullptr; }
    // Tests use a shorter beat.
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }

Q_SIGNALS:
    // Each status handed to sendStatus, in order.
    void statusSent(int status);

private:
    QPointer<QTimer> m_statusTimer;
    std::chrono::milliseconds m_interval = HeartbeatInterval;
};
