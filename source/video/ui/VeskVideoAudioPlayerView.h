#pragma once

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
#include "video/ui/VeskPlayBackControlsControl.h"
#include <QPropertyAnimation>
#include <QVideoWidget>

// Plays one media file (video or audio) inside a view, with a control bar
// centred at its bottom. The bar fades out when the pointer has been still for
// two ticks of a second, and comes back when the pointer moves; it stays while
// the pointer rests on it.
class VeskVideoAudioPlayerView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskVideoAudioPlayerView(const QUrl& mediaURL, QWidget* parent = nullptr);
    ~VeskVideoAudioPlayerView() override;

    QSize sizeHint() const override { return {500, 200}; }

    QUrl url() const { return m_url; }
    QMediaPlayer* player();
    VeskPlayBackControlsControl* controlsView() const { return m_controlsView; }
    int countdownFrom() const { return m_countdownFrom; }
    bool isTimerRunning() const { return m_internalTimer.isActive(); }

    void pause();
    void didFinishPlayVideo();
    void didClickPlayPauseButton(int state);
    void didClickStopButton();
    void checkTimer();
    void controlsViewHidden(bool hide);

    // The pointer, in this view's coordinates.
    void pointerEntered();
    void pointerMoved(const QPoint& position);
    void pointerLeft();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void configureView();
    void trackPointerIn(QWidget* widget);

    QUrl m_url;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
    QPointer<QVideoWidget> m_layerView;
    QPointer<VeskPlayBackControlsControl> m_controlsView;
    QPointer<QPropertyAnimation> m_fade;
    QTimer m_internalTimer;
    int m_countdownFrom = 2;
};
