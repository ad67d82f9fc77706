#pragma once

#include "livesegments/BaseHLSManager.h"
#include "livesegments/MediaMixer.h"
#include "recordings/RecordSCKDelegate.h"

#include <QMutex>
#include <QRectF>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class HLSManagerDelegate;
class RecordSCK;
class SerialQueue;
class TSFileWriter;

// The live screen recorder: the capture engine's delegate. Frames go to the
// H.264 unit and each audio source to its own AAC unit; the segment writer
// cuts 4-second MPEG-TS segments at key frames, and the base hands them to
// the live uploader. One recorder serves one recording.
//
// Made with create() on the main thread and driven from there; callers keep
// the shared pointer (the start's task holds it weakly). Samples and settings
// arrive on the engine's threads.
class KivraSCKHLSManager : public BaseHLSManager, public RecordSCKDelegate
{
    Q_OBJECT
public:
    static constexpr double SegmentDuration = 4.0;
    static inline const QString LockQueueLabel =
        QStringLiteral("com.halvex.OrvaneMacOSX.KivraSCKHLSManager.lock");

    // movieUrl: the movie-file URL in a new folder of the recording's own.
    static std::shared_ptr<KivraSCKHLSManager> create(const QUrl& movieUrl, HLSManagerDelegate* delegate);
    ~KivraSCKHLSManager() override;

    // The average video bit rate for a recordVideoQuality value.
    static qint64 bitRateForQuality(int quality);

    // area: the capture area in global coordinates (top-left origin); an
    // empty rectangle records the whole display. The completion gets whether
    // encoding runs, off the main thread.
    void startRecording(const QRectF& area, quint32 displayID,
                        std::function<void(bool)> completionHandler) override;
    void pauseRecording() override;
    void resumeRecording() override;
    void stopRecording() override;
    void cancelRecording() override;

    bool isRecording() const { return m_isRecording.load(); }
    // The stop's finish (final listing, last uploads, the drop's stream) has
    // ended; finishEnded() says so once, on the main thread.
    bool isFinishEnded() const { return m_finishEnded.load(); }
    void setIsRecording(bool recording) { m_isRecording = recording; }
    std::optional<QVariantMap> audioMicSettings() const;
    void setAudioMicSettings(const std::optional<QVariantMap>& settings);
    std::optional<QVariantMap> audioSystemSettings() const;
    void setAudioSystemSettings(const std::optional<QVariantMap>& settings);
    bool audioMixNeeded() const { return m_audioMixNeeded.load(); }
    QRectF captureRect() const { return m_captureRect; }
    quint32 displayID() const { return m_displayID; }
    std::shared_ptr<RecordSCK> recordSCK() const { return m_recordSCK; }
    TSFileWriter* tsWriter() const { return m_tsWriter.get(); }
    MediaMixer& mixer() { return *m_mixer; }
    // The file the stop's own conversion writes ("finished.mp4" in the folder).
    QUrl stopConversionURL() const;

    // Routes a sample buffer to its unit.
    virtual void appendSampleBuffer(const SampleBuffer& buffer, bool isSystemAudio);

    // RecordSCKDelegate
    void recordSCKDidReceiveVideoSampleBuffer(RecordSCK* engine, const SampleBuffer& buffer) override;
    void recordSCKDidReceiveMicAudioSampleBuffer(RecordSCK* engine, const SampleBuffer& buffer) override;
    void recordSCKDidReceiveSystemAudioSampleBuffer(RecordSCK* engine, const SampleBuffer& buffer) override;
    void recordSCKDidReceiveVideoSettings(RecordSCK* engine,
                                          const std::optional<QVariantMap>& settings) override;
    void recordSCKDidReceiveMicAudioSettings(RecordSCK* engine, const QVariantMap& settings) override;
    void recordSCKDidReceiveSystemAudioSettings(RecordSCK* engine, const QVariantMap& settings) override;

    // Waits until the toolkit steps queued so far are done; false on time-out.
    bool waitForLockQueue(int timeoutMs = 30000);

signals:
    void finishEnded();

private:
    KivraSCKHLSManager(const QUrl& movieUrl, HLSManagerDelegate* delegate);
    void startFailed(const std::optional<QString>& message, const std::function<void(bool)>& completion);
    void startSucceeded(const std::function<void(bool)>& completion);
    void stopCaptureAndToolkit(bool finishUpload);

    std::weak_ptr<KivraSCKHLSManager> m_self;
    HLSManagerDelegate* m_delegate = nullptr;
    mutable QMutex m_settingsLock;
    std::optional<QVariantMap> m_audioMicSettings;
    std::optional<QVariantMap> m_audioSystemSettings;
    std::atomic<bool> m_isRecording{false};
    std::atomic<bool> m_finishEnded{false};
    std::unique_ptr<MediaMixer> m_mixer;
    std::unique_ptr<TSFileWriter> m_tsWriter;
    std::unique_ptr<SerialQueue> m_lockQueue;
    std::atomic<bool> m_audioMixNeeded{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_captureRunning{false};
    std::shared_ptr<RecordSCK> m_recordSCK;
    QRectF m_captureRect;
    quint32 m_displayID = 0;
};
