/*
 * Checks the files that TSFileWriter leaves on disk, from single packet bytes up to what ffprobe
 * and ffmpeg make of them. For each test the fixture merges encoded video and two audio tracks by
 * time, feeds them to a writer and waits until four segments are reported. The tests then work
 * from the temporary folder and the delegate's record, both built anew each time. Segment order
 * matters, because some continuity counters carry on from one file to the next. The external tools
 * have to be found on the search path.
 */
#include "livesegments/EncodedTestMedia.h"
#include "livesegments/SegmentTestSupport.h"
#include "livesegments/TSFileWriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// A start far from zero shows whether the origin leaks into the files: 7200 s would be 648000000
// ticks of the 90 kHz clock, while the first video stamp is expected at 128089.
constexpr qint64 OriginSeconds = 7200;

struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// An exit code of -1 with empty output stands for a program that did not start or took longer than
// 120 s; a crash also gives -1 but keeps what was printed.
ProcessResult run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The bytes of a packet after its header with the counter and the CRC left out.
QByteArray withoutCounterAndCrc(const QByteArray& packet, int sectionEnd)
{
    QByteArray copy = packet;
    // The lower four bits of byte 3 are the continuity counter; the upper four stay to be
    // compared. The CRC is the four bytes from sectionEnd on, and the rest of the packet, header
    // and padding included, is kept.
    copy[3] = char(copy[3] & 0xF0);
    for (int i = sectionEnd; i < sectionEnd + 4; ++i)
        copy[i] = 0;
    return copy;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

class MpegTsLayoutTest : public ::testing::Test
{
protected:
    // A 20 s recording of video (key frame every 2 s) with two audio tracks,
    // written as 4-second segments and stopped.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // 300 frames with a key frame every 30 make 20 s at 15 frames per second. An audio frame
        // holds 1024 samples, so 20 s at 44100 Hz give about 861 of them, hence the lower bound of
        // 800 below.
        QList<TsSample> video = EncodedTestMedia::video(300, 30, OriginSeconds);
        QList<TsSample> microphone = EncodedTestMedia::audio(20.0, 440.0, OriginSeconds);
        QList<TsSample> system = EncodedTestMedia::audio(20.0, 660.0, OriginSeconds);
        ASSERT_EQ(video.size(), 300) << "libx264 missing?";
        ASSERT_GT(microphone.size(), 800);

        struct Timed
        {
            double time;
            // 0 is video; 1 and 2 are cast straight to TsStream when appended, so they have to
            // match its two audio values.
            int stream;
            TsSample sample;
        };
        QList<Timed> all;
        for (const auto& sample : video)
            all.append({sample.decodeTime.seconds(), 0, sample});
        for (const auto& sample : microphone)
            all.append({sample.presentationTime.seconds(), 1, sample});
        for (const auto& sample : system)
            all.append({sample.presentationTime.seconds(), 2, sample});
        // Stable, so samples with equal times keep the order video, microphone, system in which
        // they were added, and the writer gets them in a fixed sequence.
        std::stable_sort(all.begin(), all.end(),
                         [](const Timed& a, const Timed& b) { return a.time < b.time; });

        TSFileWriter writer(4.0);
        writer.setExpectedStreams(true, true, true);
        writer.setVideoFormat(TsVideoFormat{320, 240});
        writer.setAudioFormat(TsStream::FirstAudio, TsAudioFormat{44100, 2, 2});
        writer.setAudioFormat(TsStream::SecondAudio, TsAudioFormat{44100, 2, 2});
        writer.setBaseFolder(QUrl::fromLocalFile(m_folder.path()));
        writer.setDelegate(&m_delegate);
        writer.setFinalListingDelayMs(200);
        writer.start();
        for (const Timed& timed : all) {
            if (timed.stream == 0)
                writer.appendVideo(timed.sample);
            else
                writer.appendAudio(TsStream(timed.stream), timed.sample);
        }
        writer.stop();
        // Keeps the event loop running while the writer finishes. Returning earlier would destroy
        // the local writer and could leave the tests with fewer segments.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_delegate.finishedSegments().size() == 4; }, 20000));
        // The delegate outlives this local writer; detaching it here keeps the writer's
        // destruction out of the record.
        writer.setDelegate(nullptr);
    }

    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }
    QStringList segments() const
    {
        return {QStringLiteral("part00000.ts"), QStringLiteral("part00001.ts"),
                QStringLiteral("part00002.ts"), QStringLiteral("part00003.ts")};
    }

    QTemporaryDir m_folder;
    RecordingSegmentDelegate m_delegate;
};

