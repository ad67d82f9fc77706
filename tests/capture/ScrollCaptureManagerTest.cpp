// The scrolling capture from start to result, over a test window whose
// picture moves by wheel notches: the real job queue, frame jobs, similarity
// and ffmpeg; only the screen is stood in for (see ScrollCaptureTestWindow).

#include "capture/ScrollCaptureManager.h"
#include "capture/ImageCaptureJob.h"
#include "capture/ScrollCaptureTestWindow.h"
#include "foundation/VeskPreferences.h"
#include "platform/JobManager.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Ending
{
    bool ended = false;
    int calls = 0;
    std::optional<QString> name;
    std::optional<QUrl> file;
    std::optional<ScrollingCaptureError> error;
};

class ScrollCaptureManagerTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsReporter::install(analytics);
        VeskPreferences::setUploadFullResolutionImages(true);
        manager.hooks().resolveWindow = [this](const QRectF&) { return windowInfo; };
        manager.hooks().postNotches = [this](int n) { return window && window->notch(n); };
        manager.hooks().warpPointer = [this](const QPoint& p) { pointer = p; };
        manager.hooks().pointerPosition = [this] { return pointer; };
        ImageCaptureJob::setGrabber([this](const QRect& rect, const QString& path, QString* why) {
            if (failGrabFrom >= 0 && ++grabs > failGrabFrom) {
                *why = "the window is gone";
                return false;
            }
            const bool grabbed = window->grab(rect, path, why);
            if (++grabsMade == holdGrab) {
                // Grabbed, and slow to end: the test acts meanwhile.
                holding = true;
                held.tryAcquire(1, 30000);
            }
            return grabbed;
        });
    }

    void TearDown() override
    {
        held.release(); // a held grab of a test that failed early
        if (manager.status() != ScrollingScreenshotStatus::idle) {
            manager.cancelCapture(0);
            waitUntil([&] { return manager.status() == ScrollingScreenshotStatus::idle; });
        }
        manager.jobManager().waitForAll(std::chrono::seconds(10));
        QTest::qWait(150); // delayed work of the ended capture
        manager.hooks() = {};
        ImageCaptureJob::setGrabber(nullptr);
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }

    static bool waitUntil(const std::function<bool()>& condition, int ms = 20000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    void start(const QRect& viewport, int pageHeight, int perNotch, QRectF selection = {})
    {
        window = std::make_unique<ScrollCaptureTestWindow>(viewport, pageHeight, perNotch);
        pointer = viewport.center();
        manager.captureWithSelectionView(
            nullptr, selection.isEmpty() ? QRectF(viewport) : selection, [this] { ++overlayHidden; },
            [this](const std::optional<QString>& name, const std::optional<QUrl>& file,
                   const std::optional<ScrollingCaptureError>& error) {
                ending.ended = true;
                ++ending.calls;
                ending.name = name;
                ending.file = file;
                ending.error = error;
            });
    }

    // The frame jobs under way have run (a frame in flight has arrived).
    bool waitForFrameJobs()
    {
        return waitUntil([&] { return manager.jobManager().jobCount() == 0; });
    }

    bool waitEnded()
    {
        return waitUntil([&] { return ending.ended && manager.status() == ScrollingScreenshotStatus::idle; });
    }

    // The page from its top to the viewport's bottom as the window stands.
    QImage expectedPicture() const
    {
        return window->page().copy(0, 0, window->page().width(), window->offset() + 300);
    }

    QVariantMap lastEvent() const
    {
        const auto events = analytics->events();
        return events.isEmpty() ? QVariantMap() : events.constLast().properties;
    }

    ScrollCaptureManager& manager = ScrollCaptureManager::shared();
    std::shared_ptr<RecordingAnalytics> analytics;
    std::unique_ptr<ScrollCaptureTestWindow> window;
    QStringList windowInfo = {"Long Page", "4242", "Viewer"};
    QPoint pointer;
    std::atomic_int failGrabFrom{-1};
    std::atomic_int grabs{0};
    // The grab with this number (from 1) holds its job until `held` is released.
    std::atomic_int holdGrab{-1};
    std::atomic_int grabsMade{0};
    std::atomic_bool holding{false};
    QSemaphore held;
    int overlayHidden = 0;
    Ending ending;
};

} // namespace

