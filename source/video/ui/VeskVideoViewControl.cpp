/*
 * Runs one main player and one previewer from a single URL. loadVideo shows the first frame in the
 * previewer, creates the player if there is none, and sets its source; media status then comes
 * back through a queued call to statusChanged, which tells the delegate once per load that
 * playback is possible. Playback time reaches the one observer by two routes, a timer and the
 * player's position signal, which share m_lastObserved so that a position is not reported twice in
 * a row. After tearDown, loadVideo builds a new player, but the observer has to be installed
 * again.
 */
#include "video/ui/VeskVideoViewControl.h"

#include "foundation/URLs.h"
#include "video/ui/VeskAVPlayer.h"
#include "video/ui/VeskPreviewerView.h"
#include "video/ui/VeskVideoView.h"

#include "video/ui/VideoAudioOutput.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QPointer>

#include <cstdio>

VeskVideoViewControl::VeskVideoViewControl(QObject* parent) : QObject(parent)
{
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (m_player && m_observer && m_player->position() != m_lastObserved) {
            m_lastObserved = m_player->position();
            m_observer(m_lastObserved);
        }
    });
}

VeskVideoViewControl::~VeskVideoViewControl()
{
    tearDown();
}

void VeskVideoViewControl::loadVideo()
{
    if (m_videoURL.isEmpty())
        return;
    // Sound or movie is decided by the file name's extension alone, before anything is opened.
    const bool audio = URLs::isAudioExtension(QFileInfo(m_videoURL.path()).suffix());
    if (!audio) {
        // A file the previewer cannot decode is no movie: nothing is loaded.
        if (!QFileInfo(m_videoURL.toLocalFile()).isFile())
            return;
        // A refusal returns before m_item changes, so the main player keeps what it had.
        if (m_previewerView && !m_previewerView->setSource(m_videoURL.toLocalFile()))
            return;
        // The first frame is decoded at once, beside the player's loading: the
        // movie shows before the player is ready to play it.
        showPreview(0);
    } else if (m_previewerView) {
        // Sound has no frames, so those of an earlier movie are dropped.
        m_previewerView->clearSource();
    }
    // Set before the player's source, so that statusChanged can tell reports about this load from
    // those about an earlier file.
    m_item = m_videoURL;
    m_readyReported = false;
    if (!m_player) {
        m_player = std::make_unique<VeskAVPlayer>();
        m_audio = VideoAudioOutput::make();
        if (m_audio)
            m_player->setAudioOutput(m_audio.get());
        if (m_videoView)
            m_player->setVideoOutput(m_videoView.data());
        QPointer<VeskVideoViewControl> self(this);
        connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
                [self](QMediaPlayer::MediaStatus status) {
                    if (!self || !self->m_player)
                        return;
                    // The source is taken now, not in the queued call: if a.mp4 reports and b.mp4
                    // is loaded before the call runs, statusChanged sees a.mp4 against b.mp4 and
                    // ignores it.
                    const QUrl item = self->m_player->source();
                    // Handled on a later turn of the main loop, as the player's own
                    // observations are.
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, item, status] {
                            if (self)
                                self->statusChanged(item, int(status));
                        },
                        Qt::QueuedConnection);
                });
        connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState state) {
                    if (state == QMediaPlayer::PlayingState && m_observer)
                        m_tick.start();
                    else
                        m_tick.stop();
                });
    }
    // An edit may write its result under the name of the file playing now: the
    // player is made to open the file afresh.
    if (m_player->source() == m_item)
        m_player->setSource(QUrl());
    m_player->setSource(m_item);
}

void VeskVideoViewControl::statusChanged(const QUrl& item, int status)
{
    if (!m_player || m_item.isEmpty() || item != m_item)
        return;
    if (status == QMediaPlayer::InvalidMedia) {
        std::fputs("AV Player status is 'failed'\n", stdout);
        std::fflush(stdout);
        return;
    }
    // The player can reach LoadedMedia more than once for one source; the flag, cleared by
    // loadVideo, lets only the first through.
    if (status == QMediaPlayer::LoadedMedia && !m_readyReported) {
        m_readyReported = true;
        if (m_delegate)
            m_delegate->viewDidReadyToPlayWithItem(m_player->duration());
    }
}

void VeskVideoViewControl::showPreview(qint64 time)
{
    if (!m_previewerView)
        return;
    m_previewerView->setVisible(true);
    m_previewerView->raise();
    if (m_previewerView->hasSource())
        m_previewerView->chase(time);
}

// Does nothing without a player, so loadVideo has to have created one first.
void VeskVideoViewControl::replacePeriodicTimeObserver(int intervalMs, std::function<void(qint64)> block)
{
    if (!m_player)
        return;
    // Without this, each replacement would leave one more connection behind.
    disconnect(m_positionConnection);
    m_observer = std::move(block);
    // No real position is -1, so the new block is called even for position 0.
    m_lastObserved = -1;
    m_tick.setInterval(intervalMs);
    m_positionConnection =
        connect(m_player.get(), &QMediaPlayer::positionChanged, this, [this](qint64 position) {
            if (m_observer && position != m_lastObserved) {
                m_lastObserved = position;
                m_observer(position);
            }
        });
    // The state handler starts the timer only on a change, so a player that is already playing
    // needs it started here.
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_tick.start();
}

void VeskVideoViewControl::tearDown()
{
    m_tick.stop();
    disconnect(m_positionConnection);
    m_observer = nullptr;
    if (m_player) {
        // Cut off first, so that pausing does not call back into this object.
        m_player->disconnect(this);
        m_player->pause();
        m_player->setVideoOutput(nullptr);
        m_player.reset();
    }
    // Released after the player, which was given a raw pointer to it.
    m_audio.reset();
    if (m_previewerView)
        m_previewerView->clearSource();
    m_item = QUrl();
}
