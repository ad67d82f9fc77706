#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMediaPlayer;
class QToolButton;
class VeskSlider;

// The black rounded control bar of a media player view: play/pause and stop,
// a position slider, and the elapsed and remaining times. Times are
// milliseconds; the slider runs over them.
class VeskPlayBackControlsControl : public QWidget
{
    Q_OBJECT

public:
    explicit VeskPlayBackControlsControl(QMediaPlayer* player, QWidget* parent = nullptr);

    // The owner's answers; an unset one is not asked. The play/pause state is
    // 1 for play and 0 for pause.
    std::function<void(int state)> didClickPlayPauseButton;
    std::function<void()> didClickStopButton;

    QMediaPlayer* player() const { return m_player; }
    QToolButton* playPauseButton() const { return m_playPauseButton; }
    QToolButton* stopButton() const { return m_stopButton; }
    VeskSlider* slider() const { return m_slider; }
    QLabel* currentTimeTextField() const { return m_currentTimeTextField; }
    QLabel* remainingTimeTextField() const { return m_remainingTimeTextField; }
    bool isPlaying() const { return m_isPlaying; }
    qint64 duration() const { return m_duration; }
    qint64 currentTime() const { return m_currentTime; }
    qint64 remainingTime() const { return m_remainingTime; }

    void setCurrentTime(qint64 time);
    void setRemainingTime(qint64 time);
    // "HH:mm:ss" of the time.
    static QString timeToString(qint64 milliseconds);

    void playPauseButtonTapped();
    // The sender is null when the media played to its end.
    void stopButtonTapped(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void durationKnown(qint64 duration);
    void positionChanged(qint64 position);
    void sliderMovedTo(int value);
    void sliderReleased();

    QPointer<QMediaPlayer> m_player;
    QToolButton* m_playPauseButton = nullptr;
    QToolButton* m_stopButton = nullptr;
    VeskSlider* m_slider = nullptr;
    QLabel* m_currentTimeTextField = nullptr;
    QLabel* m_remainingTimeTextField = nullptr;
    bool m_isPlaying = false;
    bool m_dragging = false;
    qint64 m_duration = 0;
    qint64 m_currentTime = 0;
    qint64 m_remainingTime = 0;
};
