/*
 * Measures a recording by counting the ticks of a one-second timer, not by reading a clock. Each
 * tick raises the count, sends the new text and then checks the limit; pausing just stops the
 * ticks. planLimitSeconds gives a limit in the form start takes, with 0 for none.
 */
#include "recordings/control/VeskRecordingTimers.h"

#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"

VeskRecordingTimers::VeskRecordingTimers(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &VeskRecordingTimers::tick);
}

VeskRecordingTimers::~VeskRecordingTimers() = default;

void VeskRecordingTimers::start(qint64 limitSeconds)
{
    m_elapsed = 0;
    m_limit = qMax<qint64>(0, limitSeconds);
    m_running = true;
    m_paused = false;
    m_limitReported = false;
    m_timer.start();
    emit timerTextChanged(timerText());
}

void VeskRecordingTimers::pause()
{
    if (!m_running)
        return;
    m_paused = true;
    m_timer.stop();
}

void VeskRecordingTimers::resume()
{
    if (!m_running || !m_paused)
        return;
    m_paused = false;
    // Begins a full interval again, so the part of a second before the pause is not counted.
    m_timer.start();
}

// The elapsed count is kept for elapsedSeconds, while timerText becomes empty.
void VeskRecordingTimers::stop()
{
    m_timer.stop();
    m_running = false;
    m_paused = false;
}

qint64 VeskRecordingTimers::remainingSeconds() const
{
    if (m_limit <= 0)
        return -1;
    return qMax<qint64>(0, m_limit - m_elapsed);
}

QString VeskRecordingTimers::formatElapsed(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    // 75 gives "1:15" and 3605 gives "60:05": minutes run on past the hour.
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString VeskRecordingTimers::timerText() const
{
    return m_running ? formatElapsed(m_elapsed) : QString();
}

void VeskRecordingTimers::setTickIntervalForTesting(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

void VeskRecordingTimers::tick()
{
    if (!m_running || m_paused)
        return;
    ++m_elapsed;
    emit timerTextChanged(timerText());
    // Counting goes on after the limit; whoever receives limitReached has to end the recording.
    if (m_limit > 0 && m_elapsed >= m_limit && !m_limitReported) {
        m_limitReported = true;
        emit limitReached();
    }
}

qint64 VeskRecordingTimers::planLimitSeconds(int recordingType)
{
    const std::shared_ptr<VSKAccount> account = VeskAccountController::sharedController().account();
    if (!account || !account->plan())
        return 0;
    const QVariant limit =
        recordingType == 1 ? account->plan()->gifRecordingLimit() : account->plan()->recordingLimit();
    // A limit that is missing or not a number fails the conversion and counts as none.
    bool ok = false;
    const qint64 seconds = limit.toLongLong(&ok);
    return ok && seconds > 0 ? seconds : 0;
}
