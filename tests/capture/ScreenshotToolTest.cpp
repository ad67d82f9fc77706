// The runner of kivra-screencapture: clipboard hand-over, ending exactly once,
// time limits and replacement, ending only the process it started.

#include "platform/desktop/ScreenshotTool.h"
#include "capture/CaptureToolSupport.h"
#include "capture/VeskScreenshotController.h"
#include "foundation/VeskPreferences.h"
#include "platform/ChildProcessRegistry.h"
#include "platform/StandardFolders.h"
#include "platform/desktop/Pasteboard.h"
#include "upload/VeskPasteboardController.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <optional>

#include <gtest/gtest.h>

namespace {

// Reads the state letter from /proc/<pid>/stat, where "1234 (name) S 1 ..." split at spaces has it
// at index 2. The index holds as long as the process name contains no space.
bool processExists(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A pid of zero or below counts as no process, which fits the 0 that warmPid() gives when no
    // tool is warm. A process that is gone has no stat file, so the open fails and the answer is
    // the same.
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie waiting to be reaped has ended.
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() > 2 && fields.at(2) != "Z";
}

// Keeps the event loop running while it polls, so process exits, timers and completions are
// handled during the wait. It returns false once the limit passes. A predicate that is always
// false therefore makes a pause of fixed length in which late calls can still arrive.
template <typename Predicate> bool waitUntil(Predicate done, int limitMs = 15000)
{
    return QTest::qWaitFor(done, limitMs);
}

// Gives each test a virtual display of its own with one red window, and a fresh tool that runs
// against that display. Completions gather in `results`, so a test can check both what a run
// reported and how often it reported.
class ScreenshotToolTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // A fatal failure here leaves SetUp before the tool is made, and gtest then skips the test
        // body, so no test goes on without a display.
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
        // Position and size are the same as in -R100,50,200,100, so a capture of that rectangle
        // holds this window alone.
        display.createWindow({100, 50, 200, 100}, 0xff0000, QStringLiteral("Red Window"));
        // Built only now because the environment it is given comes from the running display.
        tool.emplace();
        useBuiltCaptureTool(*tool, display.environment());
        tool->setKillGraceMs(500);
    }

    void TearDown() override
    {
        // The tool goes first, while `results`, the display and the test environment still exist.
        // Anything it does as it is destroyed can still use them.
        tool.reset();
        KivraTest::TearDown();
    }

    // Runs and collects every completion call.
    QList<ScreenshotTool::Result> results;
    // Passes on what run() returns. The completion may be called before run() is back: with a
    // missing executable the result is already in the list when this returns false.
    bool start(const QStringList& arguments, int limitMs = 20000)
    {
        return tool->run(arguments, limitMs, [this](const ScreenshotTool::Result& r) { results.append(r); });
    }

    XvfbDisplay display;
    std::optional<ScreenshotTool> tool;
};

} // namespace

TEST_F(ScreenshotToolTest, AClipboardCaptureLandsOnThePasteboard)
{
    Pasteboard* pasteboard = Pasteboard::general();
    // Only the difference counts: the tests compare with this value and never expect a certain
    // number.
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(start({QStringLiteral("-R100,50,200,100"), QStringLiteral("-x"), QStringLiteral("-c")}));
    const qint64 pid = tool->runningPid();
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
    // Handles what is queued by now, so a second completion already under way would be counted by
    // the size check below.
    QCoreApplication::processEvents();

    ASSERT_EQ(results.size(), 1);
    const ScreenshotTool::Result& result = results.constFirst();
    EXPECT_TRUE(result.captured()) << result.errorText.toStdString();
    EXPECT_TRUE(result.imageHandedOver);
    EXPECT_TRUE(result.output.contains("captureRect = (100, 50, 200, 100)"));
    EXPECT_GT(pasteboard->changeCount(), before);
    const QImage image = pasteboard->image();
    ASSERT_EQ(image.size(), QSize(200, 100));
    // The mask drops the alpha byte: an opaque red pixel 0xffff0000 becomes 0xff0000. The point
    // (50, 50) is relative to the captured picture, so it is (150, 100) on the screen.
    EXPECT_EQ(image.pixel(50, 50) & 0xffffff, 0xff0000u);

    const QString handover = StandardFolders::runtimeDir() + QStringLiteral("/kivra/capture");
    // QDir leaves out dot files unless Hidden is given, so a leftover under a hidden name would
    // otherwise go unnoticed.
    EXPECT_TRUE(QDir(handover).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "the hand-over file is removed";
    EXPECT_EQ(QFile::permissions(handover) & 0077, 0) << "the hand-over folder is private";
    EXPECT_TRUE(
        ChildProcessRegistry(TestEnvironment::root() + QStringLiteral("/children.json")).entries().isEmpty());
    EXPECT_FALSE(tool->isRunning());
}

TEST_F(ScreenshotToolTest, FailuresEndOnceWithTheirReasonAndLeaveThePasteboardAlone)
{
    Pasteboard* pasteboard = Pasteboard::general();
    const qint64 before = pasteboard->changeCount();
    // The run itself starts, so start() returns true; the failure comes later as an exit code from
    // the tool. The missing executable further down fails within start() instead.
    ASSERT_TRUE(start({QStringLiteral("-R5000,5000,10,10"), QStringLiteral("-x"), QStringLiteral("-c")}));
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
    waitUntil([] { return false; }, 200); // a second completion would arrive now
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].status, ScreenshotTool::Result::Exited);
    EXPECT_EQ(results[0].exitCode, ScreenshotTool::CaptureFailed);
    EXPECT_TRUE(results[0].errorText.contains(QStringLiteral("off every screen")))
        << results[0].errorText.toStdString();
    EXPECT_FALSE(results[0].imageHandedOver);
    // An unchanged count shows that the failed capture did not write to the pasteboard at all, not
    // even to empty it.
    EXPECT_EQ(pasteboard->changeCount(), before);

    // A tool that is not there ends the run at once, once.
    results.clear();
    tool->setExecutablePath(TestEnvironment::root() + QStringLiteral("/no-such-tool"));
    EXPECT_FALSE(start({QStringLiteral("-x"), QStringLiteral("-c")}));
    // There is no wait before this check on purpose: the completion has to come during the call
    // that failed.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].status, ScreenshotTool::Result::FailedToStart);
    EXPECT_TRUE(results[0].errorText.contains(QStringLiteral("missing")));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(results.size(), 1);
}

