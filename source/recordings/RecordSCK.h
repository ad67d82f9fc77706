#pragma once

#include "platform/desktop/CaptureDevice.h"
#include "recordings/CaptureStream.h"
#include "recordings/MediaTime.h"
#include "recordings/PcmBuffer.h"
#include "recordings/RecordResult.h"
#include "recordings/RecordSCKDelegate.h"
#include "recordings/RecordSCKTypes.h"
#include "recordings/SampleBuffer.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AudioRecordStream;
struct SwrContext;
class MovieWriterInput;
class PointerEventMonitor;
struct AudioChunk;
struct Notification;

// The capture engine of one recording: prepares the stream for a display or an
// area, sets up the movie writer, writes screen, system sound and microphone
// into the movie, keeps the microphone track continuous and highlights the
// pointer. Made by its client (std::make_shared), prepared once, stopped
// through SCContext.
//
// Threads: preparation on a background thread; buffers on SCContext's sample
// queue; microphone chunks on the record stream's thread (the tap); device
// changes on the main thread. Locks, in order: micTapLock may be held while
// micSwitchLock, the level meter's lock or micTrackLock is taken, never the
// other way round, and those three are never nested. SCContext's lock is only
// taken alone.
class RecordSCK : public QObject, public CaptureStreamOutput, public std::enable_shared_from_this<RecordSCK>
{
    Q_OBJECT
public:
    // Constants of the microphone track.
    static constexpr double micGapFillThreshold = 0.05;
    static constexpr double micGapFillChunk = 1.0;
    static constexpr double micSilenceLeadMargin = 1.0;
    static constexpr double micStallThreshold = 2.0;
    static constexpr double micSwitchSettleTime = 0.3;
    static constexpr int micTapRetryLimit = 5;
    static constexpr double micTapRetryDelay = 0.2;
    // An unchanged screen is written again after this long, so that a still
    // recording has a frame every second and the track keeps pace.
    static constexpr double idleFrameRepeatInterval = 1.0;

    // The delegate is held weakly (it must outlive the engine or be none).
    RecordSCK(RecordSCKDelegate* delegate, const QString& directory);
    ~RecordSCK() override;

    // The engine that prepared the current recording.
    static std::shared_ptr<RecordSCK> activeRecorder();

    // True from the first complete frame while the stream runs.
    bool isRecording() const;

    // --- Preparation (background thread; the completion runs there).
    void prepRecord(const QString& kind, std::optional<ShareableDisplay> display,
                    std::function<void(RecordResult)> completionHandler);
    RecordResult prepRecord(const QString& kind, std::optional<ShareableDisplay> display);
    std::optional<StreamConfiguration> makeStreamConfiguration(const ContentFilter& filter);
    void updateVideoSize(StreamConfiguration& configuration);
    RecordResult startCapture(const ContentFilter& filter);

    // --- Writer set-up (sample queue).
    // Empty text when the writer is writing; otherwise why it is not.
    QString initVideo(const StreamConfiguration& configuration);

    // --- Pointer highlight (main thread).
    void startGlobalMouseMonitor();
    void stopGlobalMouseMonitor();

    // --- Stream output (sample queue).
    void streamDidOutputSampleBuffer(CaptureStream* stream, const SampleBuffer& buffer,
                                     SampleType type) override;
    void streamDidStopWithError(CaptureStream* stream, const std::optional<PlatformError>& error) override;
    void stopStreamWithFrameError();

    // --- Video track.
    // Where the picture ends: one frame interval after the last screen buffer
    // that came in, written or skipped as unchanged; none before the first.
    std::optional<MediaTime> videoEndTime() const;

    // --- Microphone track.
    SampleBuffer normalizedMicBuffer(const SampleBuffer& buffer);
    bool appendMicBuffer(const SampleBuffer& buffer);
    void keepMicTrackFed(MediaTime videoTime);
    // At the finish: silence up to where the picture ends, so the track is as
    // long as the picture (the feed above trails it by a second or more).
    void closeMicTrack(MediaTime videoEnd);
    void startMicRecording();
    void prepareMicRecording();
    // The tap: one chunk of the record stream.
    void handleMicChunk(const std::shared_ptr<AudioRecordStream>& engine, const AudioChunk& chunk);

    // --- Microphone changes (main thread).
    void audioDeviceChanged(const Notification& notification);
    void enableMicMidRecording(const CaptureDevice& device);
    void disableMicMidRecording();
    // The saved microphone, or the default one when it is gone (then saved).
    QString resolveMicrophoneSource();

