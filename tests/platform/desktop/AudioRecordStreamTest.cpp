/*
 * Records from a private PulseAudio server and checks the sound, its format and time stamps, and
 * how a stream fails or is retired. A tone played into the sink MicSink comes out of the source
 * Microphone, so pitch and loudness are known beforehand. A stream connects by itself, and only
 * when it is ready can a tap be installed and then the stream started. Taps and the failure
 * handler run outside the test's thread, so what they share with a test is atomic or behind a
 * lock.
 */
#include "platform/desktop/AudioRecordStream.h"
#include "foundation/MainThreadMarks.h"
#include "support/PulseAudioServer.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <time.h>

namespace {

const AudioStreamFormat MonoFloat{AudioStreamFormat::Sample::Float32, 44100, 1};

// Reads the clock the chunks are stamped with, so the two can be compared. The seconds are widened
// to 64 bits before they are multiplied.
qint64 monotonicNowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// What a tap collected: the first channel as floats, and the chunks' stamps.
struct Collected
{
    // Guards the samples, stamps and format. The call counter is atomic and can be read without
    // it.
    QMutex lock;
    std::vector<float> samples;
    std::vector<qint64> stamps;
    AudioStreamFormat format;
    std::atomic<int> calls{0};

    void take(const AudioChunk& chunk)
    {
        const QMutexLocker locker(&lock);
        ++calls;
        format = chunk.format;
        stamps.push_back(chunk.hostTimeNs);
        for (qsizetype frame = 0; frame < chunk.frames; ++frame) {
            if (chunk.format.sample == AudioStreamFormat::Sample::Float32) {
                // The channels of a frame lie side by side, so frame 3 of a stereo chunk begins at
                // index 6.
                samples.push_back(static_cast<const float*>(chunk.data)[frame * chunk.format.channels]);
            } else {
                // Scales 16-bit samples to the range of the floats: 16384 becomes 0.5.
                samples.push_back(static_cast<const qint16*>(chunk.data)[frame * chunk.format.channels] /
                                  32768.0f);
            }
        }
    }
    size_t size()
    {
        const QMutexLocker locker(&lock);
        return samples.size();
    }
};

// The dominant frequency, from the zero crossings of the last second.
double frequencyOf(const std::vector<float>& samples, int rate)
{
    const size_t count = std::min<size_t>(samples.size(), size_t(rate));
    const size_t first = samples.size() - count;
    int crossings = 0;
    for (size_t i = first + 1; i < samples.size(); ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    // A wave crosses zero twice in a period. At 44100 Hz, one second of a 440 Hz tone has 880
    // crossings, and 880 / 2 * 44100 / 44100 = 440; half a second has 440 crossings over 22050
    // samples, which gives 440 again. There must be at least one sample, as the count divides.
    return crossings / 2.0 * rate / double(count);
}

class AudioRecordStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.errorString().toStdString(); }
    PulseAudioServer server;
};

TEST_F(AudioRecordStreamTest, ReadsTheToneOfTheMicrophoneInTheAskedFormat)
{
    struct Case
    {
        AudioStreamFormat format;
        double frequency;
    };
    // The cases differ in sample type, rate, channels and pitch, so nothing left from the first
    // could pass for the second.
    for (const Case& c : {Case{MonoFloat, 880}, Case{{AudioStreamFormat::Sample::Int16, 48000, 2}, 440}}) {
        SCOPED_TRACE(c.format.description().toStdString());
        ASSERT_TRUE(server.playTone(PulseAudioServer::MicSink, c.frequency, 0.5));
        auto stream = std::make_shared<AudioRecordStream>(PulseAudioServer::Microphone, c.format);
        // Has to come before the tap, which is refused while the stream has no format.
        ASSERT_TRUE(stream->waitUntilReady(5000)) << stream->errorString().toStdString();
        EXPECT_EQ(stream->inputFormat(), c.format);
        Collected collected;
        ASSERT_TRUE(stream->installTap([&](const AudioChunk& chunk) { collected.take(chunk); }));
        // Corked until started: a running stream hands on a chunk every few tens of milliseconds.
        QTest::qWait(500);
        EXPECT_EQ(collected.calls, 0);
        // Taken before the start, so no chunk can carry an earlier stamp.
        const qint64 started = monotonicNowNs();
        QString error;
        ASSERT_TRUE(stream->start(&error)) << error.toStdString();
        EXPECT_TRUE(stream->isRunning());
        (void)QTest::qWaitFor([&] { return collected.size() >= size_t(c.format.sampleRate) * 3 / 2; }, 20000);
        // The tap writes to a local variable that is destroyed before the stream, so it has to be
        // gone by the end of the round.
        stream->removeTap();
        const QMutexLocker locker(&collected.lock);
        // The wait above aims at one and a half seconds of sound and its result is ignored: this
        // line decides. One second is enough, as that is all frequencyOf looks at.
        ASSERT_GE(collected.samples.size(), size_t(c.format.sampleRate));
        EXPECT_EQ(collected.format, c.format);
        // Three per cent is 26.4 Hz at 880 and 13.2 Hz at 440, so the two tones cannot be mistaken
        // for each other.
        EXPECT_NEAR(frequencyOf(collected.samples, c.format.sampleRate), c.frequency, c.frequency * 0.03);
        const float peak = *std::max_element(collected.samples.begin(), collected.samples.end());
        EXPECT_NEAR(peak, 0.5, 0.05);
        // Stamped on arrival with the monotonic clock, in order.
        EXPECT_GE(collected.stamps.front(), started);
        EXPECT_LE(collected.stamps.back(), monotonicNowNs());
        EXPECT_TRUE(std::is_sorted(collected.stamps.begin(), collected.stamps.end()));
        // Otherwise this tone could still sound under that of the next case.
        server.stopTone(PulseAudioServer::MicSink);
    }
}