TEST_F(ScreenshotToolTest, ATimeLimitEndsTheToolItStarted)
{
    // The interactive selection waits for a user who never comes.
    ASSERT_TRUE(start({QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("-i")}, 1500));
    ASSERT_TRUE(waitUntil([&] { return tool->runningPid() > 0; }));
    // Kept for the checks after the run has ended, when the tool can no longer be asked for this
    // pid.
    const qint64 pid = tool->runningPid();
    ChildProcessRegistry registry(TestEnvironment::root() + QStringLiteral("/children.json"));
    // The limit of 1000 ms is shorter than the run's own 1500 ms, because the entry has to be seen
    // before the time limit ends the tool and the entry is removed.
    ASSERT_TRUE(waitUntil([&] { return registry.entries().size() == 1; }, 1000));
    EXPECT_EQ(registry.entries().constFirst().pid, pid) << "recorded while it runs";

    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
    waitUntil([] { return false; }, 300);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].status, ScreenshotTool::Result::TimedOut);
    EXPECT_TRUE(results[0].errorText.contains(QStringLiteral("did not finish")));
    EXPECT_FALSE(processExists(pid));
    EXPECT_TRUE(registry.entries().isEmpty());
}

TEST_F(ScreenshotToolTest, ANewRunReplacesARunningOneAndEachEndsOnce)
{
    // The first run reports to a list of its own, so its ending cannot be mistaken for that of the
    // run that replaces it.
    QList<ScreenshotTool::Result> first;
    // An interactive selection does not end by itself here, and 60 seconds is far beyond the waits
    // below. Only the second run can be what ends it.
    tool->run({QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("-i")}, 60000,
              [&first](const ScreenshotTool::Result& r) { first.append(r); });
    ASSERT_TRUE(waitUntil([&] { return tool->runningPid() > 0; }));
    const qint64 firstPid = tool->runningPid();

    ASSERT_TRUE(start({QStringLiteral("-R100,50,20,20"), QStringLiteral("-x"), QStringLiteral("-c")}));
    ASSERT_TRUE(waitUntil([&] { return !first.isEmpty() && !results.isEmpty(); }));
    waitUntil([] { return false; }, 300);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].status, ScreenshotTool::Result::Replaced);
    EXPECT_FALSE(first[0].imageHandedOver);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].captured()) << results[0].errorText.toStdString();
    EXPECT_FALSE(processExists(firstPid));
}

TEST_F(ScreenshotToolTest, EndsARecentCaptureOnlyWhenItIsRecent)
{
    ASSERT_TRUE(start({QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("-i")}, 60000));
    ASSERT_TRUE(waitUntil([&] { return tool->runningPid() > 0; }));
    const qint64 pid = tool->runningPid();

    // Older than the window: left alone, the completion still comes.
    bool leftAlone = false;
    // With a window of 0 ms a run that has already started counts as too old. The callback still
    // has to come, since a caller waiting for it would otherwise never go on.
    tool->endRecentlyStarted(0, [&] { leftAlone = true; });
    ASSERT_TRUE(waitUntil([&] { return leftAlone; }));
    EXPECT_TRUE(tool->isRunning());
    EXPECT_TRUE(results.isEmpty());

    int completions = 0;
    // The run began moments ago and lies well within 3000 ms, so this call ends it. The run's own
    // completion then reports Replaced, just as when a new run takes its place.
    tool->endRecentlyStarted(3000, [&] { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
    waitUntil([] { return false; }, 1600); // past the guard timer: still one call
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(processExists(pid));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].status, ScreenshotTool::Result::Replaced);
}

