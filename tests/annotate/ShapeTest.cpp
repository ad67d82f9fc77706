/*
 * Covers the geometry, hit testing and painting of outline shapes and spotlights, together with
 * the rubber band and the path test. The shapes are set up through their four corner handles and
 * then dragged, probed at points or painted on a small canvas whose pixels are compared.
 * Coordinates have y growing upwards, so the "top" of a QRectF is the lower edge here. A resize
 * must leave the handles in their fixed corner order and return the index of the corner now being
 * dragged, so that a drag can go on after the shape turns over.
 */
#include "annotate/AnnotationTestWindow.h"

#include "annotate/graphics/CornerHandles.h"
#include "annotate/graphics/OverlayCircle.h"
#include "annotate/graphics/OverlayRectangle.h"
#include "annotate/graphics/PathGeometry.h"
#include "annotate/graphics/Selection.h"
#include "annotate/graphics/ShapeCircle.h"
#include "annotate/graphics/ShapeRectangle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

GraphicHandles cornersOf(const QRectF& r)
{
    // The handles are in the order that expectNormalised checks: for (10, 10, 20, 10) they are
    // (10, 10), (30, 10), (30, 20) and (10, 20).
    GraphicHandles handles;
    handles[0] = r.topLeft();
    handles[1] = r.topRight();
    handles[2] = r.bottomRight();
    handles[3] = r.bottomLeft();
    return handles;
}

// Handle 0 bottom left, 1 bottom right, 2 top right, 3 top left (y up).
void expectNormalised(const Graphic& g, const QRectF& r)
{
    EXPECT_EQ(g.handle(0), QPointF(r.left(), r.top()));
    EXPECT_EQ(g.handle(1), QPointF(r.right(), r.top()));
    EXPECT_EQ(g.handle(2), QPointF(r.right(), r.bottom()));
    EXPECT_EQ(g.handle(3), QPointF(r.left(), r.bottom()));
}

} // namespace

TEST(ShapeTest, CornerDragsPastTheOppositeEdgeTurnTheShapeOver)
{
    struct Case
    {
        const char* name;
        int handle;
        QPointF delta;
        // The handle that the dragged corner has become, which differs from the one passed in when
        // the drag crosses an edge.
        int answer;
        QRectF result; // (x, y, w, h), y up
    };
    // The rectangle (10, 10) to (30, 20).
    const Case cases[] = {
        {"top right left past the left edge", 2, QPointF(-30, 0), 3, QRectF(0, 10, 10, 10)},
        {"bottom left up and right past both", 0, QPointF(30, 20), 2, QRectF(30, 20, 10, 10)},
        {"top right within", 2, QPointF(5, 5), 2, QRectF(10, 10, 25, 15)},
        {"bottom right down past the top", 1, QPointF(0, 15), 2, QRectF(10, 20, 20, 5)},
        {"to zero width", 1, QPointF(-20, 0), 1, QRectF(10, 10, 0, 10)},
    };
    for (const Case& c : cases) {
        ShapeRectangle shape;
        shape.setHandles(cornersOf(QRectF(10, 10, 20, 10)));
        EXPECT_EQ(shape.resizeByMovingHandle(c.handle, c.delta, QPointF()), c.answer) << c.name;
        expectNormalised(shape, c.result);
    }
}

TEST(ShapeTest, SmallDragsAreTakenBack)
{
    struct Case
    {
        QSizeF drag;
        bool kept;
    };
    // The rule is not a simple minimum: 3 x 5 is dropped although it has a longer side and
    // diagonal than 4 x 4, which is kept, and 20 x 0 is kept although its area is zero.
    const Case cases[] = {
        {QSizeF(20, 0), true}, {QSizeF(3, 5), false}, {QSizeF(4, 4), true}, {QSizeF(0, 0), false}};
    for (const Case& c : cases) {
        ShapeRectangle shape;
        shape.setSize(1);
        shape.setHandles(cornersOf(QRectF(QPointF(50, 50), c.drag)));
        // The same drags go through a spotlight, which must follow the same rule as the outline.
        OverlayCircle spotlight;
        spotlight.setHandles(cornersOf(QRectF(QPointF(50, 50), c.drag)));
        EXPECT_EQ(shape.didGetCreated(), c.kept) << c.drag.width() << "x" << c.drag.height();
        EXPECT_EQ(spotlight.didGetCreated(), c.kept);
    }
}

