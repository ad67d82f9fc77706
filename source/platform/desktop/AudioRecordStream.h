#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct PulseStreamState;

// The format of the samples a record stream delivers (always interleaved).
struct AudioStreamFormat
{
    enum class Sample
    {
        Float32,
        Int16
    };

    Sample sample = Sample::Float32;
    int sampleRate = 0; // 0 while the stream is not ready
    int channels = 0;

    bool isReady() const { return sampleRate > 0 && channels > 0; }
    int bytesPerSample() const { return sample == Sample::Float32 ? 4 : 2; }
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    // "<rate> Hz, <channels> ch, float32" (or "s16")
    QString description() const;
    bool operator==(const AudioStreamFormat& other) const = default;
};

// What the tap receives: interleaved samples in the stream's format, stamped
// on arrival with CLOCK_MONOTONIC (nanoseconds), the screen frames' clock.
struct AudioChunk
{
    const void* data = nullptr;
    qsizetype bytes = 0;
    qsizetype frames = 0;
    AudioStreamFormat format;
    qint64 hostTimeNs = 0;
};

// A record stream on one named source of the sound server: the recording's
// "audio engine". Made, it connects in the background on its own thread (never
// starting a server) and opens the source corked; its format is known once the
// server has set the stream up (inputFormat() is not ready before). The tap
// runs on the stream's thread for every chunk read while the stream runs; from
// there the getters may be called, but start() and stop() do not wait for the
// server's answer. Every wait has a time limit. Not copyable; destroyed (never
// on the stream's thread), it disconnects.
class AudioRecordStream
{
public:
    using Tap = std::function<void(const AudioChunk&)>;
    using FailureHandler = std::function<void(const QString& error)>;

    // An input whose format is not ready is tried again this often, this far apart.
    static constexpr int FormatRetryLimit = 5;
    static constexpr int FormatRetryDelayMs = 200;
    // A retired stream is kept this long, so a tap still running never meets a freed stream.
    static constexpr int RetiredKeepMs = 2000;

    // requested: the sample type, rate and channels to receive (the server
    // converts); fragmentMs: how much audio each read brings at most.
    AudioRecordStream(const QString& sourceName, const AudioStreamFormat& requested, int fragmentMs = 20);
    ~AudioRecordStream();
    AudioRecordStream(const AudioRecordStream&) = delete;
    AudioRecordStream& operator=(const AudioRecordStream&) = delete;

    QString sourceName() const { return m_sourceName; }

    // The format of the stream; not ready (rate 0) until the server set it up,
    // and never when the server or the source is missing.
    AudioStreamFormat inputFormat() const;
    // Waits (at most timeoutMs) until the format is ready or the stream failed.
    bool waitUntilReady(int timeoutMs);

    // Installs the tap when the format is ready; false (and no tap) otherwise.
    bool installTap(Tap tap);
    // After it returns no tap call is running or will run (called from inside
    // the tap, the running call is the last).
    void removeTap();

    // Uncorks the stream (waits at most timeoutMs for the server's answer).
    bool start(QString* error = nullptr, int timeoutMs = 2000);
    // Corks the stream; the tap stays installed.
    void stop();
    bool isRunning() const;

    // The stream or its connection failed (server gone, source removed).
    bool hasFailed() const;
    QString errorString() const;
    // Called once on the stream's thread when the stream or connection fails
    // after it was set up. Set before start().
    void setFailureHandler(FailureHandler handler);

    // Removes the tap, stops the stream and keeps it alive RetiredKeepMs on the
    // main thread before dropping it. Any thread.
    static void retire(std::shared_ptr<AudioRecordStream> stream);

    // Installs the tap now, or retries up to FormatRetryLimit times
    // FormatRetryDelayMs apart on the context's thread; done(installed, retries)
    // runs once there (not when the context goes first).
    static void installTapWhenReady(const std::shared_ptr<AudioRecordStream>& stream, Tap tap,
                                    QObject* context, std::function<void(bool installed, int retries)> done);

private:
    friend struct PulseStreamState;
    QString m_sourceName;
    std::unique_ptr<PulseStreamState> m_state;
};
