#include "livesegments/TSFileWriter.h"
#include "livesegments/SegmentTestSupport.h"
#include "platform/BuildInfo.h"
#include "platform/Dispatch.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Time stamps far from zero, as the capture clock gives them (timescale 15).
constexpr qint64 Origin = 5000 * 15;

class TSFileWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_writer = std::make_unique<TSFileWriter>(4.0);
        m_writer->setExpectedStreams(true, false, false);
        m_writer->setVideoFormat(TsVideoFormat{320, 240});
        m_writer->setBaseFolder(QUrl::fromLocalFile(m_folder.path()));
        m_writer->setDelegate(&m_delegate);
        m_writer->start();
    }
    void TearDown() override
    {
        if (m_writer) {
            m_writer->setDelegate(nullptr);
            m_writer.reset();
        }
    }

    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }
    QString playlistOnDisk() const
    {
        QFile file(path(TSFileWriter::PlaylistName));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // A key frame at Origin + offset fifteenths of a second, then plain frames
    // up to (not including) the next offset.
    void keyFrame(qint64 offset) { m_writer->appendVideo(fillerVideo(Origin + offset, 15, true)); }
    void frame(qint64 offset) { m_writer->appendVideo(fillerVideo(Origin + offset, 15, false)); }
    // A mark set on the main thread the given time from now. Timers there run in
    // order, so a listing the writer put off for less has run when it is set.
    static std::shared_ptr<bool> markAfter(int milliseconds)
    {
        auto mark = std::make_shared<bool>(false);
        Dispatch::afterOnMain(milliseconds, [mark] { *mark = true; });
        return mark;
    }
    static void waitFor(const std::shared_ptr<bool>& mark)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return *mark; }, 30000));
    }

    QTemporaryDir m_folder;
    RecordingSegmentDelegate m_delegate;
    std::unique_ptr<TSFileWriter> m_writer;
};

TEST_F(TSFileWriterTest, DurationsAreWrittenAsTheShortestRoundTripWithAFraction)
{
    const QList<QPair<double, QString>> cases = {
        {4.0, QStringLiteral("4.0")},
        {61.0 / 15.0, QStringLiteral("4.066666666666666")},
        {62.0 / 15.0, QStringLiteral("4.133333333333334")},
        {6.0, QStringLiteral("6.0")},
        {0.1, QStringLiteral("0.1")},
        {12345.5, QStringLiteral("12345.5")},
        {0.0001, QStringLiteral("0.0001")},
        {0.00001, QStringLiteral("1e-05")},
        {1e16, QStringLiteral("1e+16")},
        {1e15, QStringLiteral("1000000000000000.0")},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TSFileWriter::formatDuration(value), text) << value;
}

TEST_F(TSFileWriterTest, KeyFramesCutSegmentsAndThePlaylistListsTheFinishedOnes)
{
    // The first key frame, far from time zero, opens part00000.ts; nothing is
    // listed until the second rotation.
    keyFrame(0);
    frame(1);
    ASSERT_TRUE(m_writer->waitForWrites());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("part00000.ts"))));
    EXPECT_FALSE(QFileInfo::exists(path(TSFileWriter::PlaylistName)));
    EXPECT_TRUE(m_delegate.events().isEmpty());

    // Exactly one segment duration later: no rotation.
    keyFrame(60);
    EXPECT_EQ(m_writer->sequence(), 1);
    // 61/15 s after the last rotation: rotation.
    keyFrame(61);
    EXPECT_EQ(m_writer->sequence(), 2);
    EXPECT_EQ(playlistOnDisk(),
              expectedPlaylist(0, {{QStringLiteral("part00000.ts"), QStringLiteral("4.066666666666666")}}));
    // The flag marks the next listed entry only.
    m_writer->setIsDiscontinuity(true);
    keyFrame(61 + 62);
    EXPECT_FALSE(m_writer->isDiscontinuity());
    // Key frames 2.0 s apart with a 4.0 s segment duration give 6.0 s segments.
    keyFrame(61 + 62 + 30);
    keyFrame(61 + 62 + 60);
    keyFrame(61 + 62 + 90);

    const QString expected =
        expectedPlaylist(0, {{QStringLiteral("part00000.ts"), QStringLiteral("4.066666666666666")}}) +
        QStringLiteral("\r\n#EXT-X-DISCONTINUITY\r\n#EXTINF:4.133333333333334,\r\npart00001.ts"
                       "\r\n#EXTINF:6.0,\r\npart00002.ts");
    EXPECT_EQ(playlistOnDisk(), expected);
    EXPECT_EQ(m_writer->playlistText(), expected);
    EXPECT_FALSE(playlistOnDisk().endsWith(QLatin1Char('\n')));
    EXPECT_EQ(m_delegate.events(),
              QStringList(
                  {QStringLiteral("segment part00000.ts"), QStringLiteral("playlist ScreenRecording.m3u8"),
                   QStringLiteral("segment part00001.ts"), QStringLiteral("playlist ScreenRecording.m3u8"),
                   QStringLiteral("segment part00002.ts"), QStringLiteral("playlist ScreenRecording.m3u8")}));
    // The playlist was on disk, complete, when the delegate heard of it.
    EXPECT_EQ(QString::fromUtf8(m_delegate.lastPlaylist()), expected);
    // The writer never sends the muxer's own rotation message.
    EXPECT_EQ(m_delegate.rotations(), 0);
    EXPECT_EQ(m_writer->currentFileUrl().fileName(), QStringLiteral("part00003.ts"));
}

