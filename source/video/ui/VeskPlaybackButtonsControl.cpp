/*
 * Passes play, pause and stop actions to a delegate, and separately swaps which of the play and
 * pause buttons can be seen. An action does not change the buttons by itself; showPlaying() or
 * showPaused() has to be called for that. A missing button or delegate is skipped.
 */
#include "video/ui/VeskPlaybackButtonsControl.h"

#include "video/ui/VeskEditButtonsControl.h"

#include <QAbstractButton>

VeskPlaybackButtonsControl::VeskPlaybackButtonsControl(QObject* parent) : QObject(parent) {}

void VeskPlaybackButtonsControl::playButtonTouched()
{
    if (m_delegate)
        m_delegate->startPlayback();
}

void VeskPlaybackButtonsControl::pauseButtonTouched()
{
    if (m_delegate)
        m_delegate->pausePlayback();
}

void VeskPlaybackButtonsControl::stopButtonTouched()
{
    if (m_delegate)
        m_delegate->stopPlayback();
}

void VeskPlaybackButtonsControl::showPlaying()
{
    if (m_playButton) {
        m_playButton->setHidden(true);
        // Hidden flag and opacity change together, and showPaused() must undo both: a button that
        // is shown but still at opacity 0 could not be seen.
        VeskEditButtonsControl::setTransparent(m_playButton, true);
    }
    if (m_pauseButton) {
        m_pauseButton->setHidden(false);
        VeskEditButtonsControl::setTransparent(m_pauseButton, false);
    }
}

void VeskPlaybackButtonsControl::showPaused()
{
    if (m_playButton) {
        m_playButton->setHidden(false);
        VeskEditButtonsControl::setTransparent(m_playButton, false);
    }
    if (m_pauseButton) {
        m_pauseButton->setHidden(true);
        VeskEditButtonsControl::setTransparent(m_pauseButton, true);
    }
}
