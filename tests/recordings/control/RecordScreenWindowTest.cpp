// The area window of a screen recording and the file recorder's area.
#include "capture/KivraSelectionView.h"
#include "capture/KivraSelectionViewController.h"
#include "capture/SegmentControlView.h"
#include "capture/VeskScreenshotSelectionView.h"
#include "capture/VeskSessionPreferences.h"
#include "foundation/VeskPreferences.h"
#include "recordings/control/NonHLSManager.h"
#include "recordings/control/VeskRecordScreenWindow.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {
// Checks the overlay window in which the user picks the area of a screen recording, and the
// conversion of that area for the file recorder. The tests set an area with setSelectionRect or by
// sending mouse and key events to the selection view, then read the result from selectionRect, the
// window's mask and the signals selectionChosen and selectionCancelled. Areas go in and come out
// in global desktop coordinates, while events on the view and the mask use window coordinates, so
// several checks add or subtract the window's top left. setRecordingMode switches between choosing
// an area and framing one that is being recorded.
class RecordScreenWindowTest : public KivraTest
{
};

TEST_F(RecordScreenWindowTest, EngineAreaIsBottomLeftInTheDisplay)
{
    const QRect display(0, 0, 640, 480);
    const QRect second(640, 0, 800, 600);
    // The expected y is measured from the display's bottom edge up to the area's bottom edge. For
    // the first case that is 480 - 40 - 150 = 290.
    const struct
    {
        QRect area;
        QRect display;
        QRectF expected;
    } cases[] = {
        {QRect(40, 40, 200, 150), display, QRectF(40, 290, 200, 150)},
        {QRect(0, 0, 640, 480), display, QRectF(0, 0, 640, 480)},
        {QRect(600, 400, 100, 100), display, QRectF(600, 0, 40, 80)},   // clipped to the display
        {QRect(700, 100, 300, 200), second, QRectF(60, 300, 300, 200)}, // a display to the right
        {QRect(), display, QRectF()},
    };
    // In the third case clipping comes before the flip: 100x100 at (600, 400) is cut to 40x80, and
    // 480 - 400 - 80 gives y = 0. In the fourth, the display's own origin is taken off first, so x
    // = 700 - 640 = 60 and y = 600 - 100 - 200 = 300. An empty area stays empty instead of
    // becoming a zero-sized point at some offset.
    for (const auto& c : cases)
        EXPECT_EQ(NonHLSManager::engineArea(c.area, c.display), c.expected)
            << c.area.x() << "," << c.area.y();
}