TEST_F(ScreenshotToolTest, AToolStartedAheadGrabsWhatIsOnScreenWhenItsRunComes)
{
    tool->warmUp();
    ASSERT_TRUE(waitUntil([&] { return tool->warmPid() > 0; }));
    const qint64 pid = tool->warmPid();
    EXPECT_FALSE(tool->isRunning()) << "a warm tool is no run yet";
    // Give it time to set up and wait; what appears meanwhile is in the picture.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(results.isEmpty());
    // Covers the red window exactly. Had the tool taken its picture while warming up, the pixel
    // checked below would be red, so green shows that the grab waited for the run.
    display.createWindow({100, 50, 200, 100}, 0x00ff00, QStringLiteral("Green Window"));
    display.sync();

    ASSERT_TRUE(start({QStringLiteral("-R100,50,200,100"), QStringLiteral("-x"), QStringLiteral("-c")}));
    EXPECT_EQ(tool->runningPid(), pid) << "the run went to the tool started ahead";
    // The warm tool has become the running one, so the same process is no longer counted as warm.
    EXPECT_EQ(tool->warmPid(), 0);
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].captured()) << results[0].errorText.toStdString();
    EXPECT_TRUE(results[0].output.contains("captureRect = (100, 50, 200, 100)"));
    const QImage image = Pasteboard::general()->image();
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixel(50, 50) & 0xffffff, 0x00ff00u);
    EXPECT_FALSE(processExists(pid));
    EXPECT_TRUE(
        ChildProcessRegistry(TestEnvironment::root() + QStringLiteral("/children.json")).entries().isEmpty());
    const QString handover = StandardFolders::runtimeDir() + QStringLiteral("/kivra/capture");
    EXPECT_TRUE(QDir(handover).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ScreenshotToolTest, AnUploadsCaptureIsHandedOverAsTheFileTheUploadSends)
{
    // The warm road, as a shortcut takes it: the format comes with the arguments.
    tool->warmUp();
    ASSERT_TRUE(waitUntil([&] { return tool->warmPid() > 0; }));
    ASSERT_TRUE(start({QStringLiteral("-R100,50,200,100"), QStringLiteral("-x"), QStringLiteral("-c"),
                       QStringLiteral("-tjpg")}));
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
    ASSERT_TRUE(results[0].captured()) << results[0].errorText.toStdString();
    EXPECT_TRUE(results[0].imageHandedOver);
    const QList<PasteboardItem> items = Pasteboard::general()->items();
    ASSERT_EQ(items.size(), 1);
    const PasteboardItem& item = items.constFirst();
    EXPECT_EQ(item.encodedType(), QStringLiteral("image/jpeg"));
    EXPECT_TRUE(item.isEncodedAsUploaded());
    EXPECT_EQ(item.image().size(), QSize(200, 100));

    // Uploaded as they are while the upload sends JPEG; encoded anew when it
    // sends PNG. A capture for the clipboard alone is always encoded anew.
    const auto uploaded = VeskPasteboardController::encodeFirstImage(items);
    // Equal bytes show that the JPEG was passed through; encoding it a second time would lose
    // quality for nothing.
    EXPECT_EQ(uploaded.bytes, item.encodedBytes());
    EXPECT_EQ(uploaded.extension, QStringLiteral("jpg"));
    // The same items are encoded again under the other setting, so the choice is made at encoding
    // time and not at capture time. The setting is put back right after, because the plain capture
    // below expects JPEG again.
    VeskPreferences::setUploadFullResolutionImages(true);
    const auto fullResolution = VeskPasteboardController::encodeFirstImage(items);
    VeskPreferences::setUploadFullResolutionImages(false);
    EXPECT_EQ(fullResolution.extension, QStringLiteral("png"));
    EXPECT_TRUE(fullResolution.bytes.startsWith("\x89PNG"));

    ASSERT_TRUE(start({QStringLiteral("-R100,50,200,100"), QStringLiteral("-x"), QStringLiteral("-c")}));
    // The list still holds the first run's result, so the second completion brings it to 2.
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    const QList<PasteboardItem> plain = Pasteboard::general()->items();
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain.constFirst().encodedType(), QStringLiteral("image/png"));
    EXPECT_FALSE(plain.constFirst().isEncodedAsUploaded());
    const auto encoded = VeskPasteboardController::encodeFirstImage(plain);
    EXPECT_EQ(encoded.extension, QStringLiteral("jpg"));
    // Naming the format makes Qt decode the bytes as JPEG. Bytes of another kind give a null image
    // of size 0 x 0, which fails the comparison.
    EXPECT_EQ(QImage::fromData(encoded.bytes, "JPEG").size(), QSize(200, 100));
}

