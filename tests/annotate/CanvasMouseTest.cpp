/*
 * Sends mouse and key events through a hosted canvas and checks what each gesture leaves in the
 * document's graphics, the selection and the undo stack. The first test needs no canvas, because
 * it calls static functions of the controller; the others build a CanvasHost of their own, so no
 * state passes between them. The host's click, drag and draw helpers settle before they return,
 * which closes the undo group, so the stack can be read right after them. A test that sends press,
 * move and release itself has to settle before it reads the name or count of undo steps.
 */
#include "annotate/CanvasHost.h"

#include "annotate/canvas/AnnotationTool.h"
#include "annotate/graphics/ArrowNormal.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/ShapeRectangle.h"
#include "annotate/graphics/Text.h"

#include <gtest/gtest.h>

namespace {
constexpr int arrow = int(AnnotationTool::arrow);
constexpr int pen = int(AnnotationTool::pen);
constexpr int rectangle = int(AnnotationTool::rectangle);
constexpr int textTool = int(AnnotationTool::text);
} // namespace

TEST(CanvasMouseTest, EachToolDrawsItsClass)
{
    struct Case
    {
        int tool;
        const char* name;
    };
    // Tool numbers and classes are not one to one: 11 and 16 both give Arrow, and -1 gives an
    // empty name.
    const Case cases[] = {
        {-1, ""},           {0, "ArrowNormal"}, {1, "ArrowLine"},      {2, "Pen"},
        {3, "Highlighter"}, {4, "ShapeCircle"}, {5, "ShapeRectangle"}, {6, "Text"},
        {7, "Crop"},        {8, "Pixelate"},    {9, "OverlayCircle"},  {10, "OverlayRectangle"},
        {11, "Arrow"},      {16, "Arrow"}};
    for (const Case& c : cases) {
        EXPECT_EQ(AnnotationCanvasViewController::graphicClassForTool(c.tool), QString::fromLatin1(c.name))
            << c.tool;
        // For the empty name and for Crop the check ends at the name; nothing is made from it.
        if (QString::fromLatin1(c.name).isEmpty() || QString::fromLatin1(c.name) == QLatin1String("Crop"))
            continue;
        const auto graphic = AnnotationCanvasViewController::makeGraphic(QString::fromLatin1(c.name));
        ASSERT_TRUE(graphic) << c.name;
        // The class name comes from the meta object, so this fails if the factory answers a
        // different class than the one it was asked for.
        EXPECT_STREQ(graphic->metaObject()->className(), c.name);
    }
}

TEST(CanvasMouseTest, ADragIsOneAddStepAndARejectedDragLeavesNothing)
{
    CanvasHost host;
    Graphic* drawn = host.draw(arrow, QPointF(300, 300), QPointF(400, 380));
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(qobject_cast<ArrowNormal*>(drawn));
    EXPECT_EQ(host.graphics().size(), 1);
    // For an arrow, handle 0 is where the drag began and handle 1 where it ended.
    EXPECT_EQ(drawn->handle(0), QPointF(300, 300));
    EXPECT_EQ(drawn->handle(1), QPointF(400, 380));
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Add ArrowNormal"));
    // The two moves inside the drag must not add steps of their own.
    EXPECT_EQ(host.undo()->stack()->count(), 1);

    // A click without movement: the arrow class rejects it.
    host.click(QPointF(600, 300));
    EXPECT_EQ(host.graphics().size(), 1);
    EXPECT_EQ(host.undo()->stack()->count(), 1);
    // A graphic that had been added and then undone would leave something to redo, so this shows
    // that the rejected arrow did not pass through the stack.
    EXPECT_FALSE(host.undo()->canRedo());

    ASSERT_TRUE(host.undo()->undo());
    EXPECT_TRUE(host.graphics().isEmpty());
    ASSERT_TRUE(host.undo()->redo());
    EXPECT_EQ(host.graphics().size(), 1);
}

