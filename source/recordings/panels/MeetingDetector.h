#pragma once

#include "recordings/panels/MeetingAudioSource.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>

// Offers to record when a known conferencing program or browser starts using
// the microphone. The sound server's recording streams stand for the system's
// microphone attributions: while any stream runs ("an input runs"), every
// change of the streams gives one text of "mic:<id>" entries, one per stream,
// <id> mapped from the stream's binary (zoom → "us.zoom.xos", ...; unmapped
// binaries give ids that are never known). A burst of texts is decided 0.6 s
// after its last one; each known id that newly appears gives the analytics
// event "meeting_detected" and the "Meeting Detected" notice, unless a
// recording runs. 5 s after the inputs stop everywhere the announced set is
// forgotten. Starting the stream also lists the streams already running (the
// look-back). Main thread only.
class MeetingDetector : public QObject
{
    Q_OBJECT
public:
    static constexpr int BurstQuietMs = 600;
    static constexpr int StopCheckMs = 5000;
    static constexpr double NoticeTimeout = 14.0;
    static inline const QString NoticeTitle = QStringLiteral("Meeting Detected");
    static inline const QString NoticeAction = QStringLiteral("Record & Take Notes");
    static inline const QString DetectedEvent = QStringLiteral("meeting_detected");

    // A program seen through its recording stream.
    struct RunningApplication
    {
        QString bundleID;
        qint64 pid = 0;
        QString localizedName;
        // "<id> - <pid>", the analytics' meeting type.
        QString description() const;
        // The program still runs (its /proc entry exists).
        bool isRunning() const;
    };

    // What reaches other subsystems; the launch steps install the real ones.
    struct Hooks
    {
        std::function<bool()> isRecording;
        std::function<void(const QString& meetingType)> startRecordingFromMeeting;
        std::function<void(const QString& event, const QVariantMap& properties)> track;
        // Shows the notice; the default uses a new KivraNotificationCenter.
        std::function<void(const QString& title, const QString& message, double timeout,
                           std::function<void()> action)>
            showNotice;
    };
    static Hooks& hooks();

    explicit MeetingDetector(QObject* parent = nullptr);
    ~MeetingDetector() override;

    void startMonitoring();
    void stopMonitoring();
    void recordingFinished();

    // The known ids, in stored order.
    QStringList knownAppBundleIDs() const { return m_knownAppBundleIDs; }
    // The id a binary maps to, or an empty string when it is not in the table.
    static QString bundleIDForBinary(const QString& binary);
    // "mic:<id>" entries of the streams, one per stream.
    static QString attributionText(const QList<MeetingAudioSource::Stream>& streams);

    bool isMonitoring() const { return m_micObserverInstalled; }
    bool isStreaming() const { return m_streaming; }
    QSet<QString> lastNotifiedMicSet() const { return m_lastNotifiedMicSet; }
    MeetingAudioSource* audioSource() const { return m_source; }

    // The steps inside, reachable for the tests.
    void handleLogLine(const QString& text);
    void processBurst();

private:
    void installMicObservers();
    void removeMicObservers();
    bool isAnyInputRunning() const;
    void streamsChanged(const QList<MeetingAudioSource::Stream>& streams);
    void handleRunStateChange();
    void micRunStateChanged();
    void startLogStream();
    void scanRecentLog();
    void stopLogStream();
    void notifyUser(const RunningApplication& app);

    QPointer<MeetingAudioSource> m_source;
    QTimer m_burstTimer;
    QString m_latestLineInBurst;
    bool m_hasLatestLine = false;
    QSet<QString> m_lastNotifiedMicSet;
    bool m_micObserverInstalled = false;
    bool m_streaming = false;
    bool m_inputWasRunning = false;
    QStringList m_knownAppBundleIDs;
    // The programs behind the ids of the latest streams.
    QHash<QString, RunningApplication> m_applications;
    QHash<QString, qint64> m_lastNotificationTimestamps;
    QRegularExpression m_pattern;
};