TEST_F(ScrollCaptureManagerTest, LeftToRunItStopsAtTheBottomWithTheWholePicture)
{
    start({100, 100, 300, 300}, 1000, 37);
    ASSERT_TRUE(waitEnded());
    ASSERT_FALSE(ending.error) << ending.error->description.toStdString();
    ASSERT_TRUE(ending.file);
    EXPECT_TRUE(ending.file->toLocalFile().endsWith("/stitched.png"));
    const QImage result(ending.file->toLocalFile());
    EXPECT_EQ(window->offset(), 700);
    ASSERT_EQ(result.size(), QSize(300, 1000));
    EXPECT_EQ(result.convertToFormat(QImage::Format_RGB32), window->page()) << "rows repeated or missing";
    EXPECT_EQ(ending.calls, 1);
    EXPECT_GE(overlayHidden, 1);

    // One event, "automatically", with the real height.
    ASSERT_EQ(analytics->events().size(), 1);
    const QVariantMap event = lastEvent();
    EXPECT_EQ(analytics->events().at(0).name, "take_scrolling_screenshot");
    EXPECT_EQ(event.value("result"), "success");
    EXPECT_EQ(event.value("window_name"), "Viewer");
    EXPECT_EQ(event.value("image_size"), "1000");
    EXPECT_EQ(event.value("stopped"), "automatically");
    EXPECT_EQ(event.value("should_stitch_bottom_image"), "false");
    EXPECT_EQ(event.value("bottom_image_stitched"), "true");
    EXPECT_EQ(event.value("finalIndex"), QString::number(manager.finalIndex()));
    // The repeated strip is set aside, not stitched.
    const QStringList aside = QDir(manager.tempPath().toLocalFile()).entryList({"repeated-*.png"});
    EXPECT_EQ(aside.size(), 1);
}

TEST_F(ScrollCaptureManagerTest, DoneMidPageGivesThePictureDownToTheSelectionsBottom)
{
    start({100, 100, 300, 300}, 4000, 37);
    ASSERT_TRUE(waitUntil([&] { return manager.currentIndex() >= 4; }));
    manager.actionPanel()->doneClicked();
    manager.actionPanel()->doneClicked(); // a second press is silent
    ASSERT_TRUE(waitEnded());
    ASSERT_FALSE(ending.error) << ending.error->description.toStdString();
    const QImage result(ending.file->toLocalFile());
    EXPECT_GT(window->offset(), 100);
    EXPECT_EQ(result.convertToFormat(QImage::Format_RGB32), expectedPicture());
    EXPECT_EQ(ending.calls, 1);
    EXPECT_EQ(manager.finalIndex(), manager.currentIndex() + 1);
    EXPECT_EQ(lastEvent().value("image_size"), QString::number(window->offset() + 300));
}

// A notch moves 37 rows and a step keeps an even count of the rows it took,
// carrying the odd one over to the next frame. Done pressed while such a
// step's grab is still ending: the bottom strip goes on from its carried row.
TEST_F(ScrollCaptureManagerTest, DoneWhileAStepIsEndingLosesAndRepeatsNoRow)
{
    holdGrab = 2; // the first step: one notch, 36 rows kept and one carried
    start({100, 100, 300, 300}, 4000, 37);
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    manager.actionPanel()->doneClicked();
    ASSERT_TRUE(waitUntil([&] { return manager.status() == ScrollingScreenshotStatus::stopping; }));
    held.release();
    ASSERT_TRUE(waitEnded());
    ASSERT_FALSE(ending.error) << ending.error->description.toStdString();
    EXPECT_EQ(window->offset(), 37);
    const QImage result = QImage(ending.file->toLocalFile()).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(result.height(), window->offset() + 300);
    EXPECT_EQ(result, expectedPicture()) << "rows repeated or missing";
}

TEST_F(ScrollCaptureManagerTest, ReturnRightAfterTheStartStitchesTheSelection)
{
    start({100, 100, 300, 300}, 4000, 37);
    manager.stopCapture(int(ScrollingScreenshotStopCode::enterKey));
    ASSERT_TRUE(waitEnded());
    ASSERT_FALSE(ending.error);
    EXPECT_EQ(manager.finalIndex(), 1);
    EXPECT_EQ(window->notches(), 0);
    EXPECT_EQ(QImage(ending.file->toLocalFile()).convertToFormat(QImage::Format_RGB32),
              window->page().copy(0, 0, 300, 300));
    EXPECT_EQ(lastEvent().value("finalIndex"), "1");
    EXPECT_EQ(lastEvent().value("stopped"), "manual");
    EXPECT_EQ(lastEvent().value("bottom_image_stitched"), "true");
}

