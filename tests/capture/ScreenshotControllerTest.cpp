// The screenshot controller over its selection overlays (offscreen): the
// capture rectangle of drags, clicks and keys, finishing once, the countdown,
// and the captures it refuses with a notice.

#include "capture/VeskScreenshotController.h"

#include "capture/ScreenshotSelectionOption.h"
#include "capture/ScrollCaptureKivraFeature.h"
#include "capture/SegmentControlView.h"
#include "capture/VeskScreenshotSelectionView.h"
#include "capture/VeskScreenshotSelectionWindow.h"
#include "capture/VeskSessionPreferences.h"
#include "foundation/GeometryText.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"

#include "capture/ScreenshotControllerFixture.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Synthetic mouse and key events go to the overlays of a real controller, and a recording hook
// stands where the capture tool would run. SetUp puts in that hook and one for notices; they
// append to lists that the tests read back. A test opens the overlays, acts on view(), then lets
// the event loop run until the list of captures has grown, because the tool is called some time
// after the selection ends. Tests that open overlays again first wait until the earlier ones are
// gone from the controller's list or deleted.
struct Capture
{
    unsigned action;
    unsigned option;
    // The first entry is the capture rectangle as text; a window pick has "-W" as the second.
    QStringList arguments;
    // Time on the fixture's clock when the hook was called, not how long a capture took. Tests
    // subtract their own reading of the same clock.
    qint64 afterMs;
};