// However no capture comes for a warm tool, it goes, reports nothing and
// leaves nothing behind; the next run starts a tool of its own.
TEST_F(ScreenshotToolTest, AToolStartedAheadThatNoCaptureCameForLeavesNothingBehind)
{
    struct Case
    {
        const char* name;
        // Empty for the case in which nobody acts and the warm limit alone has to end the tool.
        std::function<void(ScreenshotTool&)> endIt;
        // 60000 keeps the limit from being the cause where endIt does the work; 400 lets it run
        // out during the test.
        int warmLimitMs;
    };
    const QList<Case> cases{
        {"ended by its caller", [](ScreenshotTool& t) { t.endWarm(); }, 60000},
        {"past its limit", [](ScreenshotTool&) {}, 400},
        {"ended before it set up", [](ScreenshotTool& t) { t.endWarm(); }, 60000},
    };
    const ChildProcessRegistry registry(TestEnvironment::root() + QStringLiteral("/children.json"));
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        results.clear();
        // Set before warmUp(), so that the tool about to start is the one that gets this limit.
        tool->setWarmLimitMs(each.warmLimitMs);
        tool->warmUp();
        // Taken from the case's name: only "ended before it set up" contains "before". That case
        // skips the pause below, so the tool is ended as soon as it has a pid. Renaming a case can
        // change how it runs.
        const bool early = QByteArray(each.name).contains("before");
        ASSERT_TRUE(waitUntil([&] { return tool->warmPid() > 0; }));
        const qint64 pid = tool->warmPid();
        if (!early)
            waitUntil([] { return false; }, 300);
        each.endIt(*tool);
        ASSERT_TRUE(waitUntil([&] { return !processExists(pid); }));
        // Waited for separately, since the process can be gone a moment before its exit is handled
        // and its entry removed.
        ASSERT_TRUE(waitUntil([&] { return registry.entries().isEmpty(); }));
        EXPECT_EQ(tool->warmPid(), 0);
        EXPECT_TRUE(results.isEmpty());
    }
    const QString handover = StandardFolders::runtimeDir() + QStringLiteral("/kivra/capture");
    EXPECT_TRUE(QDir(handover).entryList(QDir::Files | QDir::Hidden).isEmpty());

    ASSERT_TRUE(start({QStringLiteral("-R100,50,200,100"), QStringLiteral("-x"), QStringLiteral("-c")}));
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
    EXPECT_TRUE(results[0].captured()) << results[0].errorText.toStdString();
}

TEST_F(ScreenshotToolTest, ACaptureCancelledDuringItsWaitLeavesNoToolBehind)
{
    VeskScreenshotController controller;
    // The controller is tied to the fixture's tool, so warmPid() shows what the controller asked
    // for. Being local to the test, it is destroyed before TearDown resets the tool these hooks
    // use.
    controller.hooks().warmUpTool = [this] { tool->warmUp(); };
    controller.hooks().endWarmTool = [this] { tool->endWarm(); };
    // Stands in for the real capture and answers at once with a default outcome, so the warm tool
    // is the only process that could be left over.
    controller.hooks().performScreenshot = [](unsigned, unsigned, const QStringList&,
                                              VeskScreenshot::Completion completion) {
        if (completion)
            completion(VeskScreenshot::Outcome{});
    };
    controller.hooks().notifyError = [](const QString&, const QString&) {};
    controller.takeScreenshotOnCurrentScreen();
    ASSERT_TRUE(waitUntil([&] { return tool->warmPid() > 0; }));
    const qint64 pid = tool->warmPid();

    // The pid was read beforehand because warmPid() is 0 once the tool has been let go, and the
    // check needs the process itself to be gone.
    controller.cancelScreenshot();
    ASSERT_TRUE(waitUntil([&] { return !processExists(pid); }));
    // The tool's end is noted once its exit is handled, which may come a moment
    // after the process has gone.
    const ChildProcessRegistry registry(TestEnvironment::root() + QStringLiteral("/children.json"));
    EXPECT_TRUE(waitUntil([&] { return registry.entries().isEmpty(); }));
    EXPECT_EQ(tool->warmPid(), 0);
    EXPECT_TRUE(results.isEmpty());
}