    // --- Helpers shared with the export and the tests.
    static std::optional<MediaTime> endPresentationTime(const SampleBuffer& buffer);
    static SampleBuffer makeAudioSampleBuffer(MediaTime presentationTime, const PcmBuffer& pcm);
    static PcmBuffer pcmFromSampleBuffer(const SampleBuffer& buffer);

    // Settings of the recording (read by the preparation).
    bool recordMic() const { return m_recordMic.load(); }
    bool recordSA() const { return m_recordSA.load(); }
    bool isMicMuted() const { return m_isMicMuted.load(); }
    bool highlightMouse() const { return m_highlightMouse.load(); }
    QString saveDirectory() const { return m_saveDirectory; }
    std::optional<StreamConfiguration> streamConfiguration() const;

    // Logs how many frames were written, idle (unchanged screen) and dropped
    // (the writer was busy).
    void logFrameCounts() const;

    // Returns once no microphone tap callback runs.
    void waitForMicTap()
    {
        m_micTapLock.lock();
        m_micTapLock.unlock();
    }

    // Test hooks.
    void setHLSForTesting(bool isHLS) { m_isHLS = isHLS; }

private:
    static void setActiveRecorder(const std::shared_ptr<RecordSCK>& engine);
    void fillMicGap(const SampleBuffer& buffer, const std::shared_ptr<MovieWriterInput>& input);
    void appendMicSilence(MediaTime target, const std::shared_ptr<MovieWriterInput>& input);
    bool primeMicReferenceFormat();
    bool installMicTap(const std::shared_ptr<AudioRecordStream>& engine);
    void armMicSwitchSilence();
    void zeroIfSilenced(SampleBuffer& buffer);
    void handleScreenBuffer(const SampleBuffer& buffer);
    void handleSystemAudioBuffer(const SampleBuffer& buffer);
    void reportStop(const std::optional<PlatformError>& error);

    RecordSCKDelegate* m_delegate;
    const QString m_saveDirectory;

    // Settings; read on several threads.
    std::atomic<bool> m_recordMic{false};
    std::atomic<bool> m_recordSA{false};
    std::atomic<bool> m_isMicMuted{false};
    std::atomic<bool> m_highlightMouse{false};
    std::atomic<bool> m_hideDesktopFiles{false};
    bool m_isHLS = false;
    const int m_highRes = 2;
    const bool m_hideSelf = true;
    const bool m_preventSleep = true;
    const BackgroundType m_background = BackgroundType::wallpaper;
    const bool m_showMouse = true;
    const int m_frameRate = 15;
    const VideoFormat m_videoFormat = VideoFormat::mov;
    const bool m_includeMenuBar = true;
    const bool m_hideCCenter = false;

    // Sample queue only.
    bool m_isFirstVideoBufferDelivered = false;
    bool m_isFirstAudioBufferDelivered = false;
    std::atomic<bool> m_isFirstMicBufferDelivered{false};
    std::optional<qint64> m_videoLastPTS;
    std::optional<qint64> m_audioLastPTS;
    std::optional<qint64> m_micLastPTS;
    std::atomic<bool> m_isFrameErrorReported{false};
    std::atomic<bool> m_stopReported{false};
    std::atomic<qint64> m_framesAppended{0};
    std::atomic<qint64> m_framesIdle{0};
    std::atomic<qint64> m_framesDropped{0};
    static constexpr qint64 kNoScreenTime = INT64_MIN;
    std::atomic<qint64> m_lastScreenUs{kNoScreenTime};

    mutable QMutex m_configurationLock;
    std::optional<StreamConfiguration> m_streamConfiguration;

    // Microphone track, under micTrackLock.
    QMutex m_micTrackLock;
    std::optional<PcmFormat> m_micReferenceFormat;
    struct SwrContext* m_micFormatConverter = nullptr;
    std::optional<PcmFormat> m_micConverterInput;
    std::optional<MediaTime> m_micTrackEndPTS;
    bool m_isFeedingMicSilence = false;
    // Microphone switch silence, under micSwitchLock.
    QMutex m_micSwitchLock;
    quint64 m_micSwitchSilenceDeadline = 0;
    // Tap set-up.
    QMutex m_micTapLock;
    std::atomic<int> m_micTapRetryCount{0};
    std::atomic<int> m_micTapGeneration{0};
    bool m_isMicStreamOutputAdded = false;

    std::unique_ptr<PointerEventMonitor> m_mouseMonitor;
    quint64 m_observer = 0;
};