TEST(ShapeTest, OutlineIsHitInABandNotInTheMiddle)
{
    ShapeRectangle shape;
    shape.setSize(0);
    shape.setHandles(cornersOf(QRectF(100, 100, 100, 80)));
    EXPECT_TRUE(shape.isContentsUnderPoint(QPointF(97, 140)));   // 3 points outside the left edge
    EXPECT_TRUE(shape.isContentsUnderPoint(QPointF(150, 104)));  // just inside the bottom edge
    EXPECT_FALSE(shape.isContentsUnderPoint(QPointF(150, 140))); // the middle
    EXPECT_FALSE(shape.isContentsUnderPoint(QPointF(94, 140)));  // past the band
    // Bounds: the outline grown by 7 + half the size step.
    shape.setSize(2);
    // At size step 2 the margin is 7 + 1 = 8, so 100 becomes 92 and the sides 100 and 80 grow by
    // 16 to 116 and 96.
    EXPECT_EQ(shape.drawingBounds(), QRectF(92, 92, 116, 96));

    // A rubber band wholly inside does not select it; one across the outline does.
    EXPECT_FALSE(shape.isContentsInRect(QRectF(130, 120, 20, 20)));
    // Spans x 90 to 110 and so crosses the left edge at 100.
    EXPECT_TRUE(shape.isContentsInRect(QRectF(90, 120, 20, 20)));
    // Holds the shape completely without cutting its outline, and this must select it as well.
    EXPECT_TRUE(shape.isContentsInRect(QRectF(0, 0, 500, 500)));
}

