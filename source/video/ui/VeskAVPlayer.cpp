#include "video/ui/VeskAVPlayer.h"

VeskAVPlayer::VeskAVPlayer(QObject* parent) : QMediaPlayer(parent) {}

bool VeskAVPlayer::isReadyToPlay() const
{
    switch (mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        return !source().isEmpty();
    default:
        return false;
    }
}

void VeskAVPlayer::chase(qint64 time)
{
    m_chaseTime = time;
    if (!m_isSeekInProgress)
        seekToChaseTime();
}

void VeskAVPlayer::seekToChaseTime()
{
    if (!isReadyToPlay())
        return;
    m_isSeekInProgress = true;
    const qint64 target = m_chaseTime;
    setPosition(target);
    // The player takes the position at once and shows its frame when decoded;
    // the seek counts as done once the event loop has turned.
    QMetaObject::invokeMethod(
        this, [this, target] { seekFinished(target); }, Qt::QueuedConnection);
}

void VeskAVPlayer::seekFinished(qint64 target)
{
    if (m_chaseTime != target && m_chaseTime != settledChaseTime && isReadyToPlay()) {
        m_isSeekInProgress = false;
        seekToChaseTime();
        return;
    }
    m_isSeekInProgress = false;
    m_chaseTime = settledChaseTime;
}
