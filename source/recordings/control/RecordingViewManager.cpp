/*
 * Sits between the recorder, which reports its states through updateRecordingState(), and the
 * places that show them: the control panel, the time text sink and listeners of
 * recordingStateChanged. The timers feed their text in through timerTextChanged(), which passes it
 * on depending on the current state. The panel is held by a QPointer and may vanish at any time,
 * so it is tested before each use.
 */
#include "recordings/control/RecordingViewManager.h"

#include "recordings/control/VeskRecordScreenController.h"

#include "foundation/VeskPreferences.h"
#include "recordings/control/VeskRecordingTimers.h"
#include "recordings/panels/VeskRecordingControlPanel.h"

#include <QCoreApplication>
#include <QLabel>

RecordingViewManager& RecordingViewManager::shared()
{
    // The application owns the manager and deletes it on exit. The QPointer then turns null, and a
    // later call makes a new manager instead of returning a dangling one.
    static QPointer<RecordingViewManager> manager;
    if (!manager)
        manager = new RecordingViewManager(QCoreApplication::instance());
    return *manager;
}

RecordingViewManager::RecordingViewManager(QObject* parent) : QObject(parent)
{
    m_timers = new VeskRecordingTimers(this);
    connect(m_timers, &VeskRecordingTimers::timerTextChanged, this, &RecordingViewManager::timerTextChanged);
}

RecordingViewManager::~RecordingViewManager() = default;

void RecordingViewManager::setRecordingView(VeskRecordingControlPanel* view)
{
    m_recordingView = view;
}

void RecordingViewManager::setIsRecordingInitiated(bool initiated)
{
    m_isRecordingInitiated = initiated;
    // Only disables. Setting false leaves the panel as it is; updateRecordingState() enables it
    // again at the next state from Recording upwards.
    if (m_recordingView && initiated)
        m_recordingView->setEnabled(false);
}

void RecordingViewManager::resetAlertFlags()
{
    m_noAudioDetectedAlertShown = false;
    m_lowDiskSpaceAlertShown = false;
}

void RecordingViewManager::updateRecordingState(int state)
{
    const int previous = m_state;
    m_state = state;
    // The sink hears the end once, on the change to Idle; a repeated Idle sends nothing.
    if (state == Idle && previous != Idle && m_timeTextSink)
        m_timeTextSink(std::nullopt);
    if (m_recordingView) {
        // Idle after a recording: the panel shows it stopped.
        const int shown = state == Idle && previous >= Recording ? Stopped : state;
        // Relies on the numeric order of State. Recording (2) to Idle (0) shows Stopped (4), while
        // Ready (1) to Idle leaves the panel untouched, because shown is Idle and previous is not.
        if (shown != Idle || previous == Idle)
            m_recordingView->setRecordingState(shown);
        if (state == LimitReached && previous != LimitReached)
            m_recordingView->transitionToLimitReachedState();
        // The transition may finish the recording and take the panel away.
        if (state >= Recording && !m_isRecordingInitiated && m_recordingView)
            m_recordingView->setEnabled(true);
    }
    emit recordingStateChanged(state);
}

std::optional<QString> RecordingViewManager::timerText() const
{
    if (!m_timers->isRunning())
        return std::nullopt;
    return m_timers->timerText();
}

bool RecordingViewManager::isRecordingNonHLS()
{
    return !VeskRecordScreenController::shouldUseLiveUpload();
}

void RecordingViewManager::setTimeTextSink(std::function<void(const std::optional<QString>&)> sink)
{
    m_timeTextSink = std::move(sink);
}

void RecordingViewManager::timerTextChanged(const QString& text)
{
    // The panel's title is the running time while recording or paused.
    if (m_recordingView && (m_state == Recording || m_state == Paused))
        m_recordingView->recordingTitle()->setText(text);
    // Independent of the panel: the sink gets the text even when no panel is set.
    if (m_timeTextSink && (m_isRecordingInitiated || m_timers->isRunning()))
        m_timeTextSink(text);
}

void RecordingViewManager::resetForTesting()
{
    // The fields are then set directly rather than through updateRecordingState(), so
    // recordingStateChanged is not emitted for the reset.
    m_timers->stop();
    m_recordingView = nullptr;
    m_state = Idle;
    m_isRecordingInitiated = false;
    resetAlertFlags();
}
