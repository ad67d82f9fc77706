/*
 * Counts whole seconds down with a repeating QTimer: start announces the full number at once, each
 * timeout announces one less, and zero brings finished instead of a tick. Three seconds give 3, 2,
 * 1, then finished.
 */
#include "recordings/control/VSKCountDownTimer.h"

VSKCountDownTimer::VSKCountDownTimer(int seconds, QObject* parent)
    : QObject(parent), m_seconds(qMax(0, seconds)), m_remaining(m_seconds)
{
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &VSKCountDownTimer::onTimeout);
}

VSKCountDownTimer* VSKCountDownTimer::initFrom(int seconds, QObject* parent)
{
    return new VSKCountDownTimer(seconds, parent);
}

VSKCountDownTimer::~VSKCountDownTimer() = default;

void VSKCountDownTimer::start()
{
    m_cancelled = false;
    m_remaining = m_seconds;
    // A length of zero, which the constructor also makes of negative ones, finishes without a
    // tick.
    if (m_remaining <= 0) {
        emit finished();
        return;
    }
    emit tick(m_remaining);
    m_timer.start();
}

void VSKCountDownTimer::cancel()
{
    m_cancelled = true;
    m_timer.stop();
}

void VSKCountDownTimer::onTimeout()
{
    --m_remaining;
    if (m_remaining > 0) {
        emit tick(m_remaining);
        return;
    }
    m_timer.stop();
    emit finished();
}