// sendEvent delivers in the same call, so the view has handled the event when this returns and no
// timer has run in between. `buttons` is the state after the event, which is why a release passes
// NoButton.
void send(QWidget* view, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// The pointer passes through the midpoint first: from (100, 100) to (400, 300) the moves are (250,
// 200), then (400, 300). The release comes at the point of the last move.
void drag(QWidget* view, const QPointF& from, const QPointF& to)
{
    send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(view, QEvent::MouseMove, to, Qt::LeftButton);
    send(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// There is no move between press and release, so the view has to tell a click from a drag by the
// release alone.
void click(QWidget* view, const QPointF& at)
{
    send(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Sends the press without a release; the overlays act on the press.
void key(QWidget* view, int code)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
}

// The event loop runs between checks, which lets the controller's timers fire. A plain sleep would
// hold back the very capture being waited for. False means the limit passed.
template <typename Predicate> bool waitUntil(Predicate done, int limitMs = 10000)
{
    return QTest::qWaitFor(done, limitMs);
}

class ScreenshotControllerTest : public ScreenshotControllerFixture
{
protected:
    void SetUp() override
    {
        // The base class builds the controller, so it has to run before hooks can be put in.
        ScreenshotControllerFixture::SetUp();
        clock.start();
        // The answer comes inside the call itself: by the time the capture is in the list, the
        // outcome is a matter of the controller's own handling.
        controller->hooks().performScreenshot = [this](unsigned action, unsigned option,
                                                       const QStringList& arguments,
                                                       VeskScreenshot::Completion completion) {
            captures.append({action, option, arguments, clock.elapsed()});
            VeskScreenshot::Outcome outcome;
            // A test makes the tool fail by filling toolError beforehand; empty means the image
            // was taken.
            outcome.captured = toolError.isEmpty();
            outcome.error = toolError;
            if (completion)
                completion(outcome);
        };
        // Title and text are joined as "title: text", so a test can check the title as a prefix.
        controller->hooks().notifyError = [this](const QString& title, const QString& text) {
            notices.append(title + QStringLiteral(": ") + text);
        };
        // The connection has no receiver object and ends with the controller. TearDown destroys
        // that while the fixture and its counter are still alive.
        QObject::connect(controller.get(), &VeskScreenshotController::captureFinished,
                         [this](const VeskScreenshot::Outcome&) { ++finished; });
    }

    // Null when there is no such overlay, as after a close. Showing the overlays again makes new
    // views, so tests call this anew after a mode switch.
    VeskScreenshotSelectionView* view(int index = 0) const
    {
        return controller->selectionViews().value(index);
    }
    // value() at both steps gives a default for a missing capture or argument, so a capture that
    // never came shows as a failed comparison and not as a crash.
    QRectF capturedRect(int index = 0) const
    {
        return GeometryText::rectFromString(captures.value(index).arguments.value(0));
    }
    // `count` is the total in the list, not the number of new ones: after one capture that was not
    // cleared, the next is waited for with 2.
    bool waitForCapture(int count = 1, int limitMs = 10000)
    {
        return waitUntil([&] { return captures.size() >= count; }, limitMs);
    }
    // The rectangle a click is expected to capture, as view() is the overlay at index 0.
    static QRectF screenFrame() { return QRectF(QGuiApplication::primaryScreen()->geometry()); }

    QList<Capture> captures;
    QStringList notices;
    QString toolError;
    // Counts captureFinished over the whole test and is not reset between steps, so a second
    // capture is awaited as 2.
    int finished = 0;
    QElapsedTimer clock;
};

} // namespace

// The rows fix the border between a click and an area. From (100, 100) to (105, 300) the drag is
// 200 high but 5 wide, and the whole screen is taken; at 6 by 6 it is an area. One narrow side is
// therefore enough to make a click. A drag up and left comes out with its top left corner first
// and a positive size.
TEST_F(ScreenshotControllerTest, DragsAndClicksBecomeCaptureRectangles)
{
    const QRectF screen = screenFrame();
    const struct
    {
        const char* what;
        unsigned option;
        // Equal points ask for a click instead of a drag.
        QPointF from, to;
        QRectF rect;
        unsigned toolOption;
    } cases[] = {
        {"a drag",
         ScreenshotSelectionArea,
         {100, 100},
         {400, 300},
         {100, 100, 300, 200},
         VeskScreenshot::NonInteractive},
        {"a drag up and left",
         ScreenshotSelectionArea,
         {400, 300},
         {100.5, 100},
         {100.5, 100, 299.5, 200},
         0},
        {"a drag of 5 points is a click", ScreenshotSelectionArea, {100, 100}, {105, 300}, screen, 2},
        {"a drag of 6 points is an area",
         ScreenshotSelectionArea,
         {100, 100},
         {106, 106},
         {100, 100, 6, 6},
         0},
        {"a click", ScreenshotSelectionArea, {50, 50}, {50, 50}, screen, 2},
        {"a drag on the whole-screen pick",
         ScreenshotSelectionWholeScreen,
         {100, 100},
         {400, 300},
         screen,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        captures.clear();
        controller->showScreenshotSelectionWithOption(c.option, false);
        // One overlay for each screen, also when a single one is acted on.
        ASSERT_EQ(controller->selectionViews().size(), QGuiApplication::screens().size());
        EXPECT_TRUE(controller->isTakingScreenshot());
        if (c.from == c.to)
            click(view(), c.from);
        else
            drag(view(), c.from, c.to);
        ASSERT_TRUE(waitForCapture());
        EXPECT_EQ(capturedRect(), c.rect);
        EXPECT_EQ(captures.at(0).option, c.toolOption);
        EXPECT_EQ(captures.at(0).action, unsigned(VeskScreenshot::Upload));
        // The rectangle alone: a "-W" here would hand the choice to the window pick.
        EXPECT_EQ(captures.at(0).arguments.size(), 1);
        EXPECT_TRUE(controller->selectionViews().isEmpty());
        // A whole-screen click is remembered as the last area too, not just a drawn one.
        EXPECT_EQ(VeskSessionPreferences::sessionPreferences().getLastImageSelectionRect(), c.rect);
        EXPECT_FALSE(controller->isTakingScreenshot());
        // The controller's list is empty before the windows themselves are deleted. Without this
        // wait the next row could open its overlays among the old ones.
        ASSERT_TRUE(waitForClosedOverlaysDeleted());
    }
}

TEST_F(ScreenshotControllerTest, ToolRunsOnlyAfterTheOverlaysHaveGone)
{
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    // The window may be deleted during the wait below; the guarded pointer then turns null instead
    // of dangling.
    QPointer<VeskScreenshotSelectionWindow> window = controller->selectionWindows().value(0);
    const qint64 released = clock.elapsed();
    drag(view(), {10, 10}, {200, 200});
    // No event loop has run since the release, so a capture here would have been made from within
    // the mouse event, with the overlay still on screen.
    EXPECT_TRUE(captures.isEmpty());
    ASSERT_TRUE(waitForCapture());
    // The 10 ms allow for a timer that fires slightly early against this clock.
    EXPECT_GE(captures.at(0).afterMs - released, VeskScreenshotController::OverlayHideDelayMs - 10);
    EXPECT_TRUE(!window || !window->isVisible());
}

TEST_F(ScreenshotControllerTest, KeysReuseTheLastAreaPickAWindowOrCancel)
{
    // Return without a remembered area closes the overlays.
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    // SetUp cleared the session preferences, so there is no area to reuse yet.
    key(view(), Qt::Key_Return);
    EXPECT_FALSE(controller->isTakingScreenshot());
    ASSERT_TRUE(waitUntil([&] { return controller->selectionViews().isEmpty(); }));
    QTest::qWait(VeskScreenshotController::OverlayHideDelayMs + 400); // no capture after the close
    EXPECT_TRUE(captures.isEmpty());

    // Return with one captures exactly that area.
    const QRectF remembered(30.5, 40, 200, 120);
    // The half point in x shows that fractions survive the way through the argument text.
    VeskSessionPreferences::sessionPreferences().setRectForLastImageScreenSelect(remembered);
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    key(view(), Qt::Key_Return);
    ASSERT_TRUE(waitForCapture());
    EXPECT_EQ(capturedRect(), remembered);
    EXPECT_EQ(captures.at(0).option, unsigned(VeskScreenshot::NonInteractive));

    // Space: the tool lets the user pick the window.
    ASSERT_TRUE(waitForClosedOverlaysDeleted());
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    key(view(), Qt::Key_Space);
    // The capture made by Return is still in the list, so the window pick is the second.
    ASSERT_TRUE(waitForCapture(2));
    EXPECT_EQ(captures.at(1).arguments.value(1), QStringLiteral("-W"));
    EXPECT_EQ(captures.at(1).option, unsigned(VeskScreenshot::NonInteractive));

    // Escape: nothing.
    ASSERT_TRUE(waitForClosedOverlaysDeleted());
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    key(view(), Qt::Key_Escape);
    // The state falls within the key press, while the views stay in the list until the delayed
    // close.
    EXPECT_FALSE(controller->isTakingScreenshot());
    EXPECT_FALSE(controller->selectionViews().isEmpty()) << "the overlays stay half a second";
    ASSERT_TRUE(waitUntil([&] { return controller->selectionViews().isEmpty(); }));
    QTest::qWait(VeskScreenshotController::OverlayHideDelayMs + 400); // no capture after the close
    EXPECT_EQ(captures.size(), 2);
}

TEST_F(ScreenshotControllerTest, ASelectionFinishesOnce)
{
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    // Kept in a variable so that the later events reach the overlay that finished, whatever the
    // controller's list holds by then.
    VeskScreenshotSelectionView* overlay = view();
    drag(overlay, {10, 10}, {200, 200});
    // Whatever else arrives before the overlays are gone changes nothing.
    key(overlay, Qt::Key_Return);
    key(overlay, Qt::Key_Space);
    click(overlay, {300, 300});
    // Calls the controller directly, past the view, so the controller itself has to ignore a
    // second end of the selection.
    controller->selectionViewDidEndSelection(overlay, {400, 400});
    key(overlay, Qt::Key_Escape);
    ASSERT_TRUE(waitForCapture());
    // Past the close a Return would have started, and a second capture's delay.
    QTest::qWait(VeskScreenshotController::KeyCloseDelayMs + 500);
    ASSERT_EQ(captures.size(), 1);
    // The rectangle of the first drag, 200 - 10 = 190 on each side; the later click and the end at
    // (400, 400) left no trace.
    EXPECT_EQ(capturedRect(), QRectF(10, 10, 190, 190));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ScreenshotControllerTest, ReleaseAfterWindowModeDoesNothing)
{
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    VeskScreenshotSelectionView* overlay = view();
    send(overlay, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(overlay, QEvent::MouseMove, {100, 100}, Qt::LeftButton);
    // Space comes in the middle of a drag, with the button still down. The release that follows
    // must not turn the half-drawn area into a capture of its own.
    key(overlay, Qt::Key_Space);
    send(overlay, QEvent::MouseButtonRelease, {200, 200}, Qt::NoButton);
    ASSERT_TRUE(waitForCapture());
    QTest::qWait(100); // a second capture would come now
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures.at(0).arguments.value(1), QStringLiteral("-W"));
}

TEST_F(ScreenshotControllerTest, DelayedCaptureCountsDownFromFive)
{
    controller->showScreenshotSelectionForDelayedScreenshot();
    VeskScreenshotSelectionView* overlay = view();
    QList<QString> shown;
    drag(overlay, {100, 100}, {300, 250});
    // Read after the drag has returned, so the time measured starts with the countdown already
    // under way.
    const qint64 released = clock.elapsed();
    ASSERT_TRUE(overlay->countdownLabel());
    QString last;
    // Every text the label shows, in turn, until the capture.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The list is asked first: once the overlay has left it, the pointer may no longer be
            // followed, and the && stops before the label is touched.
            if (controller->selectionViews().contains(overlay) && overlay->countdownLabel()->isVisible() &&
                overlay->countdownLabel()->text() != last) {
                // The condition is checked many times while one number stands, so a text is noted
                // just when it differs from the last.
                last = overlay->countdownLabel()->text();
                shown.append(last);
            }
            return !captures.isEmpty();
        },
        20000));
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(shown, (QList<QString>{"5", "4", "3", "2", "1"}));
    const qint64 after = captures.at(0).afterMs - released;
    // Five numbers at about a second each make 5000 ms; the bounds leave between 300 and 1500 ms
    // for closing the overlays and starting the tool.
    EXPECT_GE(after, 5300);
    EXPECT_LE(after, 6500);
    EXPECT_EQ(capturedRect(), QRectF(100, 100, 200, 150));
}

TEST_F(ScreenshotControllerTest, ScrollingSelectionIsAtLeast150Points)
{
    QRectF engineRect;
    controller->hooks().hasAccessibility = [] { return true; };
    // Takes the place of the scrolling engine. It runs within the release of the drag, so
    // engineRect can be checked straight after without a wait.
    controller->hooks().scrollingCapture = [&](VeskScreenshotSelectionView*, const QRectF& rect,
                                               std::function<void()> hide, auto) {
        engineRect = rect;
        hide();
    };
    ScrollCaptureKivraFeature::shared().setIsNewFeature(false); // no first-use hint
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionScrolling, false);
    VeskScreenshotSelectionView* overlay = view();
    // Return before a selection does nothing in a scrolling overlay.
    key(overlay, Qt::Key_Return);
    // In an area overlay the same key with nothing remembered ends the capture.
    EXPECT_TRUE(controller->isTakingScreenshot());
    drag(overlay, {100, 100}, {200, 500});
    // The drag is 100 wide and 400 high. The width is raised to 150 from the same left edge; the
    // height is above the minimum and stays.
    EXPECT_EQ(engineRect, QRectF(100, 100, 150, 400));
    // A scrolling capture goes to its own hook and not through performScreenshot.
    EXPECT_TRUE(captures.isEmpty());
}