TEST(CanvasMouseTest, MoveAndResizeAreOneStepEachAndUndoWaitsForTheRelease)
{
    CanvasHost host;
    Graphic* box = host.draw(rectangle, QPointF(300, 300), QPointF(400, 400));
    ASSERT_NE(box, nullptr);
    const GraphicHandles drawn = box->handles();

    // The point is on the left edge, away from the corners, so the press starts a move and not a
    // resize. The gesture is sent event by event to fit an undo between its moves.
    host.press(QPointF(300, 320));
    host.move(QPointF(310, 330));
    host.canvas.undo(); // mouse still down: nothing
    host.move(QPointF(320, 340));
    // The undo must neither remove the box nor break off the gesture, which goes on to its full
    // distance below.
    EXPECT_EQ(host.graphics().size(), 1);
    host.release(QPointF(320, 340));
    host.settle();
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Move"));
    // The shift is counted from the press to the release: (320, 340) less (300, 320) is (20, 20).
    EXPECT_EQ(box->handle(0), drawn[0] + QPointF(20, 20));
    EXPECT_EQ(host.selection(), QList<int>{0});

    // Its top right corner (420, 420) now.
    const int steps = host.undo()->stack()->count();
    host.drag(QPointF(420, 420), QPointF(450, 460));
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Resize"));
    EXPECT_EQ(host.undo()->stack()->count(), steps + 1);
    // Uniting with a rectangle changes nothing if it already lies inside. The check thus shows
    // that the box reaches (450, 460) without depending on the width of its stroke.
    EXPECT_EQ(box->drawingBounds().united(QRectF(449, 459, 1, 1)), box->drawingBounds());

    // The first undo takes back the resize and the second the move, which gives the handles saved
    // before the gestures.
    host.canvas.undo();
    host.canvas.undo();
    EXPECT_EQ(box->handles(), drawn);
}

TEST(CanvasMouseTest, ModifierClicksAddAndAPressOnTheSelectionMovesItAll)
{
    CanvasHost host;
    Graphic* first = host.draw(rectangle, QPointF(300, 300), QPointF(400, 400));
    Graphic* second = host.draw(rectangle, QPointF(600, 300), QPointF(700, 400));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(host.selection().isEmpty());

    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::ShiftModifier}) {
        // Both modifiers have to start from an empty selection, or the second round would begin
        // with two selected.
        host.controller->setSelectionIndexes({});
        host.click(QPointF(300, 320));
        EXPECT_EQ(host.selection().size(), 1);
        host.click(QPointF(600, 320), modifier);
        EXPECT_EQ(host.selection().size(), 2) << modifier;
        // A modifier click on a selected graphic keeps the selection.
        host.click(QPointF(600, 320), modifier);
        EXPECT_EQ(host.selection().size(), 2) << modifier;
    }

    const QPointF a = first->handle(0);
    const QPointF b = second->handle(0);
    // The press hits the right edge of the second box alone, but the first box is selected too and
    // has to move by the same (5, -10).
    host.drag(QPointF(700, 320), QPointF(705, 310));
    EXPECT_EQ(first->handle(0), a + QPointF(5, -10));
    EXPECT_EQ(second->handle(0), b + QPointF(5, -10));
    EXPECT_EQ(host.selection().size(), 2);
}

TEST(CanvasMouseTest, TheRubberBandPicksOnlyGraphicsWhoseContentsTouchIt)
{
    CanvasHost host;
    Graphic* inside = host.draw(arrow, QPointF(300, 300), QPointF(400, 400));
    // Its box reaches into the band's corner, its stroke does not.
    Graphic* diagonal = host.draw(arrow, QPointF(680, 620), QPointF(800, 470));
    // The band covers x 250 to 700 and y 200 to 500. The diagonal arrow is at about y 595 where x
    // is 700, and at x 776 where y is 500, so its line passes well clear of the corner.
    Graphic* outside = host.draw(rectangle, QPointF(900, 600), QPointF(1000, 700));
    ASSERT_TRUE(inside && diagonal && outside);
    // Makes sure that a test of the bounding boxes alone would pick this arrow; otherwise the case
    // would show nothing.
    ASSERT_TRUE(diagonal->drawingBounds().intersects(QRectF(250, 200, 450, 300)));

    host.click(QPointF(900, 620));
    ASSERT_EQ(host.selection().size(), 1);
    const int steps = host.undo()->stack()->count();
    // With Shift held the drag selects although the rectangle tool is current. The result replaces
    // the earlier selection and does not add to it.
    host.drag(QPointF(250, 200), QPointF(700, 500), Qt::ShiftModifier);
    EXPECT_EQ(host.selection(), QList<int>{host.indexOf(inside)});
    EXPECT_EQ(host.canvas.selection(), nullptr);
    EXPECT_EQ(host.undo()->stack()->count(), steps);
}

