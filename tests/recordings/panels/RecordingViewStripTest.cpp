// The control strip: what each recording state shows, which changes animate,
// and the title of a pending start.
#include "foundation/ui/controls/VeskHoverButton.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskRecordingTimers.h"
#include "recordings/panels/RecordingView.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QTest>

namespace {

// Uses isHidden because isVisible also needs every ancestor to be on screen, so it would be false
// for each child of a strip that is never shown, as in the table test.
bool shown(const QWidget* widget)
{
    return !widget->isHidden();
}

} // namespace

// The strips built here are not handed a manager, yet the pending-start test changes what they
// show through RecordingViewManager::shared(). That object outlives a test, so it is reset after
// each one, before the base class tears down its own part.
class RecordingViewStripTest : public KivraTest
{
protected:
    void TearDown() override
    {
        RecordingViewManager::shared().resetForTesting();
        KivraTest::TearDown();
    }
};

// Each row is checked in full right after its state is set. The rows depend on their order, so
// moving or adding one can change what the later rows should expect.
TEST_F(RecordingViewStripTest, EachStateShowsItsControls)
{
    const struct
    {
        int state;
        // Opacity and interaction are separate: the limit row is dimmed to 0.5 but still takes
        // input, because the recording has yet to be finished.
        qreal alpha;
        // Also the expected enabled state of the pause button, even in rows where that button is
        // hidden.
        bool interaction;
        bool pause, restart, resume;
        // Expected width of the main button: 82 normally, 36 while paused, 88 at the limit.
        int width;
        const char* image;
        // Name of the glyph the strip holds, whether or not it is on show. The Ready row expects
        // "pellmar_stop" here while glyphShown is false.
        const char* glyph;
        // True for Paused and Stopped, where the button has its own image and both separate glyph
        // widgets are hidden. Stopped differs from Paused in being back at width 82.
        bool startStopHasImage;
        // Which one glyph the main button shows before its title: the record
        // image, the stop glyph (or tick), or neither (the paused button
        // carries it as its own image).
        bool imageShown, glyphShown;
    } cases[] = {
        {RecordingView::RecordingStateIdle, 0.5, false, false, false, false, 82, "pellmar_stop",
         "pellmar_stop", false, false, true},
        {RecordingView::RecordingStateReady, 1.0, true, false, false, false, 82, "pellmar_record",
         "pellmar_stop", false, true, false},
        {RecordingView::RecordingStateRecording, 1.0, true, true, true, false, 82, "pellmar_stop",
         "pellmar_stop", false, false, true},
        {RecordingView::RecordingStatePaused, 1.0, true, false, true, true, 36, "pellmar_stop",
         "pellmar_stop", true, false, false},
        {RecordingView::RecordingStateStopped, 0.5, false, false, true, true, 82, "pellmar_stop",
         "pellmar_stop", true, false, false},
        {RecordingView::RecordingStateLimitReached, 0.5, true, false, true, false, 88, "pellmar_stop",
         "Permission Granted", false, false, true},
    };
    // One strip goes through the states in order, as a recording does (what
    // a state leaves alone stays from the one before); the strip is not in a
    // window, so nothing animates.
    RecordingView strip;
    for (const auto& entry : cases) {
        strip.setRecordingState(entry.state);
        SCOPED_TRACE(entry.state);
        EXPECT_FALSE(strip.lastChangeAnimated());
        EXPECT_EQ(strip.recordingState(), entry.state);
        EXPECT_DOUBLE_EQ(strip.stripAlpha(), entry.alpha);
        EXPECT_EQ(strip.isUserInteractionEnabled(), entry.interaction);
        EXPECT_EQ(strip.pauseButton()->isEnabled(), entry.interaction);
        // An implication: with interaction on, the main button must be enabled. With interaction
        // off, either value passes.
        EXPECT_TRUE(strip.startStopButton()->isEnabled() || !entry.interaction);
        EXPECT_EQ(shown(strip.pauseButton()), entry.pause);
        EXPECT_EQ(shown(strip.restartButton()), entry.restart);
        EXPECT_EQ(shown(strip.resumeBackgroundView()), entry.resume);
        EXPECT_EQ(strip.startStopButtonWidth(), entry.width);
        // The width the strip states and the width the widget really has must agree at once, which
        // holds only because nothing animates here. A shown strip has to wait for this, as the
        // pill test does.
        EXPECT_EQ(strip.startStopButton()->width(), entry.width);
        EXPECT_EQ(strip.recordingImageView()->property("imageName").toString(), entry.image);
        EXPECT_EQ(RecordingView::imageName(strip.stopGlyph()), entry.glyph);
        EXPECT_EQ(!strip.startStopButton()->image().isNull(), entry.startStopHasImage);
        EXPECT_EQ(shown(strip.recordingImageView()), entry.imageShown);
        EXPECT_EQ(shown(strip.stopImageView()), entry.glyphShown);
    }
    // At the limit the title says "Finish", on the finish colour, and only
    // finishing is left: resume is off, drawing and notes are hidden.
    EXPECT_EQ(strip.recordingTitle()->text(), "Finish");
    EXPECT_TRUE(shown(strip.recordingTitle()));
    EXPECT_FALSE(strip.resumeButton()->isEnabled());
    EXPECT_FALSE(shown(strip.annotateButton()));
    EXPECT_FALSE(shown(strip.notesButton()));
}

