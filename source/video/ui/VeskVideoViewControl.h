#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QAudioOutput;
class VeskAVPlayer;
#include "video/ui/VeskPreviewerView.h"
#include "video/ui/VeskVideoView.h"

// What the player views tell the video editor.
class VeskVideoViewDelegate
{
public:
    virtual ~VeskVideoViewDelegate() = default;
    // The loaded media can be played; its duration in milliseconds.
    virtual void viewDidReadyToPlayWithItem(qint64 duration) = 0;
    virtual void playbackBegan() = 0;
    virtual void playbackPaused() = 0;
    virtual void playbackEnded() = 0;
};

// Loads a media file into the main player (shown in videoView) and, for a
// movie, into the previewer; tells its delegate once the player can play it.
class VeskVideoViewControl : public QObject
{
    Q_OBJECT

public:
    explicit VeskVideoViewControl(QObject* parent = nullptr);
    ~VeskVideoViewControl() override;

    VeskVideoView* videoView() const { return m_videoView; }
    void setVideoView(VeskVideoView* view) { m_videoView = view; }
    VeskPreviewerView* previewerView() const { return m_previewerView; }
    void setPreviewerView(VeskPreviewerView* view) { m_previewerView = view; }
    VeskVideoViewDelegate* videoViewDelegate() const { return m_delegate; }
    void setVideoViewDelegate(VeskVideoViewDelegate* delegate) { m_delegate = delegate; }
    QUrl videoURL() const { return m_videoURL; }
    void setVideoURL(const QUrl& url) { m_videoURL = url; }
    VeskAVPlayer* avPlayer() const { return m_player.get(); }
    // The source the main player holds now (its "item").
    QUrl avPlayerItem() const { return m_item; }

    // (Re)loads the players from videoURL.
    void loadVideo();
    // Shows the previewer with the exact frame at the time.
    void showPreview(qint64 time);
    // Calls the block with the player's time every interval while it plays,
    // and whenever its position changes; replaces the earlier observer.
    void replacePeriodicTimeObserver(int intervalMs, std::function<void(qint64)> block);
    void tearDown();

private:
    void statusChanged(const QUrl& item, int status);

    QPointer<VeskVideoView> m_videoView;
    QPointer<VeskPreviewerView> m_previewerView;
    VeskVideoViewDelegate* m_delegate = nullptr;
    QUrl m_videoURL;
    QUrl m_item;
    bool m_readyReported = false;
    std::unique_ptr<VeskAVPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
    QTimer m_tick;
    std::function<void(qint64)> m_observer;
    qint64 m_lastObserved = -1;
    QMetaObject::Connection m_positionConnection;
};