TEST_F(RecordScreenWindowTest, SelectionIsClampedAndRecordingLeavesOnlyAShapedFrame)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect frame = screen->geometry();
    VeskRecordScreenWindow window(screen);
    EXPECT_GE(window.minimumWidth(), 300);
    EXPECT_GE(window.minimumHeight(), 300);
    EXPECT_EQ(window.geometry(), frame);
    // The HUD's controller may be null, so its kind is checked just when there is one.
    if (KivraSelectionViewController* hud = window.selectionView()->selectionViewController()) {
        EXPECT_FALSE(hud->isScreenshot()) << "the HUD is a recording selection";
    }
    window.show();

    // The spy is attached after the window is shown, so its count covers the one setSelectionRect
    // call below.
    QSignalSpy confinement(&window, &VeskRecordScreenWindow::confinementChanged);
    // QRect::right() is the last column inside the rectangle, so an area starting 100 before it
    // has 101 columns left on the screen. The requested width of 400 is cut to 101 and the left
    // edge stays where it was.
    window.setSelectionRect(QRect(frame.right() - 100, 50, 400, 300));
    EXPECT_EQ(window.selectionRect(), QRect(frame.right() - 100, 50, 101, 300)) << "kept on its screen";
    EXPECT_EQ(confinement.count(), 1);

    const QRect area(frame.x() + 100, frame.y() + 80, 320, 300);
    window.setSelectionRect(area);
    EXPECT_FALSE(window.isFullScreenSelection());
    window.setRecordingMode(true);
    EXPECT_FALSE(window.selectionView()->isVisible());
    const QRegion mask = window.mask();
    // The mask is in window coordinates and the window covers the screen, so taking off the
    // screen's origin turns the global area into (100, 80) in the mask. Adding (160, 150) lands in
    // the middle of the 320x300 area, and subtracting (1, 1) lands just outside its corner, on the
    // frame.
    const QPoint local = area.topLeft() - frame.topLeft();
    EXPECT_FALSE(mask.contains(local + QPoint(160, 150)))
        << "the recorded area shows the screen and takes no clicks";
    EXPECT_TRUE(mask.contains(local - QPoint(1, 1))) << "the frame around it is ours";
    EXPECT_FALSE(mask.contains(QPoint(5, 5))) << "the rest of the screen shows through";

    // A whole-screen recording needs no frame at all.
    window.setRecordingMode(false);
    // Recording mode is left before the selection changes, then entered again, so the second
    // switch is made with the whole screen selected and hides the entire window instead of masking
    // it.
    window.selectWholeScreen();
    EXPECT_TRUE(window.isFullScreenSelection());
    window.setRecordingMode(true);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(RecordScreenWindowTest, ReturnStartsTheChosenAreaAndEscapeCancels)
{
    VeskRecordScreenWindow window(QGuiApplication::primaryScreen());
    window.show();
    QSignalSpy chosen(&window, &VeskRecordScreenWindow::selectionChosen);
    QSignalSpy cancelled(&window, &VeskRecordScreenWindow::selectionCancelled);
    const QRect area(window.geometry().topLeft() + QPoint(20, 20), QSize(320, 320));
    window.setSelectionRect(area);
    // Keys go to the selection view but the signals come from the window, so this also covers the
    // way from one to the other. Return leaves the window in choosing mode, which is why the
    // Escape after it still cancels.
    QTest::keyClick(window.selectionView(), Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toRect(), area);
    QTest::keyClick(window.selectionView(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    // Once recording, Escape belongs to the panel, not to the frame.
    window.setRecordingMode(true);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The event goes straight to the window because the selection view is hidden while recording.
    // The count stays at 1, from the Escape pressed while choosing.
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_EQ(cancelled.count(), 1);
}

// While choosing, the area has a visible Record button under it (inside its
// bottom edge when the screen ends there) that starts it, and no screenshot
// mode switch; once recording the button is gone.
TEST_F(RecordScreenWindowTest, TheRecordButtonStartsTheAreaAndTheScreenshotBarIsGone)
{
    VeskRecordScreenWindow window(QGuiApplication::primaryScreen());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy chosen(&window, &VeskRecordScreenWindow::selectionChosen);
    const QRect screen = window.geometry();
    // The second area is 331 high and starts 330 above the last row, so its bottom row is the
    // screen's bottom row and no room is left under it for the button.
    const struct
    {
        const char* where;
        QRect area;
        bool below;
    } cases[] = {
        {"in the middle", QRect(screen.topLeft() + QPoint(40, 40), QSize(320, 320)), true},
        {"down to the bottom", QRect(screen.left() + 40, screen.bottom() - 330, 320, 331), false},
    };
    for (const auto& c : cases) {
        window.setSelectionRect(c.area);
        QPushButton* record = window.recordButton();
        ASSERT_TRUE(record->isVisible()) << c.where;
        EXPECT_EQ(record->text(), QStringLiteral("Record"));
        // The button's position is mapped to global coordinates to be comparable with the area and
        // the screen.
        const QRect button(record->mapToGlobal(QPoint(0, 0)), record->size());
        EXPECT_TRUE(screen.contains(button)) << c.where;
        EXPECT_EQ(button.top() > c.area.bottom(), c.below) << c.where;
        // Both centres are rounded to whole pixels, hence the small tolerance.
        EXPECT_NEAR(button.center().x(), c.area.center().x(), 2) << c.where;
        QTest::mouseClick(record, Qt::LeftButton);
        ASSERT_EQ(chosen.count(), 1) << c.where;
        // takeFirst also empties the spy, so the next pass can expect a count of 1 again.
        EXPECT_EQ(chosen.takeFirst().first().toRect(), c.area.intersected(screen));
    }
    KivraSelectionViewController* hud = window.selectionView()->selectionViewController();
    // isViewLoaded is asked before view() is used, so the check runs on a HUD that already has its
    // view.
    if (hud && hud->isViewLoaded()) {
        EXPECT_FALSE(hud->isScreenshot());
        EXPECT_FALSE(hud->view()->control()->isVisible()) << "no screenshot mode switch";
    }
    window.setRecordingMode(true);
    EXPECT_FALSE(window.recordButton()->isVisible());
}

// The HUD of a recording's area: its hints say what the keys do here, the
// previous-area button takes the last recorded area (and is hidden without
// one), cancel cancels, the window button (or Space) starts the window mode,
// and a drag shows its size beside the pointer, not where it began.
TEST_F(RecordScreenWindowTest, TheHudsButtonsChooseTheAreaAndTheDragShowsItsSize)
{
    VeskPreferences::setShowScreenshotOverlay(true);
    // The session preferences are one shared object. They are cleared here and at the end so that
    // areas stored by one test don't show up in another.
    VeskSessionPreferences& session = VeskSessionPreferences::sessionPreferences();
    session.clear();
    // The lambda uses EXPECT_TRUE because the ASSERT macros return without a value, which doesn't
    // compile in a function that returns a window.
    const auto makeWindow = [] {
        auto window = std::make_unique<VeskRecordScreenWindow>(QGuiApplication::primaryScreen());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    };
    {
        // This window lives in its own block, so it is gone before a recorded area is stored and
        // the second window is made.
        const auto window = makeWindow();
        KivraSelectionView* hud = window->selectionView()->kivraSelectionView();
        ASSERT_TRUE(hud);
        EXPECT_TRUE(hud->isVisible());
        EXPECT_FALSE(hud->lastSelectionButton->isVisible()) << "no recorded area yet";
        EXPECT_TRUE(hud->windowSelectionButton->isVisible());
        EXPECT_TRUE(hud->cancelButton->isVisible());
        EXPECT_FALSE(hud->settingsButton->isVisible());
        EXPECT_FALSE(hud->control()->isVisible());
        EXPECT_TRUE(hud->defaultKeyboardShortcuts->isVisible());
        const QLabel* keys = hud->defaultKeyboardShortcuts->findChild<QLabel*>();
        ASSERT_TRUE(keys);
        EXPECT_TRUE(keys->text().startsWith(QStringLiteral("Return: record"))) << keys->text().toStdString();

        // A drag from (200, 130) to (620, 450): the label reads the size.
        VeskScreenshotSelectionView* view = window->selectionView();
        const QPoint from(200, 130);
        const QPoint to(620, 450);
        QTest::mouseMove(view, from);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step) {
            // A move has no button that caused it, but the left one is passed as held, which is
            // what makes it a drag. The four steps add (105, 80) each, so the first is at (305,
            // 210) and the last reaches (620, 450).
            QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * step / 4),
                             view->mapToGlobal(QPointF(from + (to - from) * step / 4)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &move);
        }
        ASSERT_TRUE(view->coordinates());
        // The label holds the distance from the press, 620 - 200 and 450 - 130, and not the
        // pointer's position.
        EXPECT_EQ(view->coordinates()->text(), QStringLiteral("420, 320"));
        EXPECT_FALSE(hud->isVisible()) << "out of the way while dragging";
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_TRUE(hud->isVisible());
        // The drag was in view coordinates, so the window's origin is added. The size is the plain
        // difference of the points: 420 wide, not the 421 of a rectangle that includes both end
        // pixels.
        EXPECT_EQ(window->selectionRect(), QRect(window->geometry().topLeft() + from, QSize(420, 320)));

        // Window mode, by the button and by Space; nothing under the pointer
        // but our own windows keeps the mode, Escape still cancels.
        QSignalSpy cancelled(window.get(), &VeskRecordScreenWindow::selectionCancelled);
        QTest::mouseClick(hud->windowSelectionButton, Qt::LeftButton);
        EXPECT_TRUE(window->isPickingWindow());
        EXPECT_FALSE(hud->isVisible());
        EXPECT_FALSE(window->recordButton()->isVisible());
        window->pickWindowAt(window->geometry().center());
        EXPECT_TRUE(window->isPickingWindow()) << "its own overlay is no window to record";
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_EQ(cancelled.count(), 1);

        QTest::mouseClick(hud->cancelButton, Qt::LeftButton);
        // One spy covers both ways to cancel, Escape in window mode and then the button, so the
        // count goes from 1 to 2.
        EXPECT_EQ(cancelled.count(), 2);
    }
    // A recorded area comes back with the previous-area button.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect recorded(screen.topLeft() + QPoint(60, 50), QSize(400, 320));
    session.setRectForLastVideoScreenSelect(recorded);
    // A different screenshot area is stored as well, so a button that read the wrong one would
    // select 10x10 instead of 400x320.
    session.setRectForLastImageScreenSelect(QRect(screen.topLeft(), QSize(10, 10)));
    const auto window = makeWindow();
    KivraSelectionView* hud = window->selectionView()->kivraSelectionView();
    ASSERT_TRUE(hud);
    ASSERT_TRUE(hud->lastSelectionButton->isVisible());
    // The selection is first moved elsewhere. Otherwise it could already equal the recorded area
    // and the click would prove nothing.
    window->setSelectionRect(QRect(screen.topLeft() + QPoint(300, 300), QSize(320, 320)));
    QSignalSpy chosen(window.get(), &VeskRecordScreenWindow::selectionChosen);
    QTest::mouseClick(hud->lastSelectionButton, Qt::LeftButton);
    EXPECT_EQ(window->selectionRect(), recorded) << "the recorded area, not the screenshot's";
    EXPECT_EQ(chosen.count(), 0) << "chosen, not started";
    EXPECT_TRUE(hud->isVisible());
    EXPECT_TRUE(window->recordButton()->isVisible());
    session.clear();
}
} // namespace
