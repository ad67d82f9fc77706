// A live recording end to end: the screen recorder's live branch records a
// private X server with the test sound server's microphone and system audio,
// the segments are uploaded while it runs to the local service, and at the
// finish the drop becomes the stream of the uploaded playlist.
#include "recordings/RecordingFixture.h"
#include "upload/UploadPipelineFixture.h"

#include "livesegments/KivraSCKHLSManager.h"
#include "livesegments/TSFileWriter.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskRecordScreenController.h"
#include "support/LogCapture.h"
#include "support/PulseAudioServer.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {
// What one walk over a transport stream file finds out, kept as plain values so that a test can
// compare one segment with the next.
struct PacketLayout
{
    // The continuity counter of the first and of the last packet with payload, per PID.
    QMap<int, int> first;
    // Doubles as the running state of the walk: the next counter of a PID is checked against the
    // value held here.
    QMap<int, int> last;
    // Stays -1 when the file has no such packet; a real PID has 13 bits and is never negative.
    int firstPid = -1;
    int secondPid = -1;
    bool aligned = true;
    // Turns false at the first payload packet whose counter is not one more, modulo 16, than the
    // one before it on the same PID, and stays false.
    bool countersStep = true;
};

// Walks the file in steps of 188 bytes, reading just the four header bytes of each packet. The
// PIDs of the first two packets are noted whether or not they carry payload; the counters are
// followed for packets with payload.
PacketLayout packetLayout(const QByteArray& bytes)
{
    PacketLayout layout;
    // An empty file passes this test too, since 0 % 188 is 0, so callers have to check for
    // emptiness themselves.
    layout.aligned = bytes.size() % 188 == 0;
    for (qsizetype offset = 0; offset + 188 <= bytes.size(); offset += 188) {
        const auto* p = reinterpret_cast<const quint8*>(bytes.constData() + offset);
        // Each packet starts with the sync byte 0x47. Once it is missing the packet borders are
        // lost, so the walk ends and the counters gathered so far cover only part of the file.
        if (p[0] != 0x47) {
            layout.aligned = false;
            return layout;
        }
        // The PID is the low five bits of the second byte followed by the whole third byte; the
        // mask drops the flags above them. For example 0x41 0x02 gives 0x0102, which is 258.
        const int pid = ((p[1] & 0x1F) << 8) | p[2];
        if (offset == 0)
            layout.firstPid = pid;
        else if (offset == 188)
            layout.secondPid = pid;
        // This bit says that the packet has payload. The counter does not advance on a packet
        // without it, so counting such packets would report false breaks.
        if (!(p[3] & 0x10))
            continue;
        // The counter has four bits, so 15 is followed by 0: (15 + 1) % 16. The first packet of a
        // PID has nothing to be compared with and is just recorded, which lets a segment start at
        // any value.
        const int cc = p[3] & 0x0F;
        if (!layout.first.contains(pid))
            layout.first.insert(pid, cc);
        else if (cc != (layout.last.value(pid) + 1) % 16)
            layout.countersStep = false;
        layout.last.insert(pid, cc);
    }
    return layout;
}

// Runs the shared recording controller on a private X server with live upload switched on. The
// controller, its hooks, the tick length and DISPLAY are shared by the whole process, so TearDown
// has to put each of them back before the next test.
class LiveRecordingTest : public UploadPipelineFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the service is there for as long
        // as a recording may still use it.
        UploadPipelineFixture::SetUp();
        m_xvfb = std::make_unique<XvfbDisplay>(640, 480);
        ASSERT_TRUE(m_xvfb->isRunning());
        // Saved before it is overwritten, because TearDown restores the variable from this copy.
        m_previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_xvfb->name());
        SCContext::resetForTesting();
        VeskPreferences::setRecordInHD(true);
        VeskPreferences::setRecordVideoQuality(2);
        VeskRecordScreenController::countDownTickMs = 60;
        controller().resetForTesting();
        VeskRecordScreenController::Hooks& hooks = VeskRecordScreenController::hooks();
        // Starts from empty hooks so that none is left over from another test. The failure hook
        // captures this fixture, which is why TearDown clears the hooks again.
        hooks = {};
        hooks.liveUpload = [] { return true; };
        hooks.showFailure = [this](const QString& title, const QString& message) {
            m_failures << title + QStringLiteral(": ") + message;
        };
    }
    void TearDown() override
    {
        // The capture may end some time after the reset, so the wait lets the stream go before its
        // X server is taken away. After 10 s the teardown goes on regardless.
        controller().resetForTesting();
        waitUntil([] { return !SCContext::stream(); }, 10000);
        VeskRecordScreenController::hooks() = {};
        VeskRecordScreenController::countDownTickMs = 0;
        SCContext::resetForTesting();
        m_xvfb.reset();
        qputenv("DISPLAY", m_previousDisplay);
        UploadPipelineFixture::TearDown();
    }
    static VeskRecordScreenController& controller() { return VeskRecordScreenController::sharedController(); }

    // Can be empty before TearDown, as a test may stop the server itself; resetting it again does
    // nothing.
    std::unique_ptr<XvfbDisplay> m_xvfb;
    QByteArray m_previousDisplay;
    // Failure notices in the order they were shown. The tests print them when a wait runs out, and
    // the ones that expect success require the list to be empty at the end.
    QStringList m_failures;
};