TEST_F(TSFileWriterTest, BytesBeforeTheFirstRotationAndAfterStopReachNoFile)
{
    m_writer->setFinalListingDelayMs(200);
    // Before the first key frame: 0xAB filler.
    m_writer->appendVideo(fillerVideo(Origin - 2, 15, false, char(0xAB)));
    m_writer->appendVideo(fillerVideo(Origin - 1, 15, false, char(0xAB)));
    keyFrame(0);
    frame(1);
    m_writer->stop();
    // After the stop: 0xCD filler, no key frame.
    m_writer->appendVideo(fillerVideo(Origin + 2, 15, false, char(0xCD)));
    ASSERT_TRUE(m_writer->waitForWrites());

    QFile segment(path(QStringLiteral("part00000.ts")));
    ASSERT_TRUE(segment.open(QIODevice::ReadOnly));
    const QByteArray bytes = segment.readAll();
    EXPECT_FALSE(bytes.contains(QByteArray(100, char(0xAB))));
    EXPECT_FALSE(bytes.contains(QByteArray(100, char(0xCD))));
    EXPECT_TRUE(bytes.contains(QByteArray(100, char(0x11))));
    // Every write was still offered to the delegate.
    EXPECT_GT(m_delegate.outputBytes(), bytes.size());
}

TEST_F(TSFileWriterTest, StopListsTheOpenSegmentLaterWithFourSecondsOnTheMainThread)
{
    m_writer->setFinalListingDelayMs(1500);
    keyFrame(0);
    keyFrame(90); // lists part00000 (6.0), opens part00001
    frame(91);
    m_writer->stop();
    waitFor(markAfter(100));
    EXPECT_EQ(m_delegate.finishedSegments(), QStringList({QStringLiteral("part00000.ts")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_delegate.finishedSegments().size() == 2; }, 10000));
    EXPECT_EQ(m_delegate.segmentThreads().last(), QThread::currentThread());
    EXPECT_EQ(playlistOnDisk(),
              expectedPlaylist(0, {{QStringLiteral("part00000.ts"), QStringLiteral("6.0")},
                                   {QStringLiteral("part00001.ts"), QStringLiteral("4.0")}}));
    EXPECT_TRUE(m_writer->currentFileUrl().isEmpty());
    // The muxer was reset: the next key frame, whatever its time, opens the next
    // number and lists nothing.
    EXPECT_EQ(m_writer->lastRotationTime(), MediaTime{});
    m_writer->start();
    keyFrame(95);
    ASSERT_TRUE(m_writer->waitForWrites());
    EXPECT_EQ(m_writer->currentFileUrl().fileName(), QStringLiteral("part00002.ts"));
    EXPECT_EQ(m_delegate.finishedSegments().size(), 2);
}

