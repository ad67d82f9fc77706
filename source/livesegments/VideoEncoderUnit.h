#pragma once

#include "EncodedSample.h"
#include "SampleBuffer.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class SerialQueue;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// The settings the live recorder gives the H.264 encoder.
struct VideoEncoderSettings
{
    int width = 0;
    int height = 0;
    qint64 averageBitRate = 2000000;
    // Seconds between key frames at most.
    double maxKeyFrameIntervalDuration = 2.0;
    int expectedFrameRate = 15;
    bool allowFrameReordering = false;
    // The settings as a readable line, for the log.
    QString description() const;
    bool operator==(const VideoEncoderSettings&) const = default;
};

// The toolkit's video unit: screen frames (BGR0) into H.264 High with
// libx264, in real time, with a key frame at least every
// maxKeyFrameIntervalDuration seconds and no frame reordering. Frames are
// handed to the unit's own serial queue; the encoder is made when encoding
// starts and closed (after its last frames are out) when it stops.
class VideoEncoderUnit
{
public:
    explicit VideoEncoderUnit(EncoderOutput* output);
    ~VideoEncoderUnit();
    VideoEncoderUnit(const VideoEncoderUnit&) = delete;
    VideoEncoderUnit& operator=(const VideoEncoderUnit&) = delete;

    // Takes effect for the frames that follow (the encoder is made again).
    void setSettings(const VideoEncoderSettings& settings);
    std::optional<VideoEncoderSettings> settings() const;

    // Queues the frame and returns at once.
    void appendSampleBuffer(const SampleBuffer& buffer);

    // Start: frames are encoded from now on. Stop: frames appended from now on
    // are dropped; it waits (bounded) until those queued before are encoded
    // and the encoder is drained, then closes it.
    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running.load(); }

    // Waits until every queued frame is handled; false on time-out.
    bool waitUntilIdle(int timeoutMs = 30000);

private:
    void encode(const SampleBuffer& buffer);
    bool openEncoder(int sourceWidth, int sourceHeight);
    void closeEncoder(bool drain);
    void receivePackets();
    void reportError(const QString& description);

    EncoderOutput* m_output;
    std::unique_ptr<SerialQueue> m_queue;
    std::atomic<bool> m_running{false};
    mutable QMutex m_settingsLock;
    std::optional<VideoEncoderSettings> m_settings;

    // Queue only.
    bool m_encoding = false;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    std::optional<VideoEncoderSettings> m_openSettings;
    bool m_openFailed = false;
    qint64 m_lastPtsUs = 0;
    std::optional<qint64> m_lastKeyPtsUs;
    qint64 m_framesSent = 0;
};
