#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "recordings/panels/VeskRecordingAnnotationToolPanel.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class RecordingAnnotationTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        saved = VeskRecordingAnnotationWindowController::trackEvent();
        VeskRecordingAnnotationWindowController::trackEvent() = [this](const QString& event) {
            events << event;
        };
        VeskRecordingAnnotationWindowController::setIsDrawing(false);
    }
    void TearDown() override
    {
        VeskRecordingAnnotationWindowController::trackEvent() = saved;
        KivraTest::TearDown();
    }
    // A line across the canvas, as the user drags it.
    static void stroke(VeskRecordingAnnotationWindowController& controller, QPoint from, QPoint to)
    {
        controller.picker()->setCurrentTool(1);
        QWidget* view = controller.canvas()->canvasView();
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(view, from + (to - from) * i / 10);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }
    // The recording controller's order for "draw".
    static void startDrawing(VeskRecordingAnnotationWindowController& controller, QScreen* screen)
    {
        controller.setConfinementRect(screen->availableGeometry(), screen);
        controller.toggleAnnotationWindowKeyStatus(true);
        controller.showPicker(true);
    }
    std::function<void(const QString&)> saved;
    QStringList events;
};

// Where the canvas lies: the full screen for a recording without confinement,
// the available area for an empty rectangle, and a kept confinement next time.
TEST_F(RecordingAnnotationTest, TheCanvasCoversTheRecordedArea)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    VeskRecordingAnnotationWindowController controller;
    controller.prepareForRecordingOn(screen);
    QWidget* window = controller.canvasWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("AnnotateCanvasWindow"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), screen->geometry());
    EXPECT_FALSE(controller.isTakingPointer());

    controller.setConfinementRect(QRect(), screen);
    EXPECT_EQ(window->geometry(), screen->availableGeometry());
    EXPECT_TRUE(controller.confinementRect().isNull()) << "the stored value stays as given";

    const QRect region(100, 80, 400, 300);
    controller.setConfinementRect(region, screen);
    controller.hideWindow();
    controller.prepareForRecordingOn(screen); // the next recording keeps it
    EXPECT_EQ(window->geometry(), region);
    EXPECT_EQ(controller.canvas()->canvasView()->size(), region.size());
}

// Each switch-on starts from an empty drawing and sends the start event;
// the annotated flag survives switching off until the next reset.
TEST_F(RecordingAnnotationTest, DrawingModeResetsTheDrawingAndTracksItsStart)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    VeskRecordingAnnotationWindowController controller;
    controller.prepareForRecordingOn(screen);
    controller.resetDocument();
    EXPECT_FALSE(controller.documentWasAnnotated());

    startDrawing(controller, screen);
    EXPECT_TRUE(controller.isTakingPointer());
    EXPECT_TRUE(controller.documentWasAnnotated());
    stroke(controller, QPoint(50, 50), QPoint(200, 120));
    EXPECT_EQ(controller.fakeDocument()->graphics().size(), 1);

    controller.showPicker(false);
    controller.toggleAnnotationWindowKeyStatus(false);
    controller.hideWindow();
    EXPECT_FALSE(controller.isTakingPointer());
    EXPECT_TRUE(controller.documentWasAnnotated()) << "read by the finished event";

    startDrawing(controller, screen);
    EXPECT_TRUE(controller.fakeDocument()->graphics().isEmpty()) << "switching on again clears";
    EXPECT_EQ(events, QStringList(2, QStringLiteral("video_annotation_started")));

    // A new confinement while drawing clears too, until drawing is switched on again.
    stroke(controller, QPoint(20, 20), QPoint(90, 90));
    controller.setConfinementRect(QRect(0, 0, 300, 300), screen);
    EXPECT_TRUE(controller.fakeDocument()->graphics().isEmpty());
    EXPECT_FALSE(controller.documentWasAnnotated());
}

// The tool panel: eight segments, wide enough, hidden by a press on the canvas;
// hideWindow ends drawing mode.
TEST_F(RecordingAnnotationTest, ToolPanelAndPickers)
{
    EXPECT_DOUBLE_EQ(VeskRecordingAnnotationWindowController::minimumPanelWindowWidth, 394.0);
    QScreen* screen = QGuiApplication::primaryScreen();
    VeskRecordingAnnotationWindowController controller;
    VeskRecordingAnnotationToolPanel* panel = controller.toolPanel();
    VSKAnnotationToolPicker* picker = controller.picker();
    // Arrow, line, pen, highlighter, oval, rectangle, colour, fades after.
    EXPECT_EQ(picker->annotationTools(), (QList<int>{0, 1, 2, 3, 4, 5, 12, 16}));
    EXPECT_EQ(picker->segments().size(), 8);
    EXPECT_GE(panel->width(), panel->pickerFittingWidth() + 20);
    EXPECT_TRUE(picker->isVideoAnnotation());

    // The segments choose the canvas's tool.
    picker->setCurrentTool(4);
    EXPECT_EQ(picker->currentTool(), 4);

    controller.prepareForRecordingOn(screen);
    EXPECT_EQ(controller.canvas()->currentTool(), 4) << "the canvas draws with the picker's tool";
    VeskRecordingAnnotationWindowController::setIsDrawing(true);
    startDrawing(controller, screen);
    EXPECT_TRUE(panel->isVisible());
    QTest::mousePress(controller.canvas()->canvasView(), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseRelease(controller.canvas()->canvasView(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_FALSE(panel->isVisible());
    controller.showPicker(true);
    EXPECT_TRUE(panel->isVisible());

    controller.hideWindow();
    EXPECT_FALSE(VeskRecordingAnnotationWindowController::isDrawing());
    EXPECT_FALSE(controller.canvasWindow()->isVisible());
    EXPECT_FALSE(panel->isVisible());
}

// While drawing only the "Tools" items tagged 0 to 5 stay enabled.
TEST_F(RecordingAnnotationTest, ToolsMenuFollowsDrawingMode)
{
    QMenu tools(QStringLiteral("Tools"));
    QList<QAction*> actions;
    for (int tag = 0; tag <= 16; ++tag) {
        QAction* action = tools.addAction(QString::number(tag));
        action->setData(tag);
        actions << action;
    }
    VeskRecordingAnnotationWindowController controller;
    controller.prepareForRecordingOn(QGuiApplication::primaryScreen());
    controller.toggleAnnotationWindowKeyStatus(true);
    for (QAction* action : actions)
        EXPECT_EQ(action->isEnabled(), action->data().toInt() < 6) << action->data().toInt();
    controller.canvasWindow()->close(); // closing the canvas ends drawing
    for (QAction* action : actions)
        EXPECT_TRUE(action->isEnabled()) << action->data().toInt();
    EXPECT_FALSE(controller.isTakingPointer());
}

} // namespace
