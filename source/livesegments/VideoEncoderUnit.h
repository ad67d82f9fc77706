#pragma once

#include "livesegments/EncoderUnit.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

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
class VideoEncoderUnit : public EncoderUnit
{
public:
    explicit VideoEncoderUnit(EncoderOutput* output);
    ~VideoEncoderUnit() override;

    // Takes effect for the frames that follow (the encoder is made again).
    void setSettings(const VideoEncoderSettings& settings);
    std::optional<VideoEncoderSettings> settings() const;

private:
    void encode(const SampleBuffer& buffer) override;
    bool openEncoder(int sourceWidth, int sourceHeight);
    void closeEncoder(bool drain) override;
    void takePacket(const AVPacket& packet) override;
    void reportError(const QString& description) override;

    mutable QMutex m_settingsLock;
    std::optional<VideoEncoderSettings> m_settings;

    // Queue only.
    SwsContext* m_scaler = nullptr;
    std::optional<VideoEncoderSettings> m_openSettings;
    qint64 m_lastPtsUs = 0;
    std::optional<qint64> m_lastKeyPtsUs;
    qint64 m_framesSent = 0;
};