TEST_F(RecordingViewStripTest, TheMainButtonIsTheWholeDrawnPill)
{
    // A click anywhere on the rounded background, its glyph and title
    // included, reaches the main button, and no click beside it does.
    RecordingView strip;
    // Showing the strip lets changes animate, so the sizes below are waited for instead of being
    // read straight after the state is set.
    strip.show();
    const QLabel* title = strip.recordingTitle();
    EXPECT_EQ(title->palette().color(title->foregroundRole()), QColor(Qt::white)) << "white on the pill";
    for (const int state : {RecordingView::RecordingStateReady, RecordingView::RecordingStateRecording,
                            RecordingView::RecordingStatePaused, RecordingView::RecordingStateLimitReached}) {
        SCOPED_TRACE(state);
        strip.setRecordingState(state);
        // First the button must reach the width stated for the state, then it must fill the pill.
        // Measuring before both hold could hit-test a half-finished layout.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return strip.startStopButton()->width() == strip.startStopButtonWidth(); }, 3000));
        // A widget's geometry is relative to its parent, so being equal to the pill's own rect
        // means the button starts at 0,0 and has the pill's full size.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return strip.startStopButton()->geometry() == strip.recordingBackgroundView()->rect(); },
            3000))
            << "button " << strip.startStopButton()->width() << " wide in a pill "
            << strip.recordingBackgroundView()->width() << " wide";
        QWidget* pill = strip.recordingBackgroundView();
        for (QWidget* onIt : {static_cast<QWidget*>(strip.recordingTitle()),
                              static_cast<QWidget*>(strip.recordingImageView()),
                              static_cast<QWidget*>(strip.stopImageView())}) {
            // Which widgets are on show depends on the state: Ready has the record image,
            // Recording the stop glyph, Paused none of the three.
            if (onIt->isHidden())
                continue;
            // mapTo needs the pill to be an ancestor of the widget. childAt then returns the
            // topmost child that accepts the mouse at that point, so a title or glyph that took
            // clicks itself would be returned in place of the button and fail the check.
            const QPoint centre = onIt->mapTo(pill, onIt->rect().center());
            EXPECT_EQ(pill->childAt(centre), strip.startStopButton()) << onIt->objectName().toStdString();
        }
    }
}

// Follows the stop glyph from its own widget to the button's image and back. The strip is never
// shown, so each change is complete when setRecordingState returns and no waiting is needed.
TEST_F(RecordingViewStripTest, PausedMainButtonCarriesTheGlyphAndRecordingGivesItBack)
{
    RecordingView strip;
    strip.setRecordingState(RecordingView::RecordingStateReady);
    strip.setRecordingState(RecordingView::RecordingStateRecording);
    strip.setRecordingState(RecordingView::RecordingStatePaused);
    EXPECT_EQ(strip.startStopButtonWidth(), 36);
    EXPECT_EQ(RecordingView::imageName(strip.startStopButton()->image()), "pellmar_stop");
    EXPECT_TRUE(strip.stopImageView()->isHidden());
    // An invalid QColor stands for no background at all, so the test is on validity and not on a
    // particular colour.
    EXPECT_FALSE(strip.recordingBackgroundColor().isValid()) << "clear while paused";
    EXPECT_TRUE(strip.recordingTitle()->isHidden());

    // Drawing is not offered while paused, even when it becomes available.
    strip.setIsAnnotationAvailable(true);
    EXPECT_TRUE(strip.annotateButton()->isHidden());

    strip.setRecordingState(RecordingView::RecordingStateRecording);
    EXPECT_EQ(strip.startStopButtonWidth(), 82);
    // The button must drop its image when the separate glyph returns, or the glyph would be drawn
    // twice.
    EXPECT_TRUE(strip.startStopButton()->image().isNull());
    EXPECT_FALSE(strip.stopImageView()->isHidden());
    EXPECT_EQ(strip.stopGlyphTint(), QColor(Qt::white));
    EXPECT_TRUE(strip.recordingBackgroundColor().isValid());
    // Availability was set during the pause and is not set again, so the strip has to remember it
    // and apply it on the next state that offers drawing.
    EXPECT_FALSE(strip.annotateButton()->isHidden());
}

