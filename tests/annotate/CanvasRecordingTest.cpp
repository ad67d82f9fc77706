/*
 * Checks the canvas as it behaves over a recording: it fills the window, ignores the wheel and
 * removes drawings after a time read from the user defaults. RecordingHost first lets the plain
 * host show itself without a picture and then switches the picker to its recording mode. The
 * fading tests write the setting before they build the host, then wait on marks placed among the
 * timers.
 */
#include "annotate/CanvasHost.h"

#include "foundation/MainThreadMarks.h"

#include "annotate/canvas/AnnotationTool.h"
#include "platform/UserDefaults.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {
const QString fadeKey = QStringLiteral("RecordingAnnotationFadeOutTime");

// Drawing on a recording: no picture, the picker in its recording mode.
struct RecordingHost : CanvasHost
{
    RecordingHost() : CanvasHost(QSize(), QSize(800, 600), false)
    {
        picker.setIsVideoAnnotation(true);
        picker.setCurrentTool(int(AnnotationTool::rectangle));
    }
};
} // namespace

TEST(CanvasRecordingTest, TheCanvasCoversTheWindowAndDoesNotScroll)
{
    RecordingHost host;
    AnnotateScrollView* scroll = host.canvas.scrollView();
    EXPECT_TRUE(scroll->isVideoAnnotation());
    EXPECT_EQ(host.view()->pointSize(), QSizeF(scroll->size()));
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QPoint before = host.canvas.containerDocumentView()->pos();
    // The delta of -360 is three ordinary wheel notches, enough to show a scroll if one were
    // possible.
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &event);
    EXPECT_EQ(host.canvas.containerDocumentView()->pos(), before);
}

TEST(CanvasRecordingTest, DrawingsFadeAwayAfterTheChosenTime)
{
    struct Case
    {
        int setting;
        bool shownBeforeOneSecond;
        bool shownAfterOneSecondAndItsFade;
    };
    // The last check comes after 900 + 150 + 1050 = 2100 ms. Setting 0 has waited and faded by
    // then, while drawings under 1 and 2 must still be there.
    const Case cases[] = {{0, true, false}, {1, true, true}, {2, true, true}};
    for (const Case& c : cases) {
        UserDefaults::standard().setInteger(fadeKey, c.setting);
        RecordingHost host;
        Graphic* drawing = host.draw(int(AnnotationTool::rectangle), QPointF(100, 100), QPointF(200, 200));
        ASSERT_TRUE(drawing);
        // Timers fire in the order they fall due: these marks come after the
        // drawing's one-second wait, then after the one-second fade it starts.
        ASSERT_TRUE(MainThreadMarks::waitPastTimers(900));
        // The drawing may be gone by now, so its pointer is compared and not followed.
        EXPECT_EQ(host.graphics().contains(drawing), c.shownBeforeOneSecond) << c.setting;
        // This wait ends past 1000 ms, when the fade begins. The next one is started after the
        // fade's timer and is longer, so it falls due later.
        ASSERT_TRUE(MainThreadMarks::waitPastTimers(150));
        ASSERT_TRUE(MainThreadMarks::waitPastTimers(1050));
        EXPECT_EQ(host.graphics().contains(drawing), c.shownAfterOneSecondAndItsFade) << c.setting;
    }
}

TEST(CanvasRecordingTest, ADrawingDeletedOrUndoneBeforeItsFadeEndsIsLeftAlone)
{
    UserDefaults::standard().setInteger(fadeKey, 0);
    RecordingHost host;
    Graphic* deleted = host.draw(int(AnnotationTool::rectangle), QPointF(100, 100), QPointF(200, 200));
    Graphic* faded = host.draw(int(AnnotationTool::rectangle), QPointF(300, 100), QPointF(400, 200));
    Graphic* undone = host.draw(int(AnnotationTool::rectangle), QPointF(500, 100), QPointF(600, 200));
    ASSERT_TRUE(deleted && faded && undone);
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(1100)); // all three are fading
    // Undo has to come before the deletion: it takes away the last drawing, whereas afterwards it
    // would bring the deleted one back.
    host.canvas.undo();
    host.controller->setSelectionIndexes({host.indexOf(deleted)});
    host.canvas.deleteSelection();
    ASSERT_EQ(host.graphics(), QList<Graphic*>{faded});
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(1050)); // past the end of the fades
    // The fades of the two removed drawings also end in this time and must do no harm, while the
    // third removes its drawing as usual.
    EXPECT_TRUE(host.graphics().isEmpty());
}