TEST_F(ScreenshotControllerTest, TheModeSwitchShowsTheOverlaysAgain)
{
    controller->showScreenshotSelectionForAnnotate();
    EXPECT_EQ(controller->screenshotAction(), unsigned(VeskScreenshot::Annotate));
    // Belongs to the overlay shown now. After the switch the test goes through view() again, since
    // that overlay is replaced.
    KivraSelectionView* hud = view()->kivraSelectionView();
    ASSERT_TRUE(hud);
    // The switch is pressed once the controller has finished setting up the overlays.
    ASSERT_TRUE(waitUntil([&] { return !controller->isConfInProgress(); }));
    hud->control()->buttons().at(1)->click();
    // The option alone is not enough: there may be no overlay between the old ones and the new, so
    // a view is awaited as well.
    ASSERT_TRUE(waitUntil([&] { return controller->option() == ScreenshotSelectionDelayed && view(); }));
    // The switch also drops the Annotate action the overlays were opened with.
    EXPECT_EQ(controller->screenshotAction(), unsigned(VeskScreenshot::Upload));
    EXPECT_EQ(view()->kivraSelectionView()->control()->selectedIndex(), 1);
    EXPECT_TRUE(view()->dragEnabled());
}

TEST_F(ScreenshotControllerTest, SignOutClosesTheOverlays)
{
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    ASSERT_FALSE(controller->selectionViews().isEmpty());
    NotificationCenter::defaultCenter().post(KivraNotificationNames::AccountDidSignOut);
    // Checked without a wait: sign-out closes the overlays within the post, unlike Escape, which
    // leaves them up for a while.
    EXPECT_TRUE(controller->selectionViews().isEmpty());
    EXPECT_FALSE(controller->isTakingScreenshot());
}

