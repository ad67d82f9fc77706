// The selection: times from positions and back, the 0.01 s gap, the clamps at
// the clip's ends and onto the other terminal, real drags with the mouse, and
// clicks on the timeline.
#include "video/ui/VeskTerminalsControl.h"
#include "video/ui/VeskTerminalsControlDelegate.h"
#include "video/ui/VeskTimeLabel.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Keeps the control's reports in order, each as a word and a time in milliseconds. A test reads
// the last entry to see what was told, and compares the list's length to see that nothing was.
struct RecordingDelegate : VeskTerminalsControlDelegate
{
    void rightTerminalWasDraggedTo(const QPointF&, qint64 time) override
    {
        calls << QStringLiteral("right %1").arg(time);
    }
    void leftTerminalWasDraggedTo(const QPointF&, qint64 time) override
    {
        calls << QStringLiteral("left %1").arg(time);
    }
    void playheadDraggedToTime(qint64 time) override { calls << QStringLiteral("playhead %1").arg(time); }
    qint64 clipDuration() const override { return clip; }

    // In milliseconds. The control learns the length only through clipDuration, so taking the
    // delegate away also takes the length away.
    qint64 clip = 90000;
    QStringList calls;
};

// A track of 900 px from x = 0 for a clip of 90 s: 100 ms a pixel.
class TerminalsControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.resize(900, 80);
        container = new QWidget(&parent);
        // The container starts at x = 0 of the parent, so a terminal's centre in the parent and a
        // place on the track are the same number.
        container->setGeometry(0, 20, 900, 48);
        left = new VeskTerminal(&parent);
        right = new VeskTerminal(&parent);
        left->move(0, 20);
        right->move(0, 20);
        label = new VeskTimeLabel(&parent);
        right->setTimeLabel(label);
        control.setContainerView(container);
        control.setLTerminal(left);
        control.setRTerminal(right);
        control.setDelegate(&delegate);
        // Needs the container, both terminals and the delegate set before it: the right terminal's
        // place comes from the clip's length and the track's width.
        control.resetTerminals();
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }

    // Drags the terminal by dx pixels with the mouse, in steps.
    void drag(VeskTerminal* terminal, int dx, int steps = 4)
    {
        const QPoint start(terminal->width() / 2, terminal->height() / 2);
        QTest::mousePress(terminal, Qt::LeftButton, {}, start);
        // The path is laid out in the parent's coordinates from an origin taken once, because the
        // terminal moves under the pointer; mapFrom then turns each point into the terminal's
        // coordinates of that moment.
        const QPoint origin = terminal->mapTo(&parent, start);
        for (int step = 1; step <= steps; ++step) {
            // Multiplying before dividing makes the last step land on dx exactly: 150 in four
            // steps gives 37, 75, 112 and 150.
            const QPoint to = origin + QPoint(dx * step / steps, 0);
            QMouseEvent move(QEvent::MouseMove, terminal->mapFrom(&parent, to), parent.mapToGlobal(to),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(terminal, &move);
        }
        QTest::mouseRelease(terminal, Qt::LeftButton, {}, terminal->mapFrom(&parent, origin + QPoint(dx, 0)));
    }

    // Owns the widgets made with new in SetUp. Declared first, it is destroyed last, after the
    // control that points to those widgets.
    QWidget parent;
    QWidget* container = nullptr;
    VeskTerminal* left = nullptr;
    VeskTerminal* right = nullptr;
    VeskTimeLabel* label = nullptr;
    RecordingDelegate delegate;
    VeskTerminalsControl control;
};

} // namespace

TEST_F(TerminalsControlTest, ResetPutsTheTerminalsAtTheEndsOfTheClip)
{
    EXPECT_EQ(left->timePosition(), 0);
    EXPECT_DOUBLE_EQ(left->centerX(), 0);
    EXPECT_EQ(right->timePosition(), 90000);
    EXPECT_DOUBLE_EQ(right->centerX(), 900);
    EXPECT_EQ(label->text(), "01:30");
    EXPECT_DOUBLE_EQ(control.xPosition(45000, container->geometry()), 450);
    EXPECT_EQ(control.timeForPosition(450), 45000);
}

