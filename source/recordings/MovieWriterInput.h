#pragma once

#include "recordings/SampleBuffer.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

struct AVCodecContext;
struct AVFormatContext;
struct AVStream;
struct AVAudioFifo;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

class MovieWriter;

// One track of a movie being written: H.264 video or AAC audio. Buffers are
// appended from any thread and encoded on the writer's queue; an input holds
// only a few at a time, and says so through isReadyForMoreMediaData().
class MovieWriterInput
{
public:
    enum class MediaType
    {
        Video,
        Audio
    };
    struct Settings
    {
        MediaType type = MediaType::Video;
        // Video.
        int width = 0;
        int height = 0;
        int averageBitRate = 0;
        int expectedSourceFrameRate = 15;
        int maxKeyFrameInterval = 15;
        bool allowFrameReordering = false;
        // Audio.
        int sampleRate = 44100;
        int channels = 2;
        int encoderBitRate = 128000;

        // The settings as the delegate sees them.
        QVariantMap dictionary() const;
    };

    explicit MovieWriterInput(Settings settings);
    ~MovieWriterInput();
    MovieWriterInput(const MovieWriterInput&) = delete;
    MovieWriterInput& operator=(const MovieWriterInput&) = delete;

    const Settings& settings() const { return m_settings; }
    MediaType mediaType() const { return m_settings.type; }
    bool expectsMediaDataInRealTime = true;

    // False while the writer is not writing or the input's queue is full.
    bool isReadyForMoreMediaData() const;
    // Queues the buffer; false when the writer is not writing, its session has
    // not started or the input was never added.
    bool appendSampleBuffer(const SampleBuffer& buffer);

private:
    friend class MovieWriter;

    // On the writer's queue only.
    bool open(AVFormatContext* format, int streamIndex, QString* error);
    // Negative libav error when encoding or writing failed.
    int encode(const SampleBuffer& buffer, qint64 sessionStartUs);
    // Flushes the encoder; the last video frame lasts until the session's
    // duration when it is known.
    int finish(std::optional<qint64> sessionDurationUs);
    int writePackets(bool flushing);
    int writePacket(struct AVPacket* packet);
    // Encoder failures go through the logger's encoder-failure watch.
    void reportEncoderFailure(int status);
    int encodeAudioFrames(bool flushing);
    int padSilence(qint64 samples);

    Settings m_settings;
    std::weak_ptr<MovieWriter> m_writer;
    std::atomic<int> m_pending{0};
    int m_queueLimit = 4;

    AVCodecContext* m_codec = nullptr;
    AVFormatContext* m_format = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scaler = nullptr;
    SwrContext* m_resampler = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    std::optional<AudioFormat> m_resamplerInput;
    qint64 m_queuedSamples = -1; // audio position (output samples since the session start) of the fifo's end
    qint64 m_encodedSamples = 0;
    qint64 m_lastVideoPts = -1;
    // The last video packet waits for the next one (or the finish), which
    // tells how long it shows: an unchanged screen sends no frames.
    AVPacket* m_heldPacket = nullptr;
};