TEST_F(LiveRecordingTest, TwentySecondsWithMicrophoneAndSystemAudioBecomeAStreamDrop)
{
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << pulse.errorString().toStdString();
    // The two sounds get different tones, but the checks below count audio streams and do not look
    // at the pitch.
    pulse.playTone(PulseAudioServer::MicSink, 660);
    pulse.playTone(PulseAudioServer::OutputSink, 440);
    VeskPreferences::setRecordWithSound(true);
    VeskPreferences::setLastAudioId(PulseAudioServer::Microphone);
    VeskPreferences::setSystemAudioEnabled(true);
    // Something that moves on the screen.
    const xcb_window_t window =
        m_xvfb->createWindow(QRect(40, 40, 200, 150), 0xff0000, QStringLiteral("colours"));
    QTimer colours;
    int step = 0;
    // Alternates green and blue after the initial red. A new background pixel does not repaint the
    // window by itself; clearing an area of width and height 0, which means up to the window's
    // edges, does. The flush is needed because xcb buffers requests.
    QObject::connect(&colours, &QTimer::timeout, [&] {
        const uint32_t colour = (++step % 2) ? 0x00ff00 : 0x0000ff;
        xcb_change_window_attributes(m_xvfb->connection(), window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(m_xvfb->connection(), 0, window, 0, 0, 0, 0);
        xcb_flush(m_xvfb->connection());
    });
    colours.start(150);

    controller().handleImmediateFullScreenSelection(nullptr, false);
    ASSERT_TRUE(waitUntil([] { return controller().state() == RecordingViewManager::Recording; }, 60000))
        << m_failures.join('\n').toStdString();
    KivraSCKHLSManager* recorder = controller().liveRecorder();
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(recorder->streaming());
    EXPECT_TRUE(recorder->audioMixNeeded());
    // The drop is made while the recording already runs, so it is waited for. Its slug is kept
    // because the stored drop is looked up by it after the finish.
    ASSERT_TRUE(waitUntil([&] { return recorder->drop() != nullptr; }, 30000)) << "no drop was created";
    const QString slug = recorder->drop()->slug();
    spin(20000);
    controller().finishRecordingWithEventSource(QStringLiteral("test"));
    colours.stop();
    EXPECT_FALSE(recorder->streaming());

    // The drop becomes the stream of the last playlist.
    ASSERT_TRUE(waitUntil(
        [&] { return storedDrop(slug).value("object_key").toString().endsWith(QStringLiteral(".m3u8")); },
        120000))
        << QJsonDocument(storedDrop(slug)).toJson().toStdString();
    const QString objectKey = storedDrop(slug).value("object_key").toString();
    // Everything before the last slash: a key such as a/b/list.m3u8 gives a/b, and the segments
    // are expected next to the playlist there.
    const QString prefix = objectKey.section('/', 0, -2);

    // The local playlist: exact text, every segment listed, the last 4.0.
    const QDir folder(recorder->recordingURL().toLocalFile());
    const QByteArray playlist = bytesOf(folder.filePath(QStringLiteral("ScreenRecording.m3u8")));
    ASSERT_TRUE(playlist.startsWith("#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:0\r\n")) << playlist.toStdString();
    EXPECT_FALSE(playlist.endsWith("\n"));
    const QStringList lines = QString::fromUtf8(playlist).split(QStringLiteral("\r\n"));
    QStringList segments;
    QList<double> durations;
    // Two header lines, then pairs of a duration line and a file name. Four segments make 10
    // lines, and i takes 2, 4, 6 and 8.
    for (int i = 2; i + 1 < lines.size(); i += 2) {
        ASSERT_TRUE(lines[i].startsWith(QStringLiteral("#EXTINF:")) && lines[i].endsWith(','))
            << lines[i].toStdString();
        // Cuts the tag's 8 characters and the closing comma: "#EXTINF:4.0," becomes "4.0".
        const QString number = lines[i].mid(8).chopped(1);
        EXPECT_TRUE(number.contains('.')) << number.toStdString();
        // Formatting the parsed number again must give the same text, which shows that the
        // playlist holds the shortest form that round-trips.
        EXPECT_EQ(TSFileWriter::formatDuration(number.toDouble()), number);
        durations << number.toDouble();
        segments << lines[i + 1];
    }
    ASSERT_GE(segments.size(), 4) << playlist.toStdString();
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("#EXTINF:4.0,"));
    for (int i = 0; i < segments.size(); ++i)
        EXPECT_EQ(segments[i], QString::asprintf("part%05d.ts", i));
    // The last segment is left out, because a stop lists it with a fixed 4.0 instead of a measured
    // time. The others must be strictly longer, since a key frame exactly one segment duration
    // after the last cut does not rotate.
    for (int i = 0; i + 1 < durations.size(); ++i)
        EXPECT_GT(durations[i], 4.0);

    // Each segment: video and two sounds on their PIDs; counters of 256 and
    // 257 start at 0 in every segment, 258's carry on; stored byte for byte.
    std::optional<int> lastSecondAudio;
    for (const QString& name : segments) {
        const QByteArray bytes = bytesOf(folder.filePath(name));
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        const PacketLayout layout = packetLayout(bytes);
        EXPECT_TRUE(layout.aligned) << name.toStdString();
        EXPECT_TRUE(layout.countersStep) << name.toStdString();
        // The program tables open every segment.
        EXPECT_EQ(layout.firstPid, 0x0000) << name.toStdString();
        EXPECT_EQ(layout.secondPid, 0x0FFF) << name.toStdString();
        // The default of -1 keeps a PID that is absent from passing as one whose counter starts at
        // 0.
        EXPECT_EQ(layout.first.value(256, -1), 0) << name.toStdString();
        EXPECT_EQ(layout.first.value(257, -1), 0) << name.toStdString();
        ASSERT_TRUE(layout.first.contains(258)) << name.toStdString();
        // The first segment has no predecessor to compare with. From then on a segment that ended
        // at 15 must be followed by one that starts at 0.
        if (lastSecondAudio) {
            EXPECT_EQ(layout.first.value(258), (*lastSecondAudio + 1) % 16) << name.toStdString();
        }
        lastSecondAudio = layout.last.value(258);
        const ProbedMovie probed = probeMovie(folder.filePath(name));
        EXPECT_TRUE(probed.readable);
        EXPECT_EQ(probed.streamsOfType(QStringLiteral("video")).size(), 1) << name.toStdString();
        EXPECT_EQ(probed.streamsOfType(QStringLiteral("audio")).size(), 2) << name.toStdString();
        EXPECT_EQ(storedBytes(prefix + '/' + name), bytes) << name.toStdString();
    }

    // The stored playlist that finalized the drop ends the stream once.
    const QByteArray stored = storedBytes(objectKey);
    EXPECT_EQ(stored.count("#EXT-X-ENDLIST"), 1) << stored.toStdString();
    EXPECT_TRUE(stored.contains(segments.last().toUtf8()));
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join('\n').toStdString();

    // The stop's own conversion writes a file of its own, never the
    // fallback's "upload.mp4".
    const QString converted = recorder->stopConversionURL().toLocalFile();
    EXPECT_NE(QFileInfo(converted).fileName(), QStringLiteral("upload.mp4"));
    // The conversion goes on after the finish, so the file is probed until it can be read; it may
    // be absent or incomplete before that.
    ASSERT_TRUE(waitUntil([&] { return probeMovie(converted).readable; }, 90000)) << converted.toStdString();
    const ProbedMovie movie = probeMovie(converted);
    EXPECT_EQ(movie.streamsOfType(QStringLiteral("video")).size(), 1);
    // One sound is enough here, while each segment had to hold both.
    EXPECT_GE(movie.streamsOfType(QStringLiteral("audio")).size(), 1);
    EXPECT_NEAR(movie.duration, 20.0, 3.0);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("upload.mp4"))));
}
TEST_F(LiveRecordingTest, AStartThatFailsShowsTheNoticeAndCancelsTheRecorder)
{
    // No X server to capture: the shareable content cannot be fetched.
    m_xvfb.reset();
    // The base SetUp has already started a working server, so it is stopped and DISPLAY is pointed
    // at a number with no server before the recording is asked for.
    qputenv("DISPLAY", ":9999");
    // Must exist before the start, or a signal sent early would not be counted.
    QSignalSpy failed(&controller(), &VeskRecordScreenController::recordingFailed);
    controller().handleImmediateFullScreenSelection(nullptr, false);
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }, 60000));
    // The notice is waited for separately, as it may reach the notification server after the
    // signal has been received.
    ASSERT_TRUE(waitUntil([] { return s_server->calls().size() >= 1; }, 10000));
    EXPECT_TRUE(noticeTitles().contains(QStringLiteral("Screen Recording Failed")))
        << noticeTitles().join(',').toStdString();
    EXPECT_EQ(controller().state(), RecordingViewManager::Idle);
    EXPECT_FALSE(controller().isRecording());
    KivraSCKHLSManager* recorder = controller().liveRecorder();
    ASSERT_TRUE(recorder);
    // The failed start's recorder is cancelled: nothing streams any more.
    EXPECT_FALSE(recorder->streaming());
    EXPECT_FALSE(recorder->isRecording());
}
// The pause of 2 s is shorter than the writer's 5 s delay for listing the open segment after a
// stop. The resume therefore has to drop the pending listing, and the stopped segment must be
// listed by the next rotation instead, once.
TEST_F(LiveRecordingTest, PauseAndResumeWithinFiveSecondsListEverySegmentOnce)
{
    const xcb_window_t window =
        m_xvfb->createWindow(QRect(40, 40, 200, 150), 0xff0000, QStringLiteral("colours"));
    QTimer colours;
    int step = 0;
    QObject::connect(&colours, &QTimer::timeout, [&] {
        const uint32_t colour = (++step % 2) ? 0x00ff00 : 0x0000ff;
        xcb_change_window_attributes(m_xvfb->connection(), window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(m_xvfb->connection(), 0, window, 0, 0, 0, 0);
        xcb_flush(m_xvfb->connection());
    });
    colours.start(150);
    controller().handleImmediateFullScreenSelection(nullptr, false);
    ASSERT_TRUE(waitUntil([] { return controller().state() == RecordingViewManager::Recording; }, 60000))
        << m_failures.join('\n').toStdString();
    KivraSCKHLSManager* recorder = controller().liveRecorder();
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(waitUntil([&] { return recorder->drop() != nullptr; }, 30000));
    const QString slug = recorder->drop()->slug();
    spin(6000);
    controller().pauseRecording();
    ASSERT_EQ(controller().state(), RecordingViewManager::Paused);
    EXPECT_FALSE(recorder->isRecording());
    spin(2000);
    // The same call resumes a paused recording, so the state is checked after each one to be sure
    // which way it went.
    controller().pauseRecording();
    ASSERT_EQ(controller().state(), RecordingViewManager::Recording);
    EXPECT_TRUE(recorder->isRecording());
    // Runs past the moment at which the listing from the pause would have come, so a listing that
    // was not dropped would show up in the playlist.
    spin(9000);
    controller().finishRecordingWithEventSource(QStringLiteral("test"));
    colours.stop();
    ASSERT_TRUE(waitUntil(
        [&] { return storedDrop(slug).value("object_key").toString().endsWith(QStringLiteral(".m3u8")); },
        120000));
    const QString objectKey = storedDrop(slug).value("object_key").toString();
    const QString prefix = objectKey.section('/', 0, -2);

    // Every segment file is listed once, in order, and stored as it is.
    const QDir folder(recorder->recordingURL().toLocalFile());
    // The numbers in the names are padded to five digits, so sorting by name gives the recording
    // order. Comparing this with the playlist finds a file that was never listed as well as one
    // listed twice or out of order.
    const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    const QString playlist =
        QString::fromUtf8(bytesOf(folder.filePath(QStringLiteral("ScreenRecording.m3u8"))));
    QStringList listed;
    for (const QString& line : playlist.split(QStringLiteral("\r\n")))
        if (line.endsWith(QStringLiteral(".ts")))
            listed << line;
    ASSERT_GE(listed.size(), 3) << playlist.toStdString();
    EXPECT_EQ(listed, files) << playlist.toStdString();
    EXPECT_EQ(listed.removeDuplicates(), 0);
    for (const QString& name : listed) {
        EXPECT_TRUE(probeMovie(folder.filePath(name)).readable) << name.toStdString();
        EXPECT_EQ(storedBytes(prefix + '/' + name), bytesOf(folder.filePath(name))) << name.toStdString();
    }
    const QByteArray stored = storedBytes(objectKey);
    EXPECT_EQ(stored.count("#EXT-X-ENDLIST"), 1);
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join('\n').toStdString();
}

// A second live recording started a moment after the first one finished: the
// first recorder is kept until its finish ends, so both drops become complete
// streams (their stored playlists end with the end mark).
TEST_F(LiveRecordingTest, ANewRecordingRightAfterTheLastLetsTheLastFinish)
{
    const xcb_window_t window =
        m_xvfb->createWindow(QRect(40, 40, 200, 150), 0xff0000, QStringLiteral("colours"));
    QTimer colours;
    int step = 0;
    QObject::connect(&colours, &QTimer::timeout, [&] {
        const uint32_t colour = (++step % 2) ? 0x00ff00 : 0x0000ff;
        xcb_change_window_attributes(m_xvfb->connection(), window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(m_xvfb->connection(), 0, window, 0, 0, 0, 0);
        xcb_flush(m_xvfb->connection());
    });
    colours.start(150);
    // Starts before the first recording so that the conversion messages of both are caught.
    LogCapture log;
    QStringList slugs;
    for (int i = 0; i < 2; ++i) {
        controller().handleImmediateFullScreenSelection(nullptr, false);
        ASSERT_TRUE(waitUntil([] { return controller().state() == RecordingViewManager::Recording; }, 60000))
            << m_failures.join('\n').toStdString();
        KivraSCKHLSManager* recorder = controller().liveRecorder();
        ASSERT_TRUE(recorder);
        ASSERT_TRUE(waitUntil([&] { return recorder->drop() != nullptr; }, 30000));
        // Only the slug is kept for later: the next round puts another recorder in the controller,
        // so the checks after the loop do not touch the old pointer.
        slugs << recorder->drop()->slug();
        spin(5000);
        controller().finishRecordingWithEventSource(QStringLiteral("test"));
        // The next one starts at once: well within the first one's finish.
        ASSERT_FALSE(recorder->isFinishEnded());
    }
    colours.stop();
    // Both drops are checked only after the second finish, so the first one has had to complete
    // its upload with another recording started over it.
    for (const QString& slug : slugs) {
        ASSERT_TRUE(waitUntil(
            [&] { return storedDrop(slug).value("object_key").toString().endsWith(QStringLiteral(".m3u8")); },
            120000))
            << slug.toStdString();
        const QByteArray playlist = storedBytes(storedDrop(slug).value("object_key").toString());
        EXPECT_EQ(playlist.count("#EXT-X-ENDLIST"), 1) << slug.toStdString() << playlist.toStdString();
    }
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join('\n').toStdString();
    // Both stops' own conversions end before the test does.
    EXPECT_TRUE(waitUntil(
        [&] {
            // A conversion counts as ended whether it logged success or that there was no mp4, so
            // the two kinds of line are added up until there are two.
            return log.startingWith(QStringLiteral("[khls] converted - ")).size() +
                       log.startingWith(QStringLiteral("[khls] mp4 is nil")).size() >=
                   2;
        },
        120000));
}
} // namespace