TEST_F(TSFileWriterTest, StopBeforeTheFirstRotationOrWithoutAFolderListsNothing)
{
    m_writer->setFinalListingDelayMs(100);
    frame(1);
    m_writer->stop();
    waitFor(markAfter(200));
    EXPECT_TRUE(m_delegate.events().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(TSFileWriter::PlaylistName)));

    TSFileWriter unplaced(4.0);
    RecordingSegmentDelegate delegate;
    unplaced.setDelegate(&delegate);
    unplaced.setVideoFormat(TsVideoFormat{320, 240});
    unplaced.setFinalListingDelayMs(50);
    unplaced.appendVideo(fillerVideo(Origin, 15, true));
    unplaced.stop();
    waitFor(markAfter(150));
    EXPECT_EQ(unplaced.sequence(), 0);
    EXPECT_TRUE(delegate.events().isEmpty());
    unplaced.setDelegate(nullptr);
}

TEST_F(TSFileWriterTest, ResumingBeforeThePendingListingNeverListsAnUnfinishedSegment)
{
    // The real delay of 5 s: a pause of one second.
    keyFrame(0);
    keyFrame(90); // part00000 listed, part00001 open
    for (int i = 91; i < 120; ++i)
        frame(i);
    // Pause, and resume within the delay: the pending listing is dropped.
    m_writer->stop();
    // Past the dropped listing's time, coarse as its timer may be.
    const std::shared_ptr<bool> pastListing = markAfter(6000);
    ASSERT_TRUE(m_writer->waitForWrites());
    const qint64 stoppedSize = QFileInfo(path(QStringLiteral("part00001.ts"))).size();
    QTest::qWait(1000); // paused a while, within the delay
    m_writer->start();
    frame(125); // before the first key frame after the resume: dropped
    ASSERT_TRUE(m_writer->waitForWrites());
    EXPECT_EQ(QFileInfo(path(QStringLiteral("part00001.ts"))).size(), stoppedSize);

    // The first key frame after the resume lists the stopped segment with the
    // time it holds (29/15 s) and opens part00002, however soon it comes.
    keyFrame(130);
    frame(131);
    EXPECT_EQ(m_delegate.finishedSegments(),
              QStringList({QStringLiteral("part00000.ts"), QStringLiteral("part00001.ts")}));
    EXPECT_EQ(m_writer->currentFileUrl().fileName(), QStringLiteral("part00002.ts"));

    // The dropped listing never comes: part00002 stays open and unlisted.
    waitFor(pastListing);
    EXPECT_EQ(m_delegate.finishedSegments().size(), 2);
    EXPECT_EQ(m_writer->currentFileUrl().fileName(), QStringLiteral("part00002.ts"));
    ASSERT_TRUE(m_writer->waitForWrites());
    EXPECT_GT(QFileInfo(path(QStringLiteral("part00002.ts"))).size(), 0);

    // The real end lists it once.
    m_writer->setFinalListingDelayMs(300);
    m_writer->stop();
    const std::shared_ptr<bool> pastEnd = markAfter(400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_delegate.finishedSegments().size() == 3; }, 10000));
    waitFor(pastEnd);
    EXPECT_EQ(m_delegate.finishedSegments(),
              QStringList({QStringLiteral("part00000.ts"), QStringLiteral("part00001.ts"),
                           QStringLiteral("part00002.ts")}));
    EXPECT_EQ(
        playlistOnDisk(),
        expectedPlaylist(0, {{QStringLiteral("part00000.ts"), QStringLiteral("6.0")},
                             {QStringLiteral("part00001.ts"), TSFileWriter::formatDuration(29.0 / 15.0)},
                             {QStringLiteral("part00002.ts"), QStringLiteral("4.0")}}));
}

TEST_F(TSFileWriterTest, PauseThenStopWithinTheDelayListsTheSegmentOnce)
{
    m_writer->setFinalListingDelayMs(300);
    keyFrame(0);
    frame(1);
    m_writer->stop();
    m_writer->stop();
    const std::shared_ptr<bool> pastBoth = markAfter(400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_delegate.finishedSegments().isEmpty(); }, 10000));
    waitFor(pastBoth);
    EXPECT_EQ(m_delegate.finishedSegments(), QStringList({QStringLiteral("part00000.ts")}));
}

