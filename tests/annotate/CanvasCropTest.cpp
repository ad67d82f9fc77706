/*
 * Checks how applying a crop changes the picture, the graphics on it and the undo stack, and how
 * the picture grows to take in graphics beyond its edges. The picture stays centred in the canvas,
 * so a change of size moves its corner. The graphics must move along to stay over the same part of
 * it.
 */
#include "annotate/CanvasHost.h"

#include "annotate/canvas/AnnotateImageView.h"
#include "annotate/canvas/AnnotationTool.h"
#include "annotate/graphics/Crop.h"

#include <gtest/gtest.h>

namespace {
constexpr int arrow = int(AnnotationTool::arrow);
constexpr int crop = int(AnnotationTool::crop);
} // namespace

// A 1000 x 600 picture centred in a 1440 x 900 canvas: it lies at (220, 150).
TEST(CanvasCropTest, ApplyingIsOneStepThatUndoesAndRedoes)
{
    CanvasHost host;
    ASSERT_EQ(host.canvas.currentImageRectPosition(), QRectF(220, 150, 1000, 600));
    Graphic* kept = host.draw(arrow, QPointF(310, 210), QPointF(400, 300));
    ASSERT_TRUE(kept);
    const GraphicHandles before = kept->handles();
    const int steps = host.undo()->stack()->count();

    host.draw(crop, QPointF(300, 200), QPointF(700, 500));
    ASSERT_TRUE(host.canvas.crop());
    // Drawing the rectangle is not a step to undo; only applying it adds one.
    EXPECT_EQ(host.undo()->stack()->count(), steps);
    host.key(Qt::Key_Return);
    EXPECT_EQ(host.canvas.crop(), nullptr);
    EXPECT_EQ(host.document.image()->size(), QSizeF(400, 300));
    EXPECT_EQ(host.canvas.currentImageRectPosition(), QRectF(520, 300, 400, 300));
    // The arrow keeps its place over the picture: the crop's corner moved to (520, 300).
    EXPECT_EQ(kept->handle(0), QPointF(530, 310));
    EXPECT_EQ(host.undo()->stack()->count(), steps + 1);
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("CropImage"));

    host.canvas.undo();
    EXPECT_EQ(host.document.image()->size(), QSizeF(1000, 600));
    // The one step holds both the picture and the handles, so a single undo brings back the two
    // together.
    EXPECT_EQ(kept->handles(), before);
    ASSERT_TRUE(host.undo()->redo());
    EXPECT_EQ(host.document.image()->size(), QSizeF(400, 300));
    EXPECT_EQ(kept->handle(0), QPointF(530, 310));
}

TEST(CanvasCropTest, GraphicsTouchingTheKeptAreaOnlyWithTheirBoxGoAndThePictureGrowsToTheRest)
{
    CanvasHost host;
    Graphic* inside = host.draw(arrow, QPointF(350, 250), QPointF(450, 350));
    // Its box overlaps the kept corner (700, 500); its stroke stays away.
    Graphic* boxOnly = host.draw(arrow, QPointF(640, 590), QPointF(760, 470));
    Graphic* outside = host.draw(arrow, QPointF(1000, 600), QPointF(1100, 700));
    ASSERT_TRUE(inside && boxOnly && outside);
    ASSERT_TRUE(boxOnly->drawingBounds().intersects(QRectF(300, 200, 400, 300)));

    host.draw(crop, QPointF(300, 200), QPointF(700, 500));
    host.doubleClick(QPointF(500, 350)); // inside the crop area: applies it
    EXPECT_EQ(host.canvas.crop(), nullptr);
    // The farther arrow stays although it touches nothing of the kept area, and it is the one the
    // picture then grows to hold.
    EXPECT_EQ(host.graphics(), (QList<Graphic*>{inside, outside}));

    // Grown back over the arrow beside it, within the image view.
    const QRectF image = host.canvas.currentImageRectPosition();
    EXPECT_GT(image.width(), 400);
    EXPECT_TRUE(image.adjusted(-1, -1, 1, 1).contains(outside->drawingBounds())) << image.width();
    EXPECT_TRUE(QRectF(0, 0, 1440, 900).contains(image));
    EXPECT_EQ(host.document.image()->size(), image.size());

    // Crop, removed arrow and growth are undone together by one call.
    host.canvas.undo();
    EXPECT_EQ(host.graphics().size(), 3);
    EXPECT_EQ(host.document.image()->size(), QSizeF(1000, 600));
}

TEST(CanvasCropTest, GrowingStopsAtTheCanvasEdgeAndNothingOutsideLeavesThePictureAlone)
{
    CanvasHost host;
    Graphic* far = host.draw(arrow, QPointF(300, 400), QPointF(400, 420));
    ASSERT_TRUE(far);
    // The arrow lies within the picture, so there is nothing to grow to.
    host.canvas.resizeCrop();
    EXPECT_EQ(host.document.image()->size(), QSizeF(1000, 600));
    EXPECT_EQ(far->handle(0), QPointF(300, 400));

    GraphicHandles moved = far->handles();
    moved[0] = QPointF(-20, 400);
    far->setHandles(moved);
    ASSERT_LT(far->drawingBounds().left(), 0);
    host.canvas.resizeCrop();
    // From x = 0 (not below) to the old right edge 1220.
    EXPECT_EQ(host.document.image()->size(), QSizeF(1220, 600));
    // The new width of 1220 is centred at (1440 - 1220) / 2 = 110. The old left edge of the grown
    // area was 0, so the arrow moves right by 110, from -20 to 90.
    EXPECT_EQ(host.canvas.currentImageRectPosition(), QRectF(110, 150, 1220, 600));
    EXPECT_EQ(far->handle(0), QPointF(-20 + 110, 400));
}

TEST(CanvasCropTest, ACropWithASideUnderOneDevicePixelIsNotApplied)
{
    CanvasHost host;
    host.draw(crop, QPointF(300, 200), QPointF(700, 500));
    ASSERT_TRUE(host.canvas.crop());
    // The thin rectangle is set directly, because a drag this small would lose its crop on
    // release.
    host.canvas.crop()->setHandlesFromRect(QRectF(300, 200, 0.4, 100));
    host.key(Qt::Key_Return);
    // A refused crop stays open, so it can still be enlarged or cancelled.
    EXPECT_TRUE(host.canvas.crop());
    EXPECT_EQ(host.document.image()->size(), QSizeF(1000, 600));

    // A tool change drops it; so does a release that leaves it too small.
    host.picker.setCurrentTool(arrow);
    EXPECT_EQ(host.canvas.crop(), nullptr);
    host.picker.setCurrentTool(crop);
    host.click(QPointF(500, 300));
    EXPECT_EQ(host.canvas.crop(), nullptr);
}
