#pragma once

#include "livesegments/AudioEncoderUnit.h"
#include "livesegments/EncodedSample.h"
#include "livesegments/VideoEncoderUnit.h"

#include <QMutex>

#include <atomic>
#include <memory>

class MpegTsMuxer;
class TSFileWriter;

// The live recorder's media toolkit: one video unit and two audio units (the
// microphone first, system audio second) whose output goes to the segment
// writer while encoding runs. Its state (standby or encoding) and its running
// flag are independent of each other. Encoder errors reach the muxer's log
// hooks. Any thread; start and stop are ordered by the caller.
class MediaMixer : public EncoderOutput
{
public:
    MediaMixer();
    ~MediaMixer() override;
    MediaMixer(const MediaMixer&) = delete;
    MediaMixer& operator=(const MediaMixer&) = delete;

    VideoEncoderUnit& videoUnit() { return *m_video; }
    AudioEncoderUnit& audioUnit(int track) { return track == 0 ? *m_mic : *m_system; }

    void setVideoSettings(const VideoEncoderSettings& settings);

    // Only from standby: marks encoding, makes the writer the output of the
    // three units and starts them.
    void startEncoding(TSFileWriter* writer);
    // Only while encoding: stops the units (their last samples reach the
    // writer), detaches the writer; back to standby.
    void stopEncoding();
    bool isEncoding() const { return m_encoding.load(); }

    void startRunning() { m_running = true; }
    void stopRunning() { m_running = false; }
    bool isRunning() const { return m_running.load(); }

    void appendVideo(const SampleBuffer& buffer);
    void appendAudio(int track, const SampleBuffer& buffer);

    // EncoderOutput
    void encoderDidOutput(const EncodedSample& sample) override;
    void encoderDidFail(EncodedSample::Media media, int track, const QString& description) override;

    // Tests: the muxer the units write to (the writer by default).
    void setOutputForTesting(MpegTsMuxer* muxer);

private:
    std::unique_ptr<VideoEncoderUnit> m_video;
    std::unique_ptr<AudioEncoderUnit> m_mic;
    std::unique_ptr<AudioEncoderUnit> m_system;
    std::atomic<bool> m_encoding{false};
    std::atomic<bool> m_running{false};
    QMutex m_outputLock;
    MpegTsMuxer* m_output = nullptr;
    // Audio formats already told to the muxer, per track.
    std::atomic<bool> m_audioFormatSet[2] = {false, false};
};
