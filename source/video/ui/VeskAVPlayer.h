#pragma once

#include <QMediaPlayer>

// A player that seeks to exact times without piling seeks up: callers store the
// newest wanted time in chaseTime and start the chase when none runs; a chase
// that ends with a newer time stored goes on to it. Times are milliseconds.
class VeskAVPlayer : public QMediaPlayer
{
    Q_OBJECT

public:
    // What chaseTime reads at first, and after a chase has caught up.
    static constexpr qint64 initialChaseTime = 999999999000;
    static constexpr qint64 settledChaseTime = 99999999000;

    explicit VeskAVPlayer(QObject* parent = nullptr);

    bool isSeekInProgress() const { return m_isSeekInProgress; }
    qint64 chaseTime() const { return m_chaseTime; }
    void setChaseTime(qint64 time) { m_chaseTime = time; }
    // Whether the current source can be played and sought.
    bool isReadyToPlay() const;

    // Stores the time and starts the chase unless one runs, which then follows it.
    void chase(qint64 time);
    void seekToChaseTime();

private:
    void seekFinished(qint64 target);

    bool m_isSeekInProgress = false;
    qint64 m_chaseTime = initialChaseTime;
};
