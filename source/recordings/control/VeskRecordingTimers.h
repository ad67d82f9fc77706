#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// The running time of a recording: counts elapsed seconds while it records
// (not while paused) and, with a plan limit, counts the remaining time down by
// one each second and reports once when it reaches zero. The elapsed text is
// "m:ss". Main thread.
class VeskRecordingTimers : public QObject
{
    Q_OBJECT
public:
    explicit VeskRecordingTimers(QObject* parent = nullptr);
    ~VeskRecordingTimers() override;

    // Starts from zero; limitSeconds 0 means no limit.
    void start(qint64 limitSeconds);
    void pause();
    void resume();
    void stop();

    bool isRunning() const { return m_running; }
    bool isPaused() const { return m_paused; }
    qint64 elapsedSeconds() const { return m_elapsed; }
    // -1 without a limit.
    qint64 remainingSeconds() const;
    qint64 limitSeconds() const { return m_limit; }
    // "m:ss" of the elapsed time, or empty when not running.
    QString timerText() const;
    static QString formatElapsed(qint64 seconds);
    // The plan's limit for a recording of the type (0 video, 1 GIF) in
    // seconds; 0 without an account, a plan or a limit.
    static qint64 planLimitSeconds(int recordingType);

    // Tests: the length of one tick.
    void setTickIntervalForTesting(int milliseconds);

signals:
    void timerTextChanged(const QString& text);
    void limitReached();

private:
    void tick();

    QTimer m_timer;
    qint64 m_elapsed = 0;
    qint64 m_limit = 0;
    bool m_running = false;
    bool m_paused = false;
    bool m_limitReported = false;
};