TEST_F(ScrollCaptureManagerTest, CancelsEndWithTheirCodeAndNoResult)
{
    for (const int code :
         {int(ScrollingScreenshotErrorCode::escapeKey), int(ScrollingScreenshotErrorCode::cancelButton)}) {
        ending = {};
        start({100, 100, 300, 300}, 4000, 37);
        ASSERT_TRUE(waitUntil([&] { return manager.currentIndex() >= 2; }));
        if (code == 0)
            manager.actionPanel()->cancelClicked();
        else
            manager.cancelCapture(code);
        ASSERT_TRUE(waitEnded());
        ASSERT_TRUE(ending.error);
        EXPECT_EQ(ending.error->domain, "Kivra.ScrollingCapture");
        EXPECT_EQ(ending.error->code, code);
        EXPECT_FALSE(ending.file);
        EXPECT_EQ(lastEvent().value("result"), "failure");
        // A later stop is dropped: no second ending, no second event.
        const auto events = analytics->events().size();
        manager.stopCapture(3);
        QTest::qWait(300); // a second ending would come within this
        EXPECT_EQ(ending.calls, 1);
        EXPECT_EQ(analytics->events().size(), events);
        EXPECT_FALSE(QFile::exists(manager.outputURL()->toLocalFile()));
    }
}

TEST_F(ScrollCaptureManagerTest, StartChecksAndTheirCodes)
{
    EXPECT_EQ(ScrollCaptureManager::wholeRect({10.5, 20.4, 300.5, 301}), QRectF(11, 20, 301, 302));
    EXPECT_EQ(ScrollCaptureManager::computeScrollDelta(302), 60);
    EXPECT_EQ(ScrollCaptureManager::computeScrollDelta(316), 64);
    EXPECT_EQ(ScrollCaptureManager::computeScrollDelta(300), 60);

    struct Case
    {
        const char* what;
        QStringList info;
        QRectF selection;
        int code;
        int delta;
    };
    const QList<Case> cases = {
        {"no window", {}, {100, 100, 300, 301}, 2, 60},
        {"a window without a name", {"", "42", "Viewer"}, {100, 100, 300, 315}, 2, 64},
        {"a process id that is no number", {"Page", "4x", "Viewer"}, {100, 100, 300, 300}, 2, 60},
        {"too narrow", {"Page", "42", "Viewer"}, {100, 100, 149, 400}, 3, 80},
        {"too narrow and no window", {}, {100, 100, 149, 400}, 2, 80},
    };
    for (const Case& c : cases) {
        ending = {};
        windowInfo = c.info;
        start({100, 100, 300, 300}, 1000, 37, c.selection);
        ASSERT_TRUE(waitEnded()) << c.what;
        ASSERT_TRUE(ending.error) << c.what;
        EXPECT_EQ(ending.error->code, c.code) << c.what;
        EXPECT_EQ(manager.scrollDelta(), c.delta) << c.what;
    }

    // The capture folder cannot be made: code 4.
    ending = {};
    windowInfo = {"Page", "42", "Viewer"};
    const QString storage = ScrollCaptureKivraFeature::storageFolder().toLocalFile();
    QDir(storage).removeRecursively();
    TestFiles::write(storage, "a file where the folder goes");
    start({100, 100, 300, 300}, 1000, 37);
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(ending.error->code, 4);
    QFile::remove(storage);

    // A second start ends the running capture with code 9 and starts nothing.
    ending = {};
    start({100, 100, 300, 300}, 4000, 37);
    bool secondCalled = false;
    manager.captureWithSelectionView(
        nullptr, QRectF(100, 100, 300, 300), [] {}, [&](auto, auto, auto) { secondCalled = true; });
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(ending.error->code, 9);
    QTest::qWait(200); // the second start's completion would come now
    EXPECT_FALSE(secondCalled);
    EXPECT_EQ(manager.status(), ScrollingScreenshotStatus::idle);
}

TEST_F(ScrollCaptureManagerTest, LeavingPausesWithAHintAndComingBackResumes)
{
    start({100, 100, 300, 300}, 20000, 10);
    ASSERT_TRUE(waitUntil([&] { return manager.currentIndex() >= 2; }));
    pointer = {50, 50};
    QElapsedTimer left;
    left.start();
    ASSERT_TRUE(waitUntil([&] { return manager.status() == ScrollingScreenshotStatus::paused; }));
    EXPECT_FALSE(manager.helpPanel()->isHintShown());
    ASSERT_TRUE(waitUntil([&] { return manager.helpPanel()->isHintShown(); }));
    EXPECT_GE(left.elapsed(), 200) << "the hint comes 0.2 s after the pointer left";
    ASSERT_TRUE(waitForFrameJobs());
    const qint64 paused = manager.currentIndex();
    QTest::qWait(700); // several capture intervals
    EXPECT_EQ(manager.currentIndex(), paused);

    // Back in and out again within 0.3 s: still paused.
    pointer = {250, 250};
    ASSERT_TRUE(waitUntil([&] { return !manager.helpPanel()->isHintShown(); })) << "the pointer came back";
    pointer = {50, 50};
    ASSERT_TRUE(waitUntil([&] { return manager.helpPanel()->isHintShown(); })) << "the pointer left again";
    QTest::qWait(450); // past the resume the coming back asked for
    EXPECT_EQ(manager.status(), ScrollingScreenshotStatus::paused);

    // Back for good: capturing 0.3 s later, and the loop moves on.
    pointer = {250, 250};
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(waitUntil([&] { return manager.status() == ScrollingScreenshotStatus::capturing; }));
    EXPECT_GE(back.elapsed(), 250) << "capturing 0.3 s after the pointer came back";
    ASSERT_TRUE(waitUntil([&] { return manager.currentIndex() > paused + 1; }));
}

