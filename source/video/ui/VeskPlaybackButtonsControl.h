#pragma once

#include <QObject>
#include <QPointer>

#include <QAbstractButton>

// Receives the play, pause and stop actions of the editor's buttons.
class VeskVideoPlaybackDelegate
{
public:
    virtual ~VeskVideoPlaybackDelegate() = default;
    virtual void startPlayback() = 0;
    virtual void pausePlayback() = 0;
    virtual void stopPlayback() = 0;
};

// The play and pause buttons (and the stop action) of the editor: forwards the
// actions and shows either play or pause.
class VeskPlaybackButtonsControl : public QObject
{
    Q_OBJECT

public:
    explicit VeskPlaybackButtonsControl(QObject* parent = nullptr);

    QAbstractButton* playButton() const { return m_playButton; }
    void setPlayButton(QAbstractButton* button) { m_playButton = button; }
    QAbstractButton* pauseButton() const { return m_pauseButton; }
    void setPauseButton(QAbstractButton* button) { m_pauseButton = button; }
    VeskVideoPlaybackDelegate* playbackDelegate() const { return m_delegate; }
    void setPlaybackDelegate(VeskVideoPlaybackDelegate* delegate) { m_delegate = delegate; }

    void playButtonTouched();
    void pauseButtonTouched();
    void stopButtonTouched();

    void showPlaying();
    void showPaused();

private:
    QPointer<QAbstractButton> m_playButton;
    QPointer<QAbstractButton> m_pauseButton;
    VeskVideoPlaybackDelegate* m_delegate = nullptr;
};