TEST_F(ScreenshotControllerTest, RefusedAndFailedCapturesTellTheUserOnce)
{
    // An area off every screen never reaches the tool.
    controller->takeLastScreenshot(QRectF(50000, 50000, 100, 100));
    QTest::qWait(VeskScreenshotController::OverlayHideDelayMs + 400); // past the close's capture delay
    EXPECT_TRUE(captures.isEmpty());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).startsWith(QStringLiteral("Screenshot failed: ")))
        << notices.at(0).toStdString();
    EXPECT_FALSE(controller->isTakingScreenshot());

    // The tool could not write the image: one notice, nothing captured.
    notices.clear();
    // From here the hook reports a failure with this text. It still records the call, so
    // waitForCapture works for failed captures too.
    toolError = QStringLiteral("the image could not be written: No space left on device");
    controller->takeLastScreenshot(QRectF(0, 0, 100, 100));
    ASSERT_TRUE(waitForCapture());
    EXPECT_EQ(capturedRect(), QRectF(0, 0, 100, 100)) << "the refused area came late to the tool";
    // One finish after two attempts: the refused area did not emit the signal, the failed tool run
    // did.
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).contains(QStringLiteral("No space left on device")));
    EXPECT_EQ(finished, 1);

    // The user's own cancel in the window pick is quiet.
    notices.clear();
    // The outcome is a failure like the one before, and it is this error text that keeps the
    // controller from showing a notice.
    toolError = QStringLiteral("cancelled");
    controller->takeWindowScreenshot();
    ASSERT_TRUE(waitForCapture(2));
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ScreenshotControllerTest, WithoutCompositingTheOverlaysPaintAStillGrabbedBeforeTheyOpen)
{
    LogCapture log;
    // Start of the line logged when the screen is grabbed; counting such lines counts the grabs.
    const QString grabbed = QStringLiteral("[screenshot] no compositing manager");
    controller->hooks().screenIsComposited = [] { return true; };
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    EXPECT_TRUE(view()->backdrop().isNull()) << "a compositing manager shows the screen through";
    key(view(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return controller->selectionViews().isEmpty(); }));
    EXPECT_TRUE(log.startingWith(grabbed).isEmpty());

    controller->hooks().screenIsComposited = [] { return false; };
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    ASSERT_EQ(controller->selectionViews().size(), VeskScreenshotController::capturableScreens().size());
    for (VeskScreenshotSelectionView* each : controller->selectionViews())
        EXPECT_EQ(each->backdrop().size(), each->screenFrame().size());
    // One line for the whole set of overlays, however many screens there are.
    EXPECT_EQ(log.startingWith(grabbed).size(), 1);
    // Shown again for another option: the still of the first overlays, not
    // a grab of them.
    ASSERT_TRUE(waitUntil([&] { return !controller->isConfInProgress(); }));
    controller->didChangeOption(1);
    ASSERT_TRUE(waitUntil([&] { return controller->option() == ScreenshotSelectionDelayed && view(); }));
    EXPECT_FALSE(view()->backdrop().isNull());
    // Still one line, so the new overlays have a backdrop without a second grab.
    EXPECT_EQ(log.startingWith(grabbed).size(), 1);
    key(view(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return controller->selectionViews().isEmpty(); }));

    // The next capture grabs the screen afresh.
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    EXPECT_FALSE(view()->backdrop().isNull());
    EXPECT_EQ(log.startingWith(grabbed).size(), 2);
}