TEST(ShapeTest, PathIntersectsRect)
{
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(100, 0);
    triangle.lineTo(0, 100);
    triangle.closeSubpath();
    struct Case
    {
        const char* name;
        QRectF rect;
        bool meets;
    };
    // The filled area is where x + y is at most 100. For (30, 30, 30, 30) the middle is (45, 45),
    // with sum 90, inside. For (40, 40, 30, 30) it is (55, 55), with sum 110, outside, although
    // the corner (40, 40) lies inside. The negative size covers the same area as (10, 10) to (20,
    // 20).
    const Case cases[] = {
        {"apart", QRectF(200, 200, 10, 10), false},
        {"touching edge only", QRectF(100, 0, 10, 10), false},
        {"zero height", QRectF(10, 10, 10, 0), false},
        {"holding the whole path", QRectF(-1, -1, 102, 102), true},
        {"exactly the bounds", QRectF(0, 0, 100, 100), true},
        {"inside the triangle", QRectF(10, 10, 10, 10), true},
        {"in the empty corner of the bounds", QRectF(80, 80, 15, 15), false},
        {"across the diagonal, middle inside", QRectF(30, 30, 30, 30), true},
        // One pixel samples the middle of the overlap: a corner alone does not count.
        {"across the diagonal, middle outside", QRectF(40, 40, 30, 30), false},
        {"negative size", QRectF(20, 20, -10, -10), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathGeometry::pathIntersectsRect(triangle, c.rect), c.meets) << c.name;
}

TEST(ShapeTest, SpotlightsDimEverythingOutsideTheirUnion)
{
    OverlayRectangle first;
    first.setHandles(cornersOf(QRectF(20, 20, 40, 40)));
    OverlayCircle second;
    second.setHandles(cornersOf(QRectF(40, 40, 40, 40)));
    FlippedCanvas canvas(QSize(120, 120));
    // Both spotlights go into one call because the dimming is cut by their union. Drawing one
    // overlay for each would darken the area that the other leaves clear.
    canvas.paint([&](QPainter& p) { Overlay::drawOverlay(p, {&first, &second}, QSizeF(120, 120)); });
    const QRgb undimmed = qRgb(255, 255, 255);
    EXPECT_EQ(canvas.pixel(30, 30), undimmed); // first only
    // (50, 50) is about 14 from the circle's centre (60, 60), inside its radius of 20, and also
    // inside the rectangle. An odd-even fill of the two would dim this spot.
    EXPECT_EQ(canvas.pixel(50, 50), undimmed); // overlap
    EXPECT_EQ(canvas.pixel(65, 65), undimmed); // second only
    // Outside: black at alpha 0.33 over white.
    const QRgb dimmed = canvas.pixel(5, 110);
    // 255 * 0.67 is about 171; the tolerance of 2 allows for rounding in the alpha and the
    // blending.
    EXPECT_NEAR(qRed(dimmed), 255 * (1 - 0.33), 2);
    EXPECT_EQ(canvas.pixel(100, 10), dimmed);
    EXPECT_EQ(canvas.pixel(75, 25), dimmed); // in neither, between them
}

TEST(ShapeTest, SpotlightBoundsAreTheCanvas)
{
    OverlayRectangle spotlight;
    spotlight.setHandles(cornersOf(QRectF(1, 1, 5, 5)));
    // The bounds come from the window's canvas and not from the handles, so without a window there
    // are none. The 5 x 5 spotlight later reports all of 640 x 480, since it dims everything
    // around itself.
    EXPECT_TRUE(spotlight.drawingBounds().isEmpty());
    AnnotationTestWindow window(QSize(640, 480));
    spotlight.setWindow(&window);
    EXPECT_EQ(spotlight.drawingBounds(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(spotlight.zIndex(), 2);
}

TEST(ShapeTest, ShapesPaintTheirOutlineAndShadowBelowIt)
{
    ShapeRectangle shape;
    shape.setColor(Qt::red);
    shape.setSize(2);
    shape.setHandles(cornersOf(QRectF(20, 30, 60, 40)));
    shape.setHasShadow(true);
    FlippedCanvas canvas(QSize(100, 100));
    canvas.paint([&](QPainter& p) { shape.drawContents(p, nullptr, false, false); });
    EXPECT_EQ(canvas.pixel(50, 30), qRgb(255, 0, 0));     // on the bottom edge
    EXPECT_EQ(canvas.pixel(50, 50), qRgb(255, 255, 255)); // inside: outline only
    // The shadow lies below the outline (y up), not above it.
    const QRgb belowBottom = canvas.pixel(50, 25);
    const QRgb aboveTop = canvas.pixel(50, 75);
    EXPECT_LT(qGreen(belowBottom), 255);
    EXPECT_LT(qGreen(belowBottom), qGreen(aboveTop));

    ShapeCircle colourless;
    // No colour is set on this shape, and drawing it must then leave the canvas white.
    colourless.setHandles(cornersOf(QRectF(20, 30, 60, 40)));
    FlippedCanvas blank(QSize(100, 100));
    blank.paint([&](QPainter& p) { colourless.drawContents(p, nullptr, false, false); });
    EXPECT_EQ(blank.image.pixel(50, 30), qRgb(255, 255, 255));
}

TEST(ShapeTest, RubberBandIsNormalised)
{
    struct Case
    {
        QPointF start;
        QPointF end;
        QRectF rect;
    };
    // The first case runs left and up, from (10, 10) to (4, 30): the origin takes the smaller
    // coordinates, (4, 10), and the size the differences, 6 x 20.
    const Case cases[] = {
        {QPointF(10, 10), QPointF(4, 30), QRectF(4, 10, 6, 20)},
        {QPointF(50, 50), QPointF(20, 10), QRectF(20, 10, 30, 40)},
        {QPointF(0, 0), QPointF(5, 5), QRectF(0, 0, 5, 5)},
    };
    for (const Case& c : cases) {
        Selection selection;
        selection.setStartPoint(c.start);
        // With just a start point the rectangle must stay null, so a press without a drag selects
        // no area.
        EXPECT_EQ(selection.rect(), QRectF());
        selection.setEndPoint(c.end);
        EXPECT_EQ(selection.rect(), c.rect);
    }
}

TEST(ShapeTest, CursorsByHandle)
{
    ShapeRectangle shape;
    // Handles 0 and 2, bottom left and top right, share the rising diagonal, and 1 and 3 the
    // falling one. Index -1 stands for no handle and gives the hand, while 4 is past the last
    // corner and gives no cursor.
    EXPECT_EQ(shape.cursorForHandle(0)->shape(), Qt::SizeBDiagCursor);
    EXPECT_EQ(shape.cursorForHandle(1)->shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(shape.cursorForHandle(2)->shape(), Qt::SizeBDiagCursor);
    EXPECT_EQ(shape.cursorForHandle(3)->shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(shape.cursorForHandle(-1)->shape(), Qt::OpenHandCursor);
    EXPECT_FALSE(shape.cursorForHandle(4).has_value());
}
