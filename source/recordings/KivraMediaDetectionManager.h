#pragma once

#include "recordings/RecordingErrors.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// Watches a recording for missing pictures and checks recorded files for
// media. One manager serves one recording:
// - a one-shot watchdog runs the caller's block 8 s (11 s with the countdown
//   setting) after it was armed, on the main thread;
// - files or segments analysed without a video track are counted; reaching
//   the threshold (2 for a live-segment recording, 1 for a file recording)
//   posts "videoFailedNotification" on the main thread;
// - track checks say whether a movie file holds any audio or video track.
class KivraMediaDetectionManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DetectionDelayMs = 8000;
    static constexpr int CountdownExtraDelayMs = 3000;

    explicit KivraMediaDetectionManager(bool isHLS, QObject* parent = nullptr);
    ~KivraMediaDetectionManager() override;

    bool isHLS() const { return m_isHLS; }
    qint64 emptyVideoParts() const;
    // Runs the threshold test with the new value.
    void setEmptyVideoParts(qint64 parts);

    // Any thread.
    void scheduleMediaDetectionWithDetectionBlock(std::function<void()> block);
    void stopMediaDetection();
    bool isMediaDetectedCompleted() const { return m_isMediaDetectedCompleted; }
    // The delay of the pending watchdog in milliseconds; -1 when none is pending.
    int pendingDetectionDelayMs() const;

    // Asynchronous track check: completion(hasMedia) runs once on a worker
    // thread after the call returned. An empty path has no media.
    static void hasMediaInFileAt(const QString& path, std::function<void(bool)> completion);
    // The same, synchronous (blocks while the file's tracks are read).
    static bool hasMediaAtFileURL(const QString& path);
    // Analyses one recorded file or segment on a worker thread and counts it
    // when it holds no video track; completion runs there afterwards.
    void analyzeFileAt(const QString& path, std::function<void()> completion = {});

    static PlatformError errorForAudioRecordingError(AudioRecordingError error);
    static PlatformError errorForVideoRecordingError(VideoRecordingError error);
    static PlatformError errorForVideoRecordingError(VideoRecordingError error, const QString& message);

    // Scales every watchdog delay (1 by default); for tests that cannot wait 8 s.
    static void setDelayScale(double scale);

    // The tracks of a movie file: a file that cannot be opened has none.
    struct Tracks
    {
        int audio = 0;
        int video = 0;
    };
    static Tracks readTracks(const QString& path);

private:
    // The counter of parts without video, shared with analyses still running.
    struct Parts;

    static void logTracks(const Tracks& tracks);
    static void postVideoFailed();

    const bool m_isHLS;
    QPointer<QTimer> m_mediaDetectionTimer;
    bool m_isMediaDetectedCompleted = false;
    std::shared_ptr<Parts> m_parts;
};