TEST_F(ScreenshotControllerTest, TheWindowActiveBeforeTheOverlaysGetsTheFocusBackOnceTheyClose)
{
    const quint32 editor = 0x4200001;
    quint32 active = editor;
    // Counts how often the controller asks for the active window. It must ask before its own
    // overlays can become the answer.
    int reads = 0;
    QList<quint32> activated;
    controller->hooks().activeWindow = [&] {
        ++reads;
        return active;
    };
    controller->hooks().activateWindow = [&](quint32 window, QString*) {
        activated.append(window);
        return true;
    };
    struct Ending
    {
        const char* name;
        std::function<void()> end;
    };
    // The lambdas call view() when they run, not when the list is built, so they act on the
    // overlays shown after the mode switch.
    const QList<Ending> endings{
        {"Escape", [&] { key(view(), Qt::Key_Escape); }},
        {"a drag captures",
         [&] {
             drag(view(), {10, 10}, {200, 200});
         }},
        {"a click captures the screen",
         [&] {
             click(view(), {300, 300});
         }},
        {"Space, then the tool picks a window", [&] { key(view(), Qt::Key_Space); }},
        {"a recording starts", [&] { controller->cancelScreenshot(); }},
        {"the countdown starts",
         [&] {
             drag(view(), {10, 10}, {200, 200});
         }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        reads = 0;
        activated.clear();
        ASSERT_TRUE(waitForClosedOverlaysDeleted());
        // The name of the row decides the option: "the countdown starts" needs the delayed mode,
        // index 1 in the switch, and the others the area mode, index 0.
        const bool countdown = QByteArray(ending.name).contains("countdown");
        controller->showScreenshotSelectionWithOption(
            countdown ? ScreenshotSelectionDelayed : ScreenshotSelectionArea, false);
        ASSERT_FALSE(controller->selectionViews().isEmpty());
        // The mode switch shows the overlays again: the window before the first ones.
        active = 0;
        ASSERT_TRUE(waitUntil([&] { return !controller->isConfInProgress(); }));
        controller->didChangeOption(countdown ? 1 : 0);
        ASSERT_TRUE(waitUntil([&] { return view() != nullptr; }));
        // One read for both showings, made before the first.
        EXPECT_EQ(reads, 1);
        EXPECT_TRUE(activated.isEmpty()) << "not while the overlays are up";
        ending.end();
        EXPECT_TRUE(waitUntil([&] { return !activated.isEmpty(); }));
        // Past the close of the overlays, which would ask a second time.
        QTest::qWait(VeskScreenshotController::KeyCloseDelayMs + 400);
        EXPECT_EQ(activated, QList<quint32>{editor}) << "once";
        // The countdown of the last row is still running at this point and has to be stopped; its
        // capture would otherwise come later.
        controller->cancelScreenshot();
        // The next row has to start with the editor active again.
        active = editor;
    }
    EXPECT_EQ(activated, QList<quint32>{editor}) << "nothing more when the countdown's capture ends";

    // No window manager names an active window: nothing is asked, one line says so.
    LogCapture log;
    // 0 means that no active window is known, so there is nothing to give the focus back to.
    active = 0;
    activated.clear();
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
    key(view(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return controller->selectionViews().isEmpty(); }));
    EXPECT_TRUE(activated.isEmpty());
    EXPECT_EQ(
        log.startingWith(QStringLiteral("[screenshot] no window manager names the active window")).size(), 1);
}