TEST_F(AudioRecordStreamTest, AMissingSourceNeverGetsAFormatAndTheRetriesGiveUp)
{
    auto stream = std::make_shared<AudioRecordStream>(QStringLiteral("no_such_source"), MonoFloat);
    EXPECT_FALSE(stream->waitUntilReady(3000));
    EXPECT_FALSE(stream->inputFormat().isReady());
    EXPECT_TRUE(stream->hasFailed());
    EXPECT_FALSE(stream->errorString().isEmpty());
    EXPECT_FALSE(stream->installTap([](const AudioChunk&) {}));
    QString error;
    EXPECT_FALSE(stream->start(&error));
    EXPECT_FALSE(error.isEmpty());

    QObject context;
    int answers = 0;
    // These start with values the answer must not have, so a callback that left them alone would
    // fail the checks.
    bool installed = true;
    int retries = -1;
    QElapsedTimer clock;
    clock.start();
    AudioRecordStream::installTapWhenReady(
        stream, [](const AudioChunk&) {}, &context,
        [&](bool ok, int count) {
            ++answers;
            installed = ok;
            retries = count;
        });
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 10000);
    EXPECT_FALSE(installed);
    EXPECT_EQ(retries, AudioRecordStream::FormatRetryLimit);
    // Five pauses of 0.2 s.
    EXPECT_GE(clock.elapsed(), 5 * AudioRecordStream::FormatRetryDelayMs - 50);
    // A further retry would be due one delay after the last.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(AudioRecordStream::FormatRetryDelayMs + 50));
    EXPECT_EQ(answers, 1);
}

TEST_F(AudioRecordStreamTest, ATapWaitsForAStreamThatIsStillConnecting)
{
    // There is deliberately no waitUntilReady here, so the call below may meet a stream without a
    // format.
    auto stream = std::make_shared<AudioRecordStream>(PulseAudioServer::Microphone, MonoFloat);
    QObject context;
    // Empty means no answer yet, which a plain bool could not tell from a refusal.
    std::optional<bool> installed;
    AudioRecordStream::installTapWhenReady(
        stream, [](const AudioChunk&) {}, &context, [&](bool ok, int) { installed = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(installed.has_value(), 3000);
    EXPECT_TRUE(*installed);
}

TEST_F(AudioRecordStreamTest, ASourceVanishingOrAServerGoingFailsTheStreamOnce)
{
    // A source of its own, so that it can vanish while the server keeps running.
    const int module =
        server.loadModule(QStringLiteral("module-remap-source"),
                          {QStringLiteral("source_name=short_lived"), QStringLiteral("master=mic.monitor")});
    ASSERT_GE(module, 0);
    // The order matters: once the server has stopped, no module could be unloaded and no further
    // stream could connect.
    for (const bool serverGoes : {false, true}) {
        SCOPED_TRACE(serverGoes ? "server goes" : "source vanishes");
        const QString source = serverGoes ? PulseAudioServer::Microphone : QStringLiteral("short_lived");
        AudioRecordStream stream(source, MonoFloat);
        std::atomic<int> failures{0};
        // Asking the stream from inside its handler also shows that the failure is recorded before
        // the report, and that the handler does not run into a lock the stream still holds.
        stream.setFailureHandler([&](const QString& error) {
            EXPECT_FALSE(error.isEmpty());
            // The stream can be asked from its own thread.
            EXPECT_TRUE(stream.hasFailed());
            ++failures;
        });
        ASSERT_TRUE(stream.waitUntilReady(5000));
        ASSERT_TRUE(stream.installTap([](const AudioChunk&) {}));
        ASSERT_TRUE(stream.start());
        if (serverGoes)
            server.stop();
        else
            ASSERT_TRUE(server.unloadModule(module));
        QTRY_COMPARE_WITH_TIMEOUT(failures.load(), 1, 10000);
        EXPECT_TRUE(stream.hasFailed());
        EXPECT_FALSE(stream.isRunning());
        QTest::qWait(500); // a second report would follow the first at once
        EXPECT_EQ(failures, 1);
    }
}

TEST_F(AudioRecordStreamTest, ARetiredStreamStopsTappingAndIsKeptTwoSeconds)
{
    ASSERT_TRUE(server.playTone(PulseAudioServer::MicSink, 440));
    auto stream = std::make_shared<AudioRecordStream>(PulseAudioServer::Microphone, MonoFloat);
    ASSERT_TRUE(stream->waitUntilReady(5000));
    std::atomic<int> calls{0};
    // A tap that held the shared pointer would keep its own stream alive, and the weak pointer
    // below would never expire.
    AudioRecordStream* raw = stream.get();
    std::atomic<bool> readyInside{false};
    ASSERT_TRUE(stream->installTap([&, raw](const AudioChunk&) {
        readyInside = raw->inputFormat().isReady() && raw->isRunning();
        ++calls;
    }));
    ASSERT_TRUE(stream->start());
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 10000);
    EXPECT_TRUE(readyInside.load());

    // Watches the stream without keeping it alive. The only owner is handed over on the next line.
    const std::weak_ptr<AudioRecordStream> kept = stream;
    AudioRecordStream::retire(std::move(stream));
    // Read after retire has returned: from then on the tap may not be called even once more.
    const int afterRetire = calls;
    // Falls due before the keeping ends, which starts after it.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(1500));
    EXPECT_EQ(calls, afterRetire);
    EXPECT_FALSE(kept.expired());
    QTRY_VERIFY_WITH_TIMEOUT(kept.expired(), 10000);
}

} // namespace