TEST_F(TerminalsControlTest, AMoveMustKeepTheTerminalsInTheClipAndAHundredthApart)
{
    // The other terminal's time is read from where it stands on screen.
    left->setCenterX(300, {});
    // The left terminal at 300 px means 30000 ms and the right one at 900 px means 90000 ms, so
    // with the gap of 10 ms the limits are 30010 for the right and 89990 for the left.
    const struct
    {
        VeskTerminal* terminal;
        qint64 time;
        bool legal;
    } cases[] = {
        {right, 30010, true}, {right, 30009, false}, {right, 90000, true}, {right, 90001, false},
        {left, 89990, true},  {left, 89991, false},  {left, 0, true},      {left, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(control.isLegal(c.terminal, c.time), c.legal)
            << (c.terminal == left ? "left " : "right ") << c.time;
    // A terminal the control was not given has no legal time, not even one well inside the clip.
    VeskTerminal stranger;
    EXPECT_FALSE(control.isLegal(&stranger, 50000));
}

TEST_F(TerminalsControlTest, DraggingTellsTheDelegateAndClampsAtTheEnds)
{
    drag(left, 150);
    EXPECT_EQ(left->timePosition(), 15000);
    EXPECT_NEAR(left->centerX(), 150, 1);
    EXPECT_EQ(delegate.calls.last(), "left 15000");

    drag(right, -300);
    EXPECT_EQ(right->timePosition(), 60000);
    EXPECT_EQ(label->text(), "01:00");
    EXPECT_EQ(delegate.calls.last(), "right 60000");

    // Past the end: exactly onto the end, and the delegate is not told.
    const int told = delegate.calls.size();
    // A single step, since the first of four would stop at 725 px, still inside the clip, and
    // would be told to the delegate.
    drag(right, 500, 1);
    EXPECT_EQ(right->timePosition(), 90000);
    EXPECT_DOUBLE_EQ(right->centerX(), 900);
    EXPECT_EQ(label->text(), "01:30");
    EXPECT_EQ(delegate.calls.size(), told);

    // The left one into the right one: onto its time and place, untold.
    drag(left, 800, 1);
    EXPECT_EQ(left->timePosition(), 90000);
    EXPECT_DOUBLE_EQ(left->centerX(), 900);
    EXPECT_EQ(delegate.calls.size(), told);
}

TEST_F(TerminalsControlTest, TheRightTerminalClampsOntoTheLeftAndTheLeftOntoTheStart)
{
    drag(left, 200);
    ASSERT_EQ(left->timePosition(), 20000);
    // Aims at 150 px, left of the other terminal at 200 px. The clamp puts both on the same time,
    // closer than the 10 ms a legal move has to keep.
    drag(right, -750, 1);
    EXPECT_EQ(right->timePosition(), 20000);
    EXPECT_DOUBLE_EQ(right->centerX(), 200);

    drag(right, 400);
    ASSERT_EQ(right->timePosition(), 60000);
    drag(left, -400, 1);
    EXPECT_EQ(left->timePosition(), 0);
    EXPECT_DOUBLE_EQ(left->centerX(), 0);
}

TEST_F(TerminalsControlTest, WithoutADelegateEveryMoveIsClamped)
{
    control.setDelegate(nullptr);
    // Asks for 800 px, but the left terminal still stands at 0 from the reset, and that is where
    // the right one lands.
    drag(right, -100);
    EXPECT_EQ(right->timePosition(), 0) << "a clip of no length: onto the left terminal";
    EXPECT_DOUBLE_EQ(right->centerX(), 0);
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(TerminalsControlTest, ATimelineClickMovesThePlayheadToItsTimeEvenOutsideTheClip)
{
    VeskTerminalTimeline timeline(&parent);
    // The same place as the container, so x = 250 in the timeline is also 250 px on the track, or
    // 25000 ms.
    timeline.setGeometry(container->geometry());
    control.setTimeline(&timeline);
    timeline.show();
    QTest::mouseClick(&timeline, Qt::LeftButton, {}, QPoint(250, 10));
    EXPECT_EQ(delegate.calls.last(), "playhead 25000");
    // The time is passed on unclamped: 30 px before the track is 3000 ms before the start.
    control.timelineClickedOrDraggedAtMousePoint(QPointF(-30, 0));
    EXPECT_EQ(delegate.calls.last(), "playhead -3000");

    QLabel head(&parent);
    head.resize(4, 50);
    control.setPlayHead(&head);
    control.movePlayHead(30000);
    // 30000 ms is 300 px, and the playhead is centred there: half its width of 4 px is taken off.
    EXPECT_EQ(head.x(), 298);
}
