#pragma once

#include <QObject>
#include <QTimer>

// A countdown from a number of seconds to zero, one tick a second. Made idle
// (initFrom); start runs it, cancel stops it without finishing.
class VSKCountDownTimer : public QObject
{
    Q_OBJECT
public:
    explicit VSKCountDownTimer(int seconds, QObject* parent = nullptr);
    static VSKCountDownTimer* initFrom(int seconds, QObject* parent);
    ~VSKCountDownTimer() override;

    void start();
    void cancel();
    bool isRunning() const { return m_timer.isActive(); }
    bool wasCancelled() const { return m_cancelled; }
    int seconds() const { return m_seconds; }
    int remaining() const { return m_remaining; }

    void setTickIntervalForTesting(int milliseconds) { m_timer.setInterval(milliseconds); }

signals:
    // Each second with the seconds left (seconds … 1).
    void tick(int remaining);
    void finished();

private:
    void onTimeout();

    QTimer m_timer;
    int m_seconds;
    int m_remaining;
    bool m_cancelled = false;
};
