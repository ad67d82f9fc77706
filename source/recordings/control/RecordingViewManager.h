#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "recordings/panels/VeskRecordingControlPanel.h"

#include <functional>
#include <optional>

class VeskRecordingTimers;

// The recording-state tracker: holds the control panel in use, maps the
// recorder's state onto it (recording, paused, stopped, limit reached), keeps
// the per-recording alert flags and the running time, whose text goes to the
// status item while a recording has been initiated. Main thread only.
class RecordingViewManager : public QObject
{
    Q_OBJECT
public:
    // The recorder's states, shared with the control panel.
    enum State : int
    {
        Idle = 0,
        Ready = 1,
        Recording = 2,
        Paused = 3,
        Stopped = 4,
        LimitReached = 5
    };

    static RecordingViewManager& shared();
    ~RecordingViewManager() override;

    VeskRecordingControlPanel* getRecordingView() const { return m_recordingView; }
    void setRecordingView(VeskRecordingControlPanel* view);

    bool isRecordingInitiated() const { return m_isRecordingInitiated; }
    // While initiated the panel is disabled.
    void setIsRecordingInitiated(bool initiated);
    bool noAudioDetectedAlertShown() const { return m_noAudioDetectedAlertShown; }
    void setNoAudioDetectedAlertShown(bool shown) { m_noAudioDetectedAlertShown = shown; }
    bool lowDiskSpaceAlertShown() const { return m_lowDiskSpaceAlertShown; }
    void setLowDiskSpaceAlertShown(bool shown) { m_lowDiskSpaceAlertShown = shown; }
    // A recording starts: both alert flags go back to false.
    void resetAlertFlags();

    // Passes the recorder's state to the panel (limit reached also calls its
    // transitionToLimitReachedState).
    void updateRecordingState(int state);
    int recordingState() const { return m_state; }
    // A recording is under way in the state: running, paused or stopped at its
    // limit (waiting for the user's answer).
    static bool isUnderWay(int state)
    {
        return state == Recording || state == Paused || state == LimitReached;
    }

    VeskRecordingTimers* recordingTimers() const { return m_timers; }
    // The running time as "m:ss", or none.
    std::optional<QString> timerText() const;

    // The current recording runs without live upload.
    static bool isRecordingNonHLS();

    // Receives each new elapsed-time text (none: the recording ended) while a
    // recording has been initiated or runs; the shell routes it to the status
    // item.
    void setTimeTextSink(std::function<void(const std::optional<QString>&)> sink);

    // Tests: back to the state of a fresh start.
    void resetForTesting();

signals:
    void recordingStateChanged(int state);

private:
    explicit RecordingViewManager(QObject* parent);
    void timerTextChanged(const QString& text);

    QPointer<VeskRecordingControlPanel> m_recordingView;
    VeskRecordingTimers* m_timers = nullptr;
    std::function<void(const std::optional<QString>&)> m_timeTextSink;
    int m_state = Idle;
    bool m_isRecordingInitiated = false;
    bool m_noAudioDetectedAlertShown = false;
    bool m_lowDiskSpaceAlertShown = false;
};