TEST_F(TSFileWriterTest, AFailedOpeningIsReportedOnceAndTheWritesThatFollowAsWriteFailures)
{
    // A folder in the way of the second segment's file.
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("part00001.ts")));
    keyFrame(0);
    frame(1);
    keyFrame(90);
    frame(91);
    frame(92);
    ASSERT_TRUE(m_writer->waitForWrites());

    const auto failures = m_delegate.failures();
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_EQ(failures.first().error.domain, QStringLiteral("Kivra.TSWriterError.writeToUrl"));
    EXPECT_EQ(failures.first().error.code, 4);
    EXPECT_TRUE(failures.first().error.userInfo.isEmpty());
    int openings = 0;
    int writes = 0;
    for (const auto& failure : failures) {
        openings += failure.error.code == 4;
        writes +=
            failure.error.domain == QStringLiteral("Kivra.TSWriterError.write") && failure.error.code == 3;
    }
    EXPECT_EQ(openings, 1);
    // The tables, the key frame and the two frames after the rotation.
    EXPECT_EQ(writes, 4);

    // A later rotation opens a file again and the failures stop.
    keyFrame(180);
    frame(181);
    ASSERT_TRUE(m_writer->waitForWrites());
    EXPECT_EQ(m_delegate.failures().size(), failures.size());
    EXPECT_GT(QFileInfo(path(QStringLiteral("part00002.ts"))).size(), 0);
}

TEST_F(TSFileWriterTest, AnUndeletableOldSegmentIsReportedAndLeftOut)
{
    m_writer->setSegmentMaxCount(2);
    keyFrame(0);
    keyFrame(90);
    // part00000.ts becomes a folder with content, which a file removal cannot take.
    ASSERT_TRUE(m_writer->waitForWrites());
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("part00000.ts"))));
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("part00000.ts/inside")));
    keyFrame(180); // two listed: the oldest goes

    const auto failures = m_delegate.failures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().error.domain, QStringLiteral("Kivra.TSWriterError.removeItem"));
    EXPECT_EQ(failures.first().error.code, 2);
    EXPECT_EQ(m_writer->files().size(), 1);
    EXPECT_EQ(m_writer->files().first().url.fileName(), QStringLiteral("part00001.ts"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("part00000.ts"))).isDir());
}

TEST_F(TSFileWriterTest, ASegmentHoldsItsSamplesUntilEveryExpectedStreamHasAFormat)
{
    // The system audio's format is not known yet when the first key frame comes.
    m_writer->setExpectedStreams(true, false, true);
    keyFrame(0);
    frame(1);
    ASSERT_TRUE(m_writer->waitForWrites());
    EXPECT_EQ(QFileInfo(path(QStringLiteral("part00000.ts"))).size(), 0);

    m_writer->setAudioFormat(TsStream::SecondAudio, TsAudioFormat{48000, 2, 2});
    frame(2);
    m_writer->appendAudio(TsStream::SecondAudio, fillerAudio(Origin + 2, 15));
    ASSERT_TRUE(m_writer->waitForWrites());
    bool wellFormed = false;
    const QList<TsPacketInfo> packets = readTsPackets(path(QStringLiteral("part00000.ts")), &wellFormed);
    ASSERT_TRUE(wellFormed);
    // PAT, PMT, then the held key frame and frame, the next frame and the audio
    // frame, two packets each.
    QList<quint16> pids;
    for (const auto& packet : packets)
        pids.append(packet.pid);
    EXPECT_EQ(pids, QList<quint16>({0, 0x0FFF, 256, 256, 256, 256, 256, 256, 258, 258}));
    EXPECT_TRUE(packets[2].randomAccess);
    EXPECT_TRUE(packets[1].bytes.contains(QByteArray::fromHex("0fe102")));
}

