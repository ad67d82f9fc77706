// The live recorder's encoders writing through the real segment writer:
// synthetic screen frames and two audio sources become segments that ffprobe
// reads as H.264 High without reordering, key frames every 2 s and one AAC
// stream per source, and the encoders' log hooks.
#include "livesegments/AudioEncoderUnit.h"
#include "livesegments/MediaMixer.h"
#include "livesegments/TSFileWriter.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {
class MediaToolkitTest : public KivraTest
{
};

// Returns an empty object when ffprobe did not start, was killed after 60 s or printed text that
// does not parse. No error is raised here, so callers notice a failure through their checks on the
// number of streams or frames.
QJsonObject probe(const QString& path, const QStringList& entries)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error")} + entries +
                      QStringList{QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!process.waitForFinished(60000))
        process.kill();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Four bytes per pixel without padding, so the stride is width * 4. The stripes are 16 pixels wide
// and move 8 pixels per index, so they repeat after four frames; the third byte, index * 3, keeps
// those repeats apart. In a row at index 0 the pixels 0 to 15 are bright, at index 1 the pixels 0
// to 7 and then 24 to 39.
SampleBuffer frame(int width, int height, int index, double seconds)
{
    SampleBuffer buffer;
    buffer.type = SampleType::Screen;
    buffer.presentationTime = MediaTime::fromSeconds(seconds);
    buffer.frameStatus = FrameStatus::Complete;
    buffer.width = width;
    buffer.height = height;
    buffer.stride = width * 4;
    QByteArray pixels(width * height * 4, '\0');
    // A bar that moves, so every frame differs.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char* p = pixels.data() + (y * width + x) * 4;
            const bool bar = ((x + index * 8) / 16) % 2 == 0;
            p[0] = char(bar ? 220 : 30);
            p[1] = char((y * 255) / height);
            p[2] = char(index * 3);
        }
    buffer.pixels = std::make_shared<const QByteArray>(pixels);
    return buffer;
}

// Both the phase of the 440 Hz sine and the time stamp come from firstFrame, so consecutive
// buffers join without a gap as long as the caller advances it by frames. At 48 kHz, firstFrame
// 1024 is stamped 0.0213 s after startSeconds.
SampleBuffer tone(const AudioFormat& format, int frames, qint64 firstFrame, double startSeconds)
{
    SampleBuffer buffer;
    buffer.type = SampleType::Audio;
    buffer.format = format;
    buffer.sampleCount = frames;
    buffer.presentationTime = MediaTime::fromSeconds(startSeconds + double(firstFrame) / format.sampleRate);
    buffer.audio.resize(qsizetype(frames) * format.bytesPerFrame());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < format.channels; ++c) {
            const double value =
                0.3 * std::sin(2 * M_PI * 440.0 * double(firstFrame + i) / format.sampleRate);
            // Interleaved data puts the channels of one frame side by side, planar data puts whole
            // channels one after the other. For 1024 stereo frames, frame 0 of channel 1 is slot 1
            // when interleaved and slot 1024 when planar.
            const int slot = format.interleaved ? i * format.channels + c : c * frames + i;
            if (format.sample == AudioFormat::Sample::Float32)
                reinterpret_cast<float*>(buffer.audio.data())[slot] = float(value);
            else
                reinterpret_cast<qint16*>(buffer.audio.data())[slot] = qint16(value * 32767);
        }
    return buffer;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // Processes events between checks, so calls queued to this thread still arrive while it waits;
    // a plain sleep would hold them back.
    return QTest::qWaitFor(condition, timeoutMs);
}

