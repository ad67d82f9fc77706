#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>

// A timer that can be paused and resumed without losing its place: resume()
// makes it fire when it was due plus the time it spent paused (paused 10 s, it
// fires 10 s later than it would have). A repeating timer goes back to its
// interval after that first shot.
//
// Lives in the thread that made it, like QTimer.
class PausableTimer : public QObject
{
    Q_OBJECT

public:
    explicit PausableTimer(QObject* parent = nullptr);

    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const;
    void setSingleShot(bool singleShot);
    bool isSingleShot() const { return m_singleShot; }

    void start();
    void stop();
    // Remembers when it would have fired and holds it; nothing while paused or stopped.
    void pause();
    // Fires at the remembered time moved on by the pause; nothing unless paused.
    void resume();

    bool isActive() const { return m_timer.isActive(); }
    bool isPaused() const { return m_pausedAt.isValid(); }
    // When it fires next (invalid while stopped or paused).
    QDateTime nextFireDate() const;

signals:
    void timeout();

private:
    void fire();

    QTimer m_timer;
    std::chrono::milliseconds m_interval{0};
    bool m_singleShot = false;
    QDateTime m_due;
    QDateTime m_pausedAt;
    QDateTime m_nextFireDate;
};