TEST_F(MpegTsLayoutTest, SegmentsAndPlaylistOfARecording)
{
    EXPECT_EQ(m_delegate.finishedSegments(), segments());
    EXPECT_TRUE(m_delegate.failures().isEmpty());
    QFile playlist(path(TSFileWriter::PlaylistName));
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    // The first three entries are 6.0, not 4.0: the key frame at 4 s only reaches the limit, so
    // the cut waits for the next one at 6 s. The whole file is compared, so line ends count too.
    EXPECT_EQ(QString::fromUtf8(playlist.readAll()),
              expectedPlaylist(0, {{QStringLiteral("part00000.ts"), QStringLiteral("6.0")},
                                   {QStringLiteral("part00001.ts"), QStringLiteral("6.0")},
                                   {QStringLiteral("part00002.ts"), QStringLiteral("6.0")},
                                   {QStringLiteral("part00003.ts"), QStringLiteral("4.0")}}));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("part00004.ts"))));
}

TEST_F(MpegTsLayoutTest, EachSegmentOpensWithTheTablesAndAKeyFrameAndKeepsTheCounterRule)
{
    // PAT: program 1 on PID 4095. PMT: clock reference on 256; H.264 on 256,
    // AAC on 257 and 258.
    const QByteArray pat =
        hex("474000100000b00d0001c100000001efff00000000") + QByteArray(188 - 21, char(0xFF));
    // Both tables are padded with 0xFF to 188 bytes. The expected PAT is 21 bytes long and the PMT
    // 36, each ending in four zeros in place of the CRC, so the CRCs begin at 17 and 32, the
    // offsets passed below.
    const QByteArray pmt = hex("474fff100002b01c0001c10000e100f0001be100f0000fe101f0000fe102f00000000000") +
                           QByteArray(188 - 36, char(0xFF));

    std::map<quint16, int> lastCounter; // over the segments in order
    for (const QString& name : segments()) {
        SCOPED_TRACE(name.toStdString());
        bool wellFormed = false;
        const QList<TsPacketInfo> packets = readTsPackets(path(name), &wellFormed);
        ASSERT_TRUE(wellFormed);
        ASSERT_GT(packets.size(), 100);
        ASSERT_EQ(packets[0].pid, 0);
        ASSERT_EQ(packets[1].pid, 0x0FFF);
        EXPECT_EQ(withoutCounterAndCrc(packets[0].bytes, 17), pat);
        EXPECT_EQ(withoutCounterAndCrc(packets[1].bytes, 32), pmt);

        // The first video packet starts the key frame that opened the segment
        // and carries the clock reference.
        const auto firstVideo =
            std::find_if(packets.begin(), packets.end(), [](const TsPacketInfo& p) { return p.pid == 256; });
        ASSERT_NE(firstVideo, packets.end());
        EXPECT_TRUE(firstVideo->payloadStart);
        EXPECT_TRUE(firstVideo->randomAccess);
        EXPECT_TRUE(firstVideo->hasPcr);

        std::map<quint16, int> counter;
        for (const TsPacketInfo& packet : packets) {
            ASSERT_TRUE(packet.pid == 0 || packet.pid == 0x0FFF || packet.pid == 256 || packet.pid == 257 ||
                        packet.pid == 258)
                << packet.pid;
            if (packet.pid == 0 || packet.pid == 0x0FFF) {
                // Compares addresses, which works because the loop variable is a reference into
                // the list; with a copy the check would fail for the tables themselves.
                EXPECT_TRUE(&packet == &packets[0] || &packet == &packets[1]) << "tables only at the start";
            }
            // The counter advances only with packets that carry payload, so the plus-one checks
            // below need this to hold.
            ASSERT_TRUE(packet.hasPayload);
            // PIDs 256 and 257 start at 0 in each file. The tables are not named here, so their
            // counters are expected to run on across files as that of 258 does: a PAT with 3 in
            // one segment is followed by 4 in the next, and 15 by 0.
            const bool restartsPerSegment = packet.pid == 256 || packet.pid == 257;
            if (!counter.count(packet.pid)) {
                // The first packet of a PID in this segment.
                // PID 258 carries on; in the first segment it may start
                // anywhere (packets before the first key frame were counted and
                // dropped).
                if (restartsPerSegment) {
                    EXPECT_EQ(packet.continuityCounter, 0) << "PID " << packet.pid;
                } else if (lastCounter.count(packet.pid)) {
                    EXPECT_EQ(packet.continuityCounter, (lastCounter[packet.pid] + 1) % 16)
                        << "PID " << packet.pid;
                }
            } else {
                EXPECT_EQ(packet.continuityCounter, (counter[packet.pid] + 1) % 16) << "PID " << packet.pid;
            }
            counter[packet.pid] = packet.continuityCounter;
            lastCounter[packet.pid] = packet.continuityCounter;
        }
        EXPECT_TRUE(counter.count(256) && counter.count(257) && counter.count(258));
    }
}