TEST_F(ScrollCaptureManagerTest, HelpFreezesTheLoopUntilItCloses)
{
    start({100, 100, 300, 300}, 20000, 10);
    ASSERT_TRUE(waitUntil([&] { return manager.currentIndex() >= 2; }));
    manager.actionPanel()->helpClicked();
    EXPECT_EQ(manager.status(), ScrollingScreenshotStatus::helpPresented);
    ASSERT_TRUE(waitForFrameJobs());
    const qint64 frozen = manager.currentIndex();
    pointer = {50, 50};
    QTest::qWait(300); // out past the 0.2 s before the hint
    pointer = {250, 250};
    QTest::qWait(600); // several capture intervals
    EXPECT_EQ(manager.status(), ScrollingScreenshotStatus::helpPresented);
    EXPECT_EQ(manager.currentIndex(), frozen);

    pointer = {50, 50};
    manager.wizardShouldClose();
    EXPECT_EQ(pointer, QPoint(249, 249)); // the selection's centre
    EXPECT_TRUE(manager.mouseInRect());
    EXPECT_EQ(manager.status(), ScrollingScreenshotStatus::paused);
    ASSERT_TRUE(waitUntil([&] { return manager.status() == ScrollingScreenshotStatus::capturing; }));
    ASSERT_TRUE(waitUntil([&] { return manager.currentIndex() > frozen; }));
}

TEST_F(ScrollCaptureManagerTest, BadInputEndsWithTheCodeAndNothingToUpload)
{
    // The server refuses a notch: code 7.
    start({100, 100, 300, 300}, 4000, 37);
    manager.hooks().postNotches = [](int) { return false; };
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(ending.error->code, 7);
    EXPECT_FALSE(ending.file);

    // A frame job that fails: the loop waits for the user.
    ending = {};
    manager.hooks().postNotches = [this](int n) { return window->notch(n); };
    grabs = 0;
    failGrabFrom = 3;
    start({100, 100, 300, 300}, 4000, 37);
    ASSERT_TRUE(waitUntil([&] { return grabs > 3; }));
    ASSERT_TRUE(waitForFrameJobs());
    const qint64 waiting = manager.currentIndex();
    EXPECT_EQ(manager.status(), ScrollingScreenshotStatus::capturing);
    QTest::qWait(600); // several capture intervals
    EXPECT_EQ(manager.currentIndex(), waiting);
    manager.actionPanel()->cancelClicked();
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(ending.error->code, 0);
    // Frames stay for the purge.
    EXPECT_FALSE(QDir(manager.tempPath().toLocalFile()).entryList({"*.png"}).isEmpty());

    // A plain file where the capture folder goes: nothing can be written; Done gives code 8.
    ending = {};
    failGrabFrom = -1;
    const QString storage = ScrollCaptureKivraFeature::storageFolder().toLocalFile();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (qint64 s = now; s < now + 4; ++s)
        TestFiles::write(storage + "/" + QString::number(s), "in the way");
    start({100, 100, 300, 300}, 4000, 37);
    ASSERT_TRUE(waitForFrameJobs()) << "the first frame";
    manager.stopCapture(int(ScrollingScreenshotStopCode::stopButton));
    ASSERT_TRUE(waitEnded());
    ASSERT_TRUE(ending.error);
    EXPECT_EQ(ending.error->code, 8);
    EXPECT_EQ(ending.calls, 1);
}

TEST_F(ScrollCaptureManagerTest, TheSizeCapStopsWithWhatWasTaken)
{
    EXPECT_EQ(manager.hooks().maximumHeight, 65000);
    manager.hooks().maximumHeight = 2000; // the cap's rule, at a height a test reaches quickly
    start({100, 100, 300, 300}, 20000, 120);
    ASSERT_TRUE(waitEnded());
    ASSERT_FALSE(ending.error);
    const QImage result = QImage(ending.file->toLocalFile()).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(result, expectedPicture());
    EXPECT_GT(result.height(), 2000);
    EXPECT_LE(result.height(), 2000 + 120);
    EXPECT_EQ(lastEvent().value("image_size"), QString::number(result.height()));
    EXPECT_EQ(lastEvent().value("stopped"), "manual");
}