TEST(CanvasMouseTest, AClickedGraphicRisesInItsLayerWithoutAStep)
{
    CanvasHost host;
    Graphic* lower = host.draw(rectangle, QPointF(300, 300), QPointF(400, 400));
    Graphic* upper = host.draw(rectangle, QPointF(350, 350), QPointF(450, 450));
    host.canvas.createCenteredText(QStringLiteral("a higher layer"));
    Graphic* textOnTop = host.graphics().last();
    ASSERT_EQ(host.graphics(), (QList<Graphic*>{lower, upper, textOnTop}));
    const int steps = host.undo()->stack()->count();

    // This point is on the left edge of the lower box and outside the upper one, which begins at x
    // 350.
    host.click(QPointF(300, 320));
    EXPECT_EQ(host.graphics(), (QList<Graphic*>{upper, lower, textOnTop}));
    // The selection follows the graphic from index 0 to its new index 1.
    EXPECT_EQ(host.selection(), QList<int>{1});
    EXPECT_EQ(host.undo()->stack()->count(), steps);
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Add Emoji"));
}

TEST(CanvasMouseTest, RemovingGraphicsClearsTheSelectionAndInsertingKeepsIt)
{
    CanvasHost host;
    Graphic* first = host.draw(rectangle, QPointF(300, 300), QPointF(400, 400));
    host.draw(rectangle, QPointF(600, 300), QPointF(700, 400));
    host.click(QPointF(300, 320));
    // A click can raise a graphic in its layer, so the index is looked up and not written as a
    // number.
    ASSERT_EQ(host.selection(), QList<int>{host.indexOf(first)});

    host.canvas.createCenteredText(QStringLiteral("kept"));
    EXPECT_FALSE(host.selection().isEmpty());

    host.controller->setSelectionIndexes({0});
    // Index 0 would still be valid after the text is gone; the selection is cleared all the same.
    host.canvas.undo(); // the pasted text goes
    EXPECT_TRUE(host.selection().isEmpty());

    host.click(QPointF(300, 320));
    ASSERT_FALSE(host.selection().isEmpty());
    EXPECT_TRUE(host.key(Qt::Key_Delete));
    EXPECT_EQ(host.graphics().size(), 1);
    EXPECT_TRUE(host.selection().isEmpty());
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Delete"));
}

TEST(CanvasMouseTest, PenAndTextFirstDeselectUnlessTheToolWasJustChosen)
{
    CanvasHost host;
    host.draw(rectangle, QPointF(300, 300), QPointF(400, 400));
    host.picker.setCurrentTool(pen);
    host.click(QPointF(300, 320)); // selects the rectangle
    ASSERT_FALSE(host.selection().isEmpty());

    // The click on the rectangle came after the choice of the pen, so this drag is spent on
    // deselecting, and the same drag repeated below draws.
    host.drag(QPointF(600, 300), QPointF(650, 350));
    EXPECT_EQ(host.graphics().size(), 1);
    EXPECT_TRUE(host.selection().isEmpty());
    host.drag(QPointF(600, 300), QPointF(650, 350));
    ASSERT_EQ(host.graphics().size(), 2);
    EXPECT_TRUE(qobject_cast<Pen*>(host.graphics().last()));

    host.click(QPointF(300, 320));
    ASSERT_FALSE(host.selection().isEmpty());
    host.picker.setCurrentTool(textTool);
    // Here the tool is chosen while something is selected, so the first click already places a
    // text.
    host.click(QPointF(700, 500));
    EXPECT_EQ(host.graphics().size(), 3);
    EXPECT_TRUE(host.canvas.text());
}

TEST(CanvasMouseTest, TheZoomZoneAndPressesOutsideTheCanvasCreateNothing)
{
    CanvasHost host;
    host.draw(rectangle, QPointF(300, 300), QPointF(400, 400));
    host.click(QPointF(300, 320));
    ASSERT_FALSE(host.selection().isEmpty());
    const double middle = host.view()->pointSize().width() / 2;
    // The drag starts near the bottom edge, in the middle, where the zoom zone lies. It draws
    // nothing with the rectangle tool but does clear the selection.
    host.drag(QPointF(middle, 40), QPointF(middle + 100, 140));
    EXPECT_EQ(host.graphics().size(), 1);
    EXPECT_TRUE(host.selection().isEmpty());
    EXPECT_TRUE(host.canvas.checkIfPointIsInZoomRect(QPointF(middle - 30, 24)));
    EXPECT_FALSE(host.canvas.checkIfPointIsInZoomRect(QPointF(middle + 45, 59)));

    // Outside the canvas, up to the release.
    host.press(QPointF(-20, 300));
    host.move(QPointF(500, 500));
    host.release(QPointF(600, 600));
    // The ignored press must not leave the mouse counted as down, since undo does nothing in that
    // state.
    EXPECT_FALSE(host.canvas.isMouseDown());
    EXPECT_EQ(host.graphics().size(), 1);
}