TEST_F(MpegTsLayoutTest, FfprobeReadsEverySegmentAndFfmpegDecodesThePlaylist)
{
    for (const QString& name : segments()) {
        SCOPED_TRACE(name.toStdString());
        const ProcessResult probe =
            run(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=id,codec_name,width,sample_rate,channels"), QStringLiteral("-of"),
                 QStringLiteral("json"), path(name)});
        ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
        // ffprobe can report a problem and still exit with 0, so its error output has to be empty
        // as well.
        EXPECT_TRUE(probe.err.trimmed().isEmpty()) << probe.err.toStdString();
        const QJsonArray streams =
            QJsonDocument::fromJson(probe.out).object().value(QStringLiteral("streams")).toArray();
        ASSERT_EQ(streams.size(), 3) << probe.out.toStdString();
        std::map<QString, QJsonObject> byId;
        for (const auto& stream : streams)
            byId[stream.toObject().value(QStringLiteral("id")).toString()] = stream.toObject();
        EXPECT_EQ(byId[QStringLiteral("0x100")].value(QStringLiteral("codec_name")).toString(),
                  QStringLiteral("h264"));
        EXPECT_EQ(byId[QStringLiteral("0x100")].value(QStringLiteral("width")).toInt(), 320);
        for (const QString& id : {QStringLiteral("0x101"), QStringLiteral("0x102")}) {
            EXPECT_EQ(byId[id].value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"))
                << id.toStdString();
            EXPECT_EQ(byId[id].value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
            EXPECT_EQ(byId[id].value(QStringLiteral("channels")).toInt(), 2);
        }
    }

    // The whole playlist, ended as the uploader ends it (without the end marker
    // a reader takes it for a live one and starts at its edge), decodes
    // without an error and holds every frame.
    QFile listed(path(TSFileWriter::PlaylistName));
    // Written beside the segments, because the playlist names them without a path.
    QFile ended(path(QStringLiteral("ended.m3u8")));
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly) && ended.open(QIODevice::WriteOnly));
    // The writer's playlist ends in a file name without a line break, so one is needed before the
    // end marker.
    ended.write(listed.readAll() + "\r\n#EXT-X-ENDLIST\r\n");
    ended.close();
    const ProcessResult decode =
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"),
             QStringLiteral("-i"), ended.fileName(), QStringLiteral("-map"), QStringLiteral("0"),
             QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_TRUE(decode.err.trimmed().isEmpty()) << decode.err.toStdString();
    const ProcessResult frames =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v"), QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
             ended.fileName()});
    ASSERT_EQ(frames.exitCode, 0) << frames.err.toStdString();
    EXPECT_EQ(frames.out.trimmed().split('\n').first().trimmed().toInt(), 300) << frames.out.toStdString();

    // The video's time stamps run on across the segments, one frame (1/15 s)
    // apart, from the muxer's start delay.
    const ProcessResult times =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts"),
             QStringLiteral("-of"), QStringLiteral("csv=p=0"), ended.fileName()});
    ASSERT_EQ(times.exitCode, 0) << times.err.toStdString();
    QList<qint64> pts;
    for (const QByteArray& line : times.out.split('\n')) {
        // Takes the first CSV field, so a trailing comma does no harm; empty lines, such as the
        // one after the last line break, are skipped.
        const QByteArray field = line.split(',').first().trimmed();
        if (!field.isEmpty())
            pts.append(field.toLongLong());
    }
    ASSERT_EQ(pts.size(), 300);
    // The time origin is the first sample of all, the encoder's primed audio
    // frame 1024/44100 s before the first video frame.
    EXPECT_EQ(pts.first(), 126000 + 2089);
    // One frame is 90000 / 15 = 6000 ticks. Comparing neighbours over the joined list also covers
    // the segment borders, where a restarted clock would show.
    for (int i = 1; i < pts.size(); ++i)
        ASSERT_EQ(pts[i] - pts[i - 1], 6000) << "frame " << i;
}

} // namespace