TEST_F(TSFileWriterTest, AFormatThatNeverComesIsLeftOutOfTheTablesOnceTheHoldIsFull)
{
    m_writer->setExpectedStreams(true, true, false);
    keyFrame(0);
    for (int i = 1; i < 700; ++i)
        frame(i);
    ASSERT_TRUE(m_writer->waitForWrites());
    bool wellFormed = false;
    const QList<TsPacketInfo> packets = readTsPackets(path(QStringLiteral("part00000.ts")), &wellFormed);
    ASSERT_TRUE(wellFormed);
    ASSERT_EQ(packets.size(), 2 + 700 * 2);
    EXPECT_EQ(packets[1].pid, 0x0FFF);
    // The map lists the video stream alone.
    EXPECT_EQ(packets[1].bytes.mid(5, 3), QByteArray::fromHex("02b012"));
    EXPECT_TRUE(packets[2].randomAccess);
}

TEST_F(TSFileWriterTest, MakesTheTemporaryFolderOfTheBundleAtConstruction)
{
    const QString folder =
        StandardFolders::privateTempDir() + QLatin1Char('/') + BuildInfo::bundleIdentifier();
    QDir(folder).removeRecursively();
    TSFileWriter writer(4.0);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// The real cap, with tiny synthetic segments in a memory-backed folder.
TEST(TSFileWriterCapTest, TheNewestTenThousandAreListedAndTheMediaSequenceFollows)
{
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir folder(QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
                             ? shm + QStringLiteral("/kivra-cap-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/kivra-cap-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    TSFileWriter writer(4.0);
    RecordingSegmentDelegate delegate;
    writer.setVideoFormat(TsVideoFormat{16, 16});
    writer.setBaseFolder(QUrl::fromLocalFile(folder.path()));
    writer.setDelegate(&delegate);
    ASSERT_EQ(writer.segmentMaxCount(), 10000);

    QElapsedTimer timer;
    timer.start();
    auto rotate = [&](qint64 number) {
        writer.appendVideo(fillerVideo(1000 + 5 * number, 1, true, 0x11, 20));
    };
    // 10001 rotations: part00000 … part10000 opened, part00000 … part09999 listed.
    for (qint64 i = 0; i <= 10000; ++i)
        rotate(i);
    ASSERT_TRUE(writer.waitForWrites());
    const QString dir = folder.path() + QLatin1Char('/');
    auto listedNames = [](const QString& text) {
        QStringList names;
        for (const QString& line : text.split(QStringLiteral("\r\n")))
            if (line.endsWith(QStringLiteral(".ts")))
                names.append(line);
        return names;
    };
    auto written = [&] {
        QFile file(dir + TSFileWriter::PlaylistName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QString text = written();
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:0\r\n#EXTINF:5.0,\r\npart00000.ts\r\n")));
    QStringList names = listedNames(text);
    ASSERT_EQ(names.size(), 10000);
    EXPECT_EQ(names.last(), QStringLiteral("part09999.ts"));
    // That playlist was written, then the oldest file went.
    EXPECT_EQ(QString::fromUtf8(delegate.lastPlaylist()), text);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("part00000.ts")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("part00001.ts")));

    rotate(10001);
    text = written();
    names = listedNames(text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:1\r\n")));
    ASSERT_EQ(names.size(), 10000);
    EXPECT_EQ(names.first(), QStringLiteral("part00001.ts"));
    EXPECT_EQ(names.last(), QStringLiteral("part10000.ts"));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("part00001.ts")));
    rotate(10002);
    EXPECT_TRUE(written().startsWith(
        QStringLiteral("#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:2\r\n#EXTINF:5.0,\r\npart00002.ts")));
    // Between rotations the text already leaves out the deleted oldest entry.
    EXPECT_TRUE(writer.playlistText().startsWith(
        QStringLiteral("#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:3\r\n#EXTINF:5.0,\r\npart00003.ts")));
    EXPECT_TRUE(delegate.failures().isEmpty());
    ASSERT_TRUE(writer.waitForWrites());
    // On disk: part00003 … part10002, the last one open.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.ts")}, QDir::Files).size(), 10000);
    writer.setDelegate(nullptr);
    RecordProperty("seconds", QString::number(timer.elapsed() / 1000.0).toStdString());
}

} // namespace
