/*
 * Runs a single-shot QTimer and keeps the due time beside it, so that a pause becomes a shift of
 * that time. A valid m_pausedAt is what marks the paused state.
 */
#include "foundation/PausableTimer.h"

PausableTimer::PausableTimer(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PausableTimer::fire);
}

void PausableTimer::setInterval(std::chrono::milliseconds interval)
{
    // A shot already running keeps its length; the new interval counts from the next start() or
    // repeat.
    m_interval = interval;
}

std::chrono::milliseconds PausableTimer::interval() const
{
    return m_interval;
}

void PausableTimer::setSingleShot(bool singleShot)
{
    m_singleShot = singleShot;
}

void PausableTimer::start()
{
    m_pausedAt = {};
    m_due = QDateTime::currentDateTimeUtc().addMSecs(m_interval.count());
    m_timer.start(m_interval);
}

void PausableTimer::stop()
{
    m_timer.stop();
    m_due = {};
    m_pausedAt = {};
}

void PausableTimer::pause()
{
    if (!m_timer.isActive())
        return;
    m_pausedAt = QDateTime::currentDateTimeUtc();
    m_nextFireDate = m_due;
    m_timer.stop();
    m_due = {};
}

void PausableTimer::resume()
{
    if (!isPaused())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Due at 12:00:30, paused at 12:00:10, resumed at 12:00:20: the due time moves by 10 s to
    // 12:00:40, so 20 s remain.
    m_due = m_nextFireDate.addMSecs(m_pausedAt.msecsTo(now));
    m_pausedAt = {};
    m_timer.start(std::chrono::milliseconds(qMax<qint64>(0, now.msecsTo(m_due))));
}

QDateTime PausableTimer::nextFireDate() const
{
    return m_due;
}

void PausableTimer::fire()
{
    // The state is settled before timeout() is emitted, so a slot that calls start(), stop() or
    // pause() has the last word.
    if (m_singleShot) {
        m_due = {};
    } else {
        m_due = QDateTime::currentDateTimeUtc().addMSecs(m_interval.count());
        m_timer.start(m_interval);
    }
    emit timeout();
}
