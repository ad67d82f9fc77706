// One selection overlay and its HUD (offscreen): the coordinates label, the
// hints and segment for each option, and the overlay without a HUD.

#include "capture/VeskScreenshotSelectionView.h"

#include "capture/KivraSelectionView.h"
#include "capture/KivraSelectionViewController.h"
#include "capture/ScreenshotSelectionOption.h"
#include "capture/SegmentControlView.h"
#include "capture/VeskScreenshotSelectionViewDelegate.h"
#include "capture/VeskSessionPreferences.h"
#include "foundation/VeskPreferences.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records what the overlay reports.
class RecordingDelegate : public VeskScreenshotSelectionViewDelegate
{
public:
    // Each callback appends one string in order of arrival. Tests compare the whole list, so an
    // extra, missing or reordered call fails them.
    QStringList calls;
    // The point is dropped here and in the change and end callbacks, so those entries prove order
    // and number of calls but not positions.
    void selectionViewDidStartSelection(VeskScreenshotSelectionView*, const QPointF&) override
    {
        calls << "start";
    }
    void selectionViewDidChangeSelection(VeskScreenshotSelectionView*, const QPointF&) override
    {
        calls << "change";
    }
    void selectionViewDidEndSelection(VeskScreenshotSelectionView*, const QPointF&) override
    {
        calls << "end";
    }
    void selectionViewDidSelectWholeArea(VeskScreenshotSelectionView*) override { calls << "whole"; }
    void selectionViewDidChooseToReselect(VeskScreenshotSelectionView*, const QRectF& rect) override
    {
        // A double is written without trailing zeros, so QRectF(900, 100, 200, 150) becomes
        // "reselect 900,100,200,150".
        calls << QStringLiteral("reselect %1,%2,%3,%4")
                     .arg(rect.x())
                     .arg(rect.y())
                     .arg(rect.width())
                     .arg(rect.height());
    }
    void didChooseToSelectWindow(VeskScreenshotSelectionView*) override { calls << "window"; }
    void didChangeOption(int segment) override { calls << QStringLiteral("option %1").arg(segment); }
    // Closing by key and closing by mouse get different strings, so a test can tell which path led
    // here.
    void closeSelectionViewWithKeyDown(bool keyDown) override { calls << (keyDown ? "close key" : "close"); }
};

// Delivers the event directly and synchronously: there is no hit test, so a child widget at that
// spot does not take it, and the delegate's calls can be read on the next line. The buttons
// argument is the state after the event, hence Qt::NoButton for a release.
void send(QWidget* view, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Sends only the press, straight to the widget, so the result does not depend on keyboard focus or
// on a key release.
void key(QWidget* view, int code)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
}

class SelectionOverlayTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // The setting and the session preferences outlive one test. Without this reset an area
        // remembered by one test would change what Return and the previous-area button do in the
        // next.
        VeskPreferences::setShowScreenshotOverlay(true);
        VeskSessionPreferences::sessionPreferences().clear();
    }
    // The delegate is set before the view is initialised, and the view is shown last so that
    // isVisible() means something for its children. The caller owns the view. The default frame
    // puts the overlay at the desktop origin, where overlay and desktop coordinates agree.
    std::unique_ptr<VeskScreenshotSelectionView> make(unsigned option, bool drag = true,
                                                      QRect frame = QRect(0, 0, 800, 600))
    {
        auto view = std::make_unique<VeskScreenshotSelectionView>(frame);
        view->setSelectionDelegate(&delegate);
        view->initilizeViewWithDragEnabled(drag, option);
        view->show();
        return view;
    }
    // A fixture member, so it outlives the overlays that test bodies hold as locals and that point
    // to it.
    RecordingDelegate delegate;
};

} // namespace

TEST_F(SelectionOverlayTest, CoordinatesLabelFollowsThePointer)
{
    auto view = make(ScreenshotSelectionArea);
    send(view.get(), QEvent::MouseMove, {250.7, 140.2}, Qt::NoButton);
    QLabel* label = view->coordinates();
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isVisible());
    // Fractions are cut off, not rounded: 250.7 reads as 250, where rounding would give 251.
    EXPECT_EQ(label->text(), QStringLiteral("250, 140"));
    // Left edge 8 points right of the pointer, bottom edge 22 points below it.
    EXPECT_EQ(label->x(), 258);
    // y() + height() is the edge just past the last row, so 140 + 22 = 162 holds whatever height
    // the font gives the label.
    EXPECT_EQ(label->y() + label->height(), 162);

    // A size, shown at a pointer given in this overlay's coordinates.
    view->setCoordinatesValue({300.6, 200.2}, {400, 300});
    // The first point is only the text, cut to whole numbers as above, and the second places the
    // label: 400 + 8 = 408.
    EXPECT_EQ(label->text(), QStringLiteral("300, 200"));
    EXPECT_EQ(label->x(), 408);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(label->isVisible());
}