TEST_F(MediaToolkitTest, SegmentsCarryHighProfileVideoAndOneAacStreamPerSource)
{
    QTemporaryDir folder;
    TSFileWriter writer(4.0);
    writer.setBaseFolder(QUrl::fromLocalFile(folder.path()));
    writer.setFinalListingDelayMs(200);
    writer.setExpectedStreams(true, true, true);

    // Declared after the writer so that it is destroyed first, because startEncoding() hands it
    // the writer's address.
    MediaMixer mixer;
    VideoEncoderSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.averageBitRate = 500000;
    mixer.setVideoSettings(settings);
    mixer.startEncoding(&writer);
    mixer.startRunning();
    writer.start();

    // 13 s of capture, stamped far from zero as the monotonic clock does.
    const double start = 5000.25;
    const AudioFormat mic{48000, 2, AudioFormat::Sample::Float32, false};
    const AudioFormat system{44100, 1, AudioFormat::Sample::Int16, true};
    qint64 micFrames = 0;
    qint64 systemFrames = 0;
    for (int i = 0; i < 13 * 15; ++i) {
        const double t = start + i / 15.0;
        mixer.appendVideo(frame(320, 240, i, t));
        // Feeds sound until it covers the end of the current frame, which keeps the sources
        // interleaved in time. After frame 0 the mark is 1/15 = 0.0667 s: three microphone buffers
        // reach 0.064 s, so a fourth is sent, and the other source needs seven buffers of 0.01 s.
        while (double(micFrames) / mic.sampleRate < (i + 1) / 15.0) {
            mixer.appendAudio(0, tone(mic, 1024, micFrames, start));
            micFrames += 1024;
        }
        while (double(systemFrames) / system.sampleRate < (i + 1) / 15.0) {
            mixer.appendAudio(1, tone(system, 441, systemFrames, start));
            systemFrames += 441;
        }
        // Lets the video unit catch up once per second of capture, so at most 15 frames are added
        // between two waits.
        if (i % 15 == 0)
            mixer.videoUnit().waitUntilIdle(30000);
    }
    // The mixer stops before the writer, since its encoders deliver into the writer.
    mixer.stopEncoding();
    writer.stop();
    // Both the end of the current file and the pending writes are awaited before ffprobe opens the
    // segments, which could otherwise be read half written.
    ASSERT_TRUE(
        waitUntil([&] { return writer.currentFileUrl().isEmpty() && !writer.files().isEmpty(); }, 20000));
    ASSERT_TRUE(writer.waitForWrites(20000));

    const QList<TSFileWriter::Entry> files = writer.files();
    ASSERT_GE(files.size(), 2);
    // The last file is left out, as it ends where the recording stopped. A key frame at exactly 4
    // s does not exceed the limit, so the cut falls at the next one, 6 s; the 0.1 s on top leaves
    // room for one frame of 1/15 s.
    for (int i = 0; i + 1 < files.size(); ++i) {
        // Cut at the key frames 2 s apart, after more than 4 s.
        EXPECT_GT(files[i].duration, 4.0) << i;
        EXPECT_LE(files[i].duration, 6.1) << i;
    }

    int videoFrames = 0;
    for (const TSFileWriter::Entry& entry : files) {
        const QString path = entry.url.toLocalFile();
        const QJsonObject probed = probe(
            path,
            {QStringLiteral("-show_entries"),
             QStringLiteral("stream=id,codec_name,profile,has_b_frames,sample_rate,channels,width,height")});
        const QJsonArray streams = probed.value("streams").toArray();
        ASSERT_EQ(streams.size(), 3) << path.toStdString();
        // Looked up by id so that the order of the streams does not matter; a missing id yields an
        // empty object, whose codec name then fails the comparison.
        QMap<QString, QJsonObject> byPid;
        for (const auto& stream : streams)
            byPid.insert(stream.toObject().value("id").toString(), stream.toObject());
        const QJsonObject video = byPid.value("0x100");
        EXPECT_EQ(video.value("codec_name").toString(), "h264");
        EXPECT_EQ(video.value("profile").toString(), "High");
        EXPECT_EQ(video.value("has_b_frames").toInt(), 0);
        EXPECT_EQ(video.value("width").toInt(), 320);
        const QJsonObject first = byPid.value("0x101");
        EXPECT_EQ(first.value("codec_name").toString(), "aac");
        EXPECT_EQ(first.value("sample_rate").toString(), "44100"); // 48 kHz capped
        EXPECT_EQ(first.value("channels").toInt(), 2);
        const QJsonObject second = byPid.value("0x102");
        EXPECT_EQ(second.value("codec_name").toString(), "aac");
        EXPECT_EQ(second.value("sample_rate").toString(), "44100");
        EXPECT_EQ(second.value("channels").toInt(), 1);

        // Every segment opens on a key frame; key frames are 2 s apart.
        const QJsonArray frames = probe(path, {QStringLiteral("-select_streams"), QStringLiteral("v"),
                                               QStringLiteral("-show_entries"),
                                               QStringLiteral("frame=key_frame,pts_time,pict_type")})
                                      .value("frames")
                                      .toArray();
        ASSERT_FALSE(frames.isEmpty());
        videoFrames += frames.size();
        EXPECT_EQ(frames.first().toObject().value("key_frame").toInt(), 1) << path.toStdString();
        // Negative means no key frame seen yet. It starts anew for each file, so the gap across a
        // file border is not measured.
        double lastKey = -1;
        for (const auto& f : frames) {
            const QJsonObject object = f.toObject();
            EXPECT_NE(object.value("pict_type").toString(), "B");
            if (object.value("key_frame").toInt() != 1)
                continue;
            const double t = object.value("pts_time").toString().toDouble();
            if (lastKey >= 0) {
                // One frame lasts 0.0667 s, so a key frame that is one frame early or late still
                // passes, while two frames off does not.
                EXPECT_NEAR(t - lastKey, 2.0, 0.07) << path.toStdString();
            }
            lastKey = t;
        }
    }

    // No frame is lost between segments: the first key frame opened the first.
    EXPECT_EQ(videoFrames, 13 * 15);
    // The segments one after the other play through: video and both sounds
    // decode. (The playlist has no end marker, so ffmpeg would wait for more.)
    QStringList parts;
    for (const TSFileWriter::Entry& entry : files)
        parts << entry.url.toLocalFile();
    // The concat protocol joins the files byte by byte into one stream. Mapping all of input 0
    // decodes the second sound too, which ffmpeg would not select by itself, and -xerror turns a
    // decoding error into a failing exit code.
    QProcess play;
    play.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"),
                QStringLiteral("-i"), QStringLiteral("concat:") + parts.join('|'), QStringLiteral("-map"),
                QStringLiteral("0"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    ASSERT_TRUE(play.waitForFinished(60000));
    EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
}

// The counter is atomic so that it may be raised on another thread than the test's, while the
// plain error list is read only after stopRunning().
struct AudioSink : EncoderOutput
{
    void encoderDidOutput(const EncodedSample& sample) override
    {
        ++samples;
        Q_UNUSED(sample);
    }
    void encoderDidFail(EncodedSample::Media, int, const QString& description) override
    {
        errors << description;
    }
    std::atomic<int> samples{0};
    QStringList errors;
};

TEST_F(MediaToolkitTest, AudioFormatChangesAndRefusedFormatsAreLoggedPerBuffer)
{
    LogCapture log;
    AudioSink sink;
    AudioEncoderUnit unit(1, &sink);
    unit.startRunning();
    const AudioFormat a{48000, 2, AudioFormat::Sample::Float32, false};
    const AudioFormat b{22050, 1, AudioFormat::Sample::Int16, true};
    const AudioFormat refused{44100, 9, AudioFormat::Sample::Float32, true};
    // The two numbers are running totals over the log, not counts per step: the last step adds one
    // format line, from 4 to 5, and leaves the refusals at 2.
    struct Step
    {
        AudioFormat format;
        int formatLines;  // "[hls] audio [193] format: " lines so far
        int refusedLines; // "[hls] inSourceFormat error: " lines so far
    };
    const Step steps[] = {
        {a, 1, 0},       {a, 1, 0},       // the first format, then the same again
        {b, 2, 0},                        // a change of format
        {refused, 3, 1}, {refused, 4, 2}, // refused: the input format is none, so each buffer tries again
        {b, 5, 2},                        // after a refusal, a good format is a change again
    };
    qint64 position = 0;
    for (const Step& step : steps) {
        unit.appendSampleBuffer(tone(step.format, 1024, position, 100.0));
        position += 1024;
        // The log may be counted only once the unit is idle, because appending does not wait for
        // the buffer to be handled.
        ASSERT_TRUE(unit.waitUntilIdle(10000));
        EXPECT_EQ(log.startingWith(QStringLiteral("[hls] audio [193] format: lpcm")).size(), step.formatLines)
            << step.format.description().toStdString();
        EXPECT_EQ(log.startingWith(QStringLiteral("[hls] inSourceFormat error: ")).size(), step.refusedLines);
    }
    const auto refusedLines = log.startingWith(QStringLiteral("[hls] inSourceFormat error: "));
    EXPECT_TRUE(refusedLines.first().message.contains(QStringLiteral("mChannelsPerFrame: 9")));
    EXPECT_EQ(refusedLines.first().level, spdlog::level::err);
    unit.stopRunning();
    EXPECT_GT(sink.samples.load(), 0);
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(MediaToolkitTest, AnEncoderThatCannotOpenIsLoggedAndTheRecordingGoesOn)
{
    LogCapture log;
    MediaMixer mixer;
    VideoEncoderSettings settings;
    settings.width = 200000;
    settings.height = 200000;
    mixer.setVideoSettings(settings);
    mixer.startEncoding(nullptr);
    for (int i = 0; i < 3; ++i)
        mixer.appendVideo(frame(64, 48, i, 10.0 + i / 15.0));
    ASSERT_TRUE(mixer.videoUnit().waitUntilIdle(10000));
    // One attempt per opening: the session error and the encoder error.
    const auto session = log.startingWith(QStringLiteral("[vt] session is nil: "));
    // Three frames but one line of each kind: after a failed opening the video unit does not try
    // again for the following frames, unlike the audio unit, which retries a refused format with
    // each buffer.
    ASSERT_EQ(session.size(), 1);
    EXPECT_EQ(session.first().level, spdlog::level::info);
    // What follows the prefix must be a negative number. toInt() returns 0 for text that is not a
    // number, so that case fails here as well.
    EXPECT_TRUE(session.first().message.mid(QStringLiteral("[vt] session is nil: ").size()).toInt() < 0);
    EXPECT_EQ(log.startingWith(QStringLiteral("[tsw] video error: ")).size(), 1);
    mixer.stopEncoding();

    // Settings that fit open the next session.
    settings.width = 64;
    settings.height = 48;
    mixer.setVideoSettings(settings);
    mixer.startEncoding(nullptr);
    mixer.appendVideo(frame(64, 48, 0, 20.0));
    ASSERT_TRUE(mixer.videoUnit().waitUntilIdle(10000));
    // Still the one line from the first session, so the second opening logged no session error.
    EXPECT_EQ(log.startingWith(QStringLiteral("[vt] session is nil: ")).size(), 1);
    mixer.stopEncoding();
}
} // namespace