// The overlays take the screen: the Settings window closes while the overlay
// setting is on, and the main window's recording view goes unless a
// recording runs.
TEST_F(ScreenshotControllerTest, TheOverlaysCloseTheSettingsAndTheRecordingView)
{
    // The two effects are independent. With the overlay setting off, the Settings window stays but
    // the recording view still goes; with a recording running, the Settings window closes but the
    // recording view stays.
    const struct
    {
        bool overlaySetting;
        bool recording;
        int settingsClosed;
        int recordingViewsHidden;
    } cases[] = {{true, false, 1, 1}, {true, true, 1, 0}, {false, false, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "overlay " << c.overlaySetting << ", recording " << c.recording);
        // Set before the overlays open, since the controller acts on it while showing them.
        VeskPreferences::setShowScreenshotOverlay(c.overlaySetting);
        int settingsClosed = 0;
        int recordingViewsHidden = 0;
        controller->hooks().closePreferences = [&] { ++settingsClosed; };
        controller->hooks().hideRecordingView = [&] { ++recordingViewsHidden; };
        controller->hooks().isRecording = [&] { return c.recording; };
        controller->showScreenshotSelectionWithOption(ScreenshotSelectionArea, false);
        // The overlays open in the row with the setting off as well; there the setting decides
        // about the Settings window alone.
        ASSERT_FALSE(controller->selectionViews().isEmpty());
        EXPECT_EQ(settingsClosed, c.settingsClosed);
        EXPECT_EQ(recordingViewsHidden, c.recordingViewsHidden);
        controller->cancelScreenshot();
        ASSERT_TRUE(waitUntil([&] { return controller->selectionViews().isEmpty(); }));
        // Both lambdas refer to counters that end with this pass of the loop, so they are taken
        // out before it does. The isRecording hook refers to a row of the table, which lasts for
        // the whole loop.
        controller->hooks().closePreferences = nullptr;
        controller->hooks().hideRecordingView = nullptr;
    }
}