TEST_F(SelectionOverlayTest, WholeScreenPickHasNoCoordinatesAndTakesAnyReleaseAsAClick)
{
    auto view = make(ScreenshotSelectionWholeScreen, false);
    // With dragging disabled the accessor returns null, so callers must check it before use.
    EXPECT_FALSE(view->coordinates());
    send(view.get(), QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(view.get(), QEvent::MouseMove, {300, 300}, Qt::LeftButton);
    send(view.get(), QEvent::MouseButtonRelease, {300, 300}, Qt::NoButton);
    // The release lies 290 points from the press on both axes, yet there is no "change" or "end"
    // entry. The pick is made on release, and the distance moved does not matter.
    EXPECT_EQ(delegate.calls, (QStringList{"start", "whole"}));
    EXPECT_EQ(view->selectedRect(), QRectF(0, 0, 800, 600));
}

TEST_F(SelectionOverlayTest, KeysByOption)
{
    // Escape closes in both modes. Space and Return act only in area mode; in scrolling mode the
    // empty list demands that the delegate hears nothing at all.
    const struct
    {
        unsigned option;
        int key;
        QStringList calls;
    } cases[] = {
        {ScreenshotSelectionArea, Qt::Key_Escape, {"close key"}},
        {ScreenshotSelectionArea, Qt::Key_Space, {"window"}},
        {ScreenshotSelectionArea, Qt::Key_Return, {"close key"}}, // nothing remembered
        {ScreenshotSelectionScrolling, Qt::Key_Return, {}},
        {ScreenshotSelectionScrolling, Qt::Key_Space, {}},
        {ScreenshotSelectionScrolling, Qt::Key_Escape, {"close key"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("option %1 key %2").arg(c.option).arg(c.key).toStdString());
        // The delegate is shared by all rows, so it is emptied before the next overlay is made.
        delegate.calls.clear();
        auto view = make(c.option);
        key(view.get(), c.key);
        EXPECT_EQ(delegate.calls, c.calls);
    }
}

TEST_F(SelectionOverlayTest, ReturnReusesTheRememberedAreaOnTheScreenItLiesOn)
{
    VeskSessionPreferences::sessionPreferences().setRectForLastImageScreenSelect(QRectF(900, 100, 200, 150));
    // An overlay of a second screen to the right of an 800-point-wide first one.
    auto view = make(ScreenshotSelectionArea, true, QRect(800, 0, 1024, 768));
    // The remembered rectangle is in desktop coordinates. The delegate gets it unchanged, while
    // selectedRect() is relative to this overlay, whose left edge is at 800: 900 - 800 = 100. The
    // y value stays 100 because the overlay starts at 0 vertically.
    key(view.get(), Qt::Key_Return);
    EXPECT_EQ(delegate.calls, (QStringList{"reselect 900,100,200,150"}));
    EXPECT_EQ(view->selectedRect(), QRectF(100, 100, 200, 150));
    EXPECT_TRUE(view->chosePriorSelection());
    // Once the prior area is chosen the HUD has to be gone, although the overlay itself still
    // exists.
    EXPECT_FALSE(view->kivraSelectionView()->isVisible());
}

TEST_F(SelectionOverlayTest, ClickInScrollingModeClosesInsteadOfCapturingNothing)
{
    auto view = make(ScreenshotSelectionScrolling);
    send(view.get(), QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(view.get(), QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    // Press and release at one point leave an empty selection. It is reported as "close", not
    // "close key", because no key was involved, and no "end" may follow that would start a
    // capture.
    EXPECT_EQ(delegate.calls, (QStringList{"start", "close"}));
}

TEST_F(SelectionOverlayTest, HudShowsTheHintsAndSegmentOfTheOption)
{
    // Segment is the index highlighted in the mode control. Whole screen has no segment of its own
    // and shares index 0 with area. Only scrolling swaps the default hints for its own and hides
    // the window button.
    const struct
    {
        unsigned option;
        int segment;
        bool scrollingHints;
        bool windowButton;
    } cases[] = {
        {ScreenshotSelectionArea, 0, false, true},
        {ScreenshotSelectionDelayed, 1, false, true},
        {ScreenshotSelectionScrolling, 2, true, false},
        {ScreenshotSelectionWholeScreen, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        auto view = make(c.option);
        KivraSelectionView* hud = view->kivraSelectionView();
        ASSERT_TRUE(hud);
        EXPECT_EQ(hud->control()->selectedIndex(), c.segment);
        EXPECT_TRUE(hud->control()->isVisible());
        EXPECT_EQ(hud->scrollingHelpLabels->isVisible(), c.scrollingHints);
        EXPECT_EQ(hud->scrollingKeyboardShortcuts->isVisible(), c.scrollingHints);
        // The two sets of hints exclude each other, so exactly one of them is visible for each
        // option.
        EXPECT_EQ(hud->defaultHelpLabels->isVisible(), !c.scrollingHints);
        EXPECT_EQ(hud->windowSelectionButton->isVisible(), c.windowButton);
        EXPECT_TRUE(hud->settingsButton->isVisible());
        // Nothing remembered: no previous-area button.
        EXPECT_FALSE(hud->lastSelectionButton->isVisible());
        const QRect control = hud->control()->geometry();
        EXPECT_EQ(control.center().x(), hud->rect().center().x());
        // QRect::bottom() is the last row inside the rectangle, one less than y + height, hence
        // the + 1. In a HUD 600 high the control must end at 570, leaving a margin of 30.
        EXPECT_EQ(control.bottom() + 1, hud->height() - 30);
        EXPECT_EQ(control.width(), 765);
        EXPECT_EQ(control.height(), 50);
    }
}

TEST_F(SelectionOverlayTest, HudButtonsAndSegmentsReachTheController)
{
    // Stored before the overlay is made, so that the HUD has an area to offer when it is set up.
    VeskSessionPreferences::sessionPreferences().setRectForLastImageScreenSelect(QRectF(10, 10, 100, 100));
    auto view = make(ScreenshotSelectionArea);
    KivraSelectionView* hud = view->kivraSelectionView();
    ASSERT_TRUE(hud);
    EXPECT_TRUE(hud->lastSelectionButton->isVisible());
    // The highlighted segment still tells the controller.
    hud->control()->buttons().at(0)->click();
    // Clicking another segment both moves the highlight and reports the new index. Index 2 is the
    // scrolling segment.
    hud->control()->buttons().at(2)->click();
    EXPECT_EQ(hud->control()->selectedIndex(), 2);
    hud->windowSelectionButton->click();
    EXPECT_EQ(delegate.calls, (QStringList{"option 0", "option 2", "window"}));
    // A press on the HUD's background starts a drag on the overlay.
    delegate.calls.clear();
    // The event goes to the HUD, but the delegate is attached to the overlay, so "start" can only
    // appear if the HUD passes the press on.
    send(hud, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(delegate.calls, (QStringList{"start"}));
    // Settings toggles its panel.
    EXPECT_FALSE(hud->settings->isVisible());
    hud->settingsButton->click();
    EXPECT_TRUE(hud->settings->isVisible());
}

TEST_F(SelectionOverlayTest, RecordingSelectionHasNoSettingsAndNoModeSwitch)
{
    // The controller is used here without an overlay or a delegate. Both setters run before view()
    // is first called, so the interface is built for recording from the start.
    KivraSelectionViewController controller;
    controller.setIsScreenshot(false);
    controller.setSelectionOption(ScreenshotSelectionScrolling);
    // The test takes ownership of the view. It is declared after the controller and so destroyed
    // before it.
    std::unique_ptr<KivraSelectionView> hud(controller.view());
    hud->resize(800, 600);
    // A child widget reports isVisible() as false until its window is shown. Without this call the
    // two checks for hidden controls would pass for the wrong reason.
    hud->show();
    EXPECT_TRUE(controller.isUILoaded());
    EXPECT_FALSE(hud->settingsButton->isVisible());
    EXPECT_FALSE(hud->control()->isVisible());
    EXPECT_TRUE(hud->defaultHelpLabels->isVisible()) << "scrolling hints are for screenshots only";
}

TEST_F(SelectionOverlayTest, WithoutTheOverlaySettingOrWhileRecordingThereIsNoHudButSelectionWorks)
{
    // Each pass has exactly one reason for the missing HUD: first the setting is off with no
    // recording, then the setting is on while a recording runs.
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording);
        VeskPreferences::setShowScreenshotOverlay(recording);
        delegate.calls.clear();
        // Not built with make(), because the recording flag has to be set before the view is
        // initialised.
        VeskScreenshotSelectionView view(QRect(0, 0, 800, 600));
        view.setSelectionDelegate(&delegate);
        view.setRecordingRuns(recording);
        view.initilizeViewWithDragEnabled(true, ScreenshotSelectionArea);
        view.show();
        EXPECT_FALSE(view.kivraSelectionView());
        send(&view, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
        send(&view, QEvent::MouseMove, {100, 100}, Qt::LeftButton);
        send(&view, QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
        EXPECT_EQ(delegate.calls, (QStringList{"start", "change", "end"}));
    }
}

TEST_F(SelectionOverlayTest, CountdownIsCentredOnTheSelection)
{
    auto view = make(ScreenshotSelectionDelayed);
    view->drawSelection(QRectF(100, 100, 400, 300));
    view->updateCountdownLabel(3);
    QLabel* label = view->countdownLabel();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("3"));
    // QRect::center() rounds to whole pixels: the selection spans 100 to 499 and 100 to 399, so
    // its centre is (299, 249). Both sides use the same rounding, which hides a half-pixel
    // difference for a label of odd or even size.
    EXPECT_EQ(label->geometry().center(), QRect(100, 100, 400, 300).center());
    // Zero ends the countdown: the label is hidden instead of showing "0".
    view->updateCountdownLabel(0);
    EXPECT_FALSE(label->isVisible());
}

TEST_F(SelectionOverlayTest, OverAStillTheScreenIsDimmedOutsideTheSelectionAndClearInside)
{
    VeskPreferences::setShowScreenshotOverlay(false); // nothing drawn over the pixels looked at
    auto view = make(ScreenshotSelectionArea);
    // Translucent while a compositing manager shows the screen through it.
    QImage painted = view->grab().toImage();
    EXPECT_LT(qAlpha(painted.pixel(50, 50)), 255);

    // A still with twice the view's pixels: red on the left, blue on the right.
    QImage still(1600, 1200, QImage::Format_RGB32);
    still.fill(Qt::red);
    // The colours meet at column 800 of the still, which is x = 400 in the view, since the still
    // has two pixels for each point.
    for (int y = 0; y < still.height(); ++y)
        for (int x = 800; x < still.width(); ++x)
            still.setPixel(x, y, qRgb(0, 0, 255));
    view->setBackdrop(still);
    // Spans x from 100 to 700 and y from 100 to 300. The sample points at y = 150 are therefore
    // inside and those at y = 450 outside, with one of each pair on either side of the colour
    // border at 400.
    view->drawSelection(QRectF(100, 100, 600, 200)); // across both halves
    painted = view->grab().toImage();
    const QRgb insideRed = painted.pixel(150, 150), insideBlue = painted.pixel(650, 150);
    const QRgb outsideRed = painted.pixel(150, 450), outsideBlue = painted.pixel(650, 450);
    EXPECT_EQ(insideRed, qRgb(255, 0, 0));
    EXPECT_EQ(insideBlue, qRgb(0, 0, 255));
    for (const QRgb outside : {outsideRed, outsideBlue}) {
        EXPECT_EQ(qAlpha(outside), 255) << "opaque: nothing shows through without a compositor";
        // Pure red or pure blue sums to exactly 255 over the three channels, so any smaller sum
        // means the pixel was darkened.
        EXPECT_LT(qRed(outside) + qGreen(outside) + qBlue(outside), 255) << "dimmed";
    }
    EXPECT_GT(qRed(outsideRed), qRed(outsideBlue)) << "the still shows through the dimming";
    EXPECT_LT(qBlue(outsideRed), qBlue(outsideBlue));

    // Reusing the previous area drops the dimming: the still as it is.
    key(view.get(), Qt::Key_Return);
    painted = view->grab().toImage();
    // This point was outside the selection and dimmed a moment ago; now it must match the still
    // exactly.
    EXPECT_EQ(painted.pixel(150, 450), qRgb(255, 0, 0));
    EXPECT_EQ(painted.pixel(650, 450), qRgb(0, 0, 255));
}

TEST_F(SelectionOverlayTest, CountdownOverAStillLetsTheLiveSelectionThrough)
{
    auto view = make(ScreenshotSelectionDelayed);
    view->drawSelection(QRectF(100, 100, 400, 300));
    view->updateCountdownLabel(3);
    // An empty mask means the widget has no shape set and covers its full rectangle.
    EXPECT_TRUE(view->mask().isEmpty()) << "a translucent overlay needs no cut";

    QImage still(800, 600, QImage::Format_RGB32);
    still.fill(Qt::red);
    view->setBackdrop(still);
    // The mask is checked after this update, when the overlay has both a backdrop and a selection.
    // Its shape is the view less the selection, with the area of the number added back; without
    // that the countdown would be cut away with the rest.
    view->updateCountdownLabel(2);
    const QRegion shape = view->mask();
    EXPECT_TRUE(shape.contains(QPoint(50, 50))) << "the dimmed still outside";
    // Only 10 points inside the selection's corner and far from its centre, so the number's area
    // does not cover this point.
    EXPECT_FALSE(shape.contains(QPoint(110, 110))) << "the live screen inside the selection";
    EXPECT_TRUE(shape.contains(view->countdownLabel()->geometry().center())) << "the number stays";
}