// lastChangeAnimated describes the latest setRecordingState call, so it is read directly after
// each one. Ready and Paused apply at once even in a shown strip.
TEST_F(RecordingViewStripTest, OnlyStartingAndEnteringTheLimitAnimateInAShownStrip)
{
    RecordingView strip;
    strip.show();
    strip.setRecordingState(RecordingView::RecordingStateReady);
    EXPECT_FALSE(strip.lastChangeAnimated());
    strip.setRecordingState(RecordingView::RecordingStateRecording);
    EXPECT_TRUE(strip.lastChangeAnimated());
    // Lets the start animation bring out the pause button and the stop glyph before the next state
    // is set. isVisible works here because the strip itself is shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !strip.pauseButton()->isHidden() && strip.stopImageView()->isVisible(); }, 3000));
    strip.setRecordingState(RecordingView::RecordingStatePaused);
    EXPECT_FALSE(strip.lastChangeAnimated());

    strip.setRecordingState(RecordingView::RecordingStateLimitReached);
    EXPECT_TRUE(strip.lastChangeAnimated());
    // Two waits are needed. The colour animation need not exist yet when setRecordingState
    // returns, so the first wait catches its beginning, and the second sees the pointer go back to
    // null at its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.backgroundColorAnimation() != nullptr; }, 3000))
        << "the background turns to the finish colour";
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.backgroundColorAnimation() == nullptr; }, 3000));
    // Read only after the animation has ended. Taken earlier, it would be a colour between the two
    // and the comparison below would fail.
    const QColor finish = strip.recordingBackgroundColor();

    // The limit again: applied at once, no second colour animation.
    strip.setRecordingState(RecordingView::RecordingStateLimitReached);
    EXPECT_FALSE(strip.lastChangeAnimated());
    EXPECT_EQ(strip.backgroundColorAnimation(), nullptr);
    EXPECT_EQ(strip.recordingBackgroundColor(), finish);
    EXPECT_EQ(strip.startStopButtonWidth(), 88);
}

// The running time appears only when a start is pending and the timers have been started. The
// three steps cover pending without timers, both together, and timers without a pending start.
TEST_F(RecordingViewStripTest, ReadyShowsTheRunningTimeOfAPendingStartElseStart)
{
    RecordingViewManager& manager = RecordingViewManager::shared();
    RecordingView strip;
    // Stopped leaves the pause button disabled, which gives the later check that Ready enables it
    // something to prove.
    strip.setRecordingState(RecordingView::RecordingStateStopped);
    EXPECT_FALSE(strip.pauseButton()->isEnabled());

    manager.setIsRecordingInitiated(true);
    strip.setRecordingState(RecordingView::RecordingStateReady);
    EXPECT_EQ(strip.recordingTitle()->text(), "Start") << "no running time yet";
    EXPECT_TRUE(strip.pauseButton()->isEnabled()) << "a state change enables the buttons first";

    // Starting from 0 gives the title "0:00". Ready is then set again, and the title is read only
    // after that renewed state change.
    manager.recordingTimers()->start(0);
    strip.setRecordingState(RecordingView::RecordingStateReady);
    EXPECT_EQ(strip.recordingTitle()->text(), "0:00");

    // The timers are not stopped here, so the return to "Start" comes from the flag alone.
    manager.setIsRecordingInitiated(false);
    strip.setRecordingState(RecordingView::RecordingStateReady);
    EXPECT_EQ(strip.recordingTitle()->text(), "Start");
}
