#include "recordings/RecordingFixture.h"

#include "platform/UserDefaults.h"

#include <QProcessEnvironment>

#include <csignal>

// These tests run a recording in a child process on the private X server: one
// is killed mid-recording, one has its pointer clicked by xdotool.

namespace {
const char* kChildMarker = "KIVRA_RECORDING_CHILD";

class RecordingProcessTest : public RecordingFixture
{
protected:
    // Starts this program's child recording on the display; waits for the
    // path of its movie.
    QString startChild(QProcess& child, bool onDisplay, int seconds)
    {
        QProcessEnvironment environment = m_xvfb->environment();
        environment.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
        environment.insert(QStringLiteral("KIVRA_RECORDING_FOLDER"), m_folder);
        environment.insert(QStringLiteral("KIVRA_RECORDING_SECONDS"), QString::number(seconds));
        if (!onDisplay)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RecordingChild.RecordsUntilToldOtherwise")});
        QString path;
        waitUntil(
            [&] {
                child.waitForReadyRead(50);
                while (child.canReadLine()) {
                    const QString line = QString::fromUtf8(child.readLine()).trimmed();
                    if (line.startsWith(QStringLiteral("RECORDING ")))
                        path = line.mid(10);
                }
                return !path.isEmpty() || child.state() == QProcess::NotRunning;
            },
            20000);
        return path;
    }
};
} // namespace

// The child: records the top left of the display with click highlighting on,
// for the seconds it is told, then finishes the movie.
TEST(RecordingChild, RecordsUntilToldOtherwise)
{
    if (!qEnvironmentVariableIsSet(kChildMarker))
        GTEST_SKIP() << "runs as the child of RecordingProcessTest";
    VeskPreferences::setRecordInHD(true);
    VeskPreferences::setRecordVideoQuality(0);
    VeskPreferences::setSystemAudioEnabled(false);
    VeskPreferences::setRecordWithSound(false);
    UserDefaults::standard().setBool(QStringLiteral("highlightClicksOnRecordings"), true);
    std::optional<RecordResult> content;
    SCContext::updateAvailableContent([&](RecordResult result) { content = result; });
    ASSERT_TRUE(waitUntil([&] { return content.has_value(); }, 10000));
    ASSERT_TRUE(content->result());
    SCContext::setScreenArea(QRectF(0, 480 - 240, 320, 240));
    auto engine = std::make_shared<RecordSCK>(nullptr, qEnvironmentVariable("KIVRA_RECORDING_FOLDER"));
    std::optional<RecordResult> prepared;
    engine->prepRecord(QStringLiteral("area"), std::nullopt, [&](RecordResult result) { prepared = result; });
    ASSERT_TRUE(waitUntil([&] { return prepared.has_value(); }, 15000));
    ASSERT_TRUE(prepared->result());
    ASSERT_TRUE(waitUntil([] { return SCContext::recordingStarted(); }, 5000));
    printf("RECORDING %s\n", qPrintable(SCContext::filePath().value_or(QString())));
    fflush(stdout);
    spin(qEnvironmentVariableIntValue("KIVRA_RECORDING_SECONDS") * 1000);
    engine->stopGlobalMouseMonitor();
    bool done = false;
    SCContext::stopRecordingWithCompletion([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }, 20000));
    printf("DONE\n");
    fflush(stdout);
}

// Killed 3 s into the recording, the movie still plays: the fragments written
// so far are complete.
TEST_F(RecordingProcessTest, AMovieKilledMidRecordingStillPlays)
{
    showChangingWindow(QRect(0, 0, 320, 240), {0xff0000, 0x00ff00, 0x0000ff});
    QProcess child;
    const QString path = startChild(child, false, 30);
    ASSERT_FALSE(path.isEmpty()) << child.readAllStandardError().toStdString();
    spin(3000);
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(5000);

    const ProbedMovie movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    ASSERT_EQ(movie.streamsOfType(QStringLiteral("video")).size(), 1);
    EXPECT_GE(movie.duration, 0.9);
    EXPECT_TRUE(moviePlays(path));
    EXPECT_FALSE(frameAt(path, 0.5).isNull());
}

// A click held by xdotool is ringed in blue around the pointer in the movie.
TEST_F(RecordingProcessTest, AClickIsRingedInTheRecording)
{
    m_xvfb->createWindow(QRect(0, 0, 640, 480), 0xffffff, QStringLiteral("white"));
    QProcess child;
    const QString path = startChild(child, true, 4);
    ASSERT_FALSE(path.isEmpty()) << child.readAllStandardError().toStdString();
    QProcess xdotool;
    xdotool.setProcessEnvironment(m_xvfb->environment());
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("160"), QStringLiteral("120"),
                   QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("mousedown"),
                   QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("1.5"),
                   QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_TRUE(child.readAllStandardOutput().contains("DONE"));

    // Somewhere in the movie a frame has the blue ring about 27 px from the pointer.
    bool ringed = false;
    for (double t = 0.2; t < 3.8 && !ringed; t += 0.3) {
        const QImage frame = frameAt(path, t, 320, 240);
        if (frame.isNull())
            continue;
        int blue = 0;
        for (int y = 120 - 32; y <= 120 + 32; ++y)
            for (int x = 160 - 32; x <= 160 + 32; ++x) {
                const QColor c = frame.pixelColor(x, y);
                if (c.blue() > 180 && c.red() < 90 && c.green() > 70 && c.green() < 180)
                    ++blue;
            }
        ringed = blue > 60;
    }
    EXPECT_TRUE(ringed);
}
