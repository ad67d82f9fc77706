/*
 * Checks the shape of arrows, lines and highlighters by placing their two end handles and reading
 * back the outline, the bounds, the hit tests or painted pixels. Most tests imitate a drag: handle
 * 0 stays where the mouse went down and handle 1 is moved to the mouse. Whether an arrow is
 * inverted, and its size, come from the shared user defaults when the drag helper builds it.
 */
#include "annotate/AnnotationTestWindow.h"

#include "annotate/graphics/ArrowGeometry.h"
#include "annotate/graphics/ArrowLine.h"
#include "annotate/graphics/ArrowNormal.h"
#include "annotate/graphics/Highlighter.h"

#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QPolygonF>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ArrowTest : public KivraTest
{
};

// The polygon of a drawn arrow, in order from the tip.
QPolygonF polygonOf(const Arrow& arrow)
{
    // A path with nothing in it gives an empty polygon, so callers must check the size before they
    // index into it.
    const QList<QPolygonF> polygons = arrow.drawingPath().toSubpathPolygons();
    return polygons.isEmpty() ? QPolygonF() : polygons.first();
}

// The text names the compared point, because a failure is reported from this helper and not from
// the line that called it. The tolerance takes up floating-point rounding.
void expectNear(const QPointF& actual, const QPointF& expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

// Handle 0 rests at the first point and handle 1 ends at the second. Inverted, the tip is at the
// second point; otherwise it is at the first.
std::unique_ptr<ArrowNormal> draggedArrow(QPointF from, QPointF to, bool inverted)
{
    // Both defaults are written before the arrow is created, so that they are in force when it is
    // set up. They are shared state, so each call sets both again.
    UserDefaults::standard().setBool("kInvertArrowKey", inverted);
    UserDefaults::standard().setInteger("size", 1);
    auto arrow = Graphic::createAtPoint<ArrowNormal>(from, nullptr);
    arrow->resizeByMovingHandle(1, to, false);
    return arrow;
}

} // namespace

TEST_F(ArrowTest, HundredPointArrowAtSizeOne)
{
    const auto arrow = draggedArrow(QPointF(0, 0), QPointF(100, 0), true);
    ASSERT_TRUE(arrow->isInverted());
    const QPolygonF p = polygonOf(*arrow);
    // Indexes up to 7 are read below. The size is only a lower limit, which leaves room for a
    // closing point after the eight corners.
    ASSERT_GE(p.size(), 8);
    // The outline is mirrored about the shaft: 1 pairs with 7, 2 with 6 and 3 with 5. The head
    // reaches back 24 from the tip (100 - 24 = 76) and 15 to each side, and the shaft narrows from
    // 3 each side at the head to 1.5 at the tail.
    expectNear(p[0], QPointF(100, 0), "tip");
    expectNear(p[1], QPointF(76, 15), "head corner");
    expectNear(p[7], QPointF(76, -15), "head corner");
    expectNear(p[2], QPointF(76, 3), "shaft at head");
    expectNear(p[6], QPointF(76, -3), "shaft at head");
    expectNear(p[3], QPointF(0, 1.5), "tail corner");
    expectNear(p[5], QPointF(0, -1.5), "tail corner");
    expectNear(p[4], QPointF(0, 0), "tail");
}

TEST_F(ArrowTest, ShortArrowIsOnlyItsHeadScaledDown)
{
    const auto arrow = draggedArrow(QPointF(0, 0), QPointF(12, 0), true);
    const QPolygonF p = polygonOf(*arrow);
    ASSERT_GE(p.size(), 8);
    expectNear(p[0], QPointF(12, 0), "tip");
    // A full head is 24 long, so 12 points leave room for half of it: its half width shrinks from
    // 15 to 7.5 and its base falls on the start point, with no shaft left.
    expectNear(p[1], QPointF(0, 7.5), "head corner");
    expectNear(p[7], QPointF(0, -7.5), "head corner");
    expectNear(p[4], QPointF(0, 0), "middle of the base");
}

TEST_F(ArrowTest, WithoutInversionTheTipIsAtTheMouseDownPoint)
{
    const auto arrow = draggedArrow(QPointF(0, 0), QPointF(100, 0), false);
    const QPolygonF p = polygonOf(*arrow);
    ASSERT_GE(p.size(), 8);
    expectNear(p[0], QPointF(0, 0), "tip");
    // The arrow now points the other way, so the head reaches from 0 to x = 24. Point 1 keeps its
    // side as seen along the arrow, which turns its y from 15 to -15.
    expectNear(p[1], QPointF(24, -15), "head corner");
    expectNear(p[4], QPointF(100, 0), "tail");
}

TEST_F(ArrowTest, ShiftSnapsTheMovedEndTo45Degrees)
{
    struct Case
    {
        double mouseAngle;
        double snapped;
    };
    // The angle goes to the nearest multiple of 45 and a half goes up: 22.5 / 45 is 0.5 and gives
    // 45, 337.5 / 45 is 7.5 and gives 360. 20 / 45 is 0.44 and falls back to 0.
    const Case cases[] = {{30, 45}, {20, 0}, {22.5, 45}, {-20, 0}, {100, 90}, {200, 180}, {337.5, 360}};
    const double pi = std::acos(-1.0);
    for (const Case& c : cases) {
        ArrowLine line;
        GraphicHandles ends;
        // Both ends start on the same point, so the snapped angle can come only from the fixed end
        // and the mouse.
        ends[0] = QPointF(10, 10);
        ends[1] = QPointF(10, 10);
        line.setHandles(ends);
        const QPointF mouse(10 + 50 * std::cos(c.mouseAngle * pi / 180),
                            10 + 50 * std::sin(c.mouseAngle * pi / 180));
        EXPECT_EQ(line.resizeByMovingHandle(1, mouse, true), 1);
        const QPointF end = line.handle(1);
        // Snapping turns the end around the fixed one but keeps the mouse's distance of 50; it
        // does not project the mouse onto the snapped direction.
        EXPECT_NEAR(ArrowGeometry::distanceBetweenPoints(QPointF(10, 10), end), 50, 1e-9) << c.mouseAngle;
        const QPointF expected(10 + 50 * std::cos(c.snapped * pi / 180),
                               10 + 50 * std::sin(c.snapped * pi / 180));
        expectNear(end, expected, "snapped end");
    }
    // Moving handle 0 snaps it around handle 1.
    ArrowLine line;
    GraphicHandles ends;
    ends[1] = QPointF(100, 100);
    line.setHandles(ends);
    line.resizeByMovingHandle(0, QPointF(100 - 40, 100 + 3), true);
    // The distance kept is the full one to the mouse, about 40.11, and not the 40 it lies to the
    // left.
    expectNear(line.handle(0), QPointF(100 - std::hypot(40.0, 3.0), 100), "handle 0 due west");
    // Angles: due east 360, due north 90.
    EXPECT_DOUBLE_EQ(ArrowGeometry::angleBetweenPoints(QPointF(0, 0), QPointF(5, 0)), 360);
    EXPECT_DOUBLE_EQ(ArrowGeometry::angleBetweenPoints(QPointF(0, 0), QPointF(0, 5)), 90);
}

TEST_F(ArrowTest, KeepsOnlyDragsLongerThanSevenPoints)
{
    for (const auto& [length, kept] : {std::pair{7.0, false}, std::pair{7.5, true}}) {
        Highlighter bar;
        // A new bar has both ends at the origin, so its length is the x given here. Exactly 7 is
        // still rejected.
        bar.resizeByMovingHandle(1, QPointF(length, 0), false);
        EXPECT_EQ(bar.didGetCreated(), kept) << length;
    }
}

TEST_F(ArrowTest, WidthsFollowTheZoomExceptTheHighlighters)
{
    AnnotationTestWindow window;
    window.magnification = 2.0;
    Highlighter bar;
    bar.setWindow(&window);
    bar.setSize(2);
    bar.resizeByMovingHandle(1, QPointF(100, 0), false);
    EXPECT_EQ(bar.strokeWidth(), 48);
    // 48 wide, ends bulging 0.75 w beyond the handles.
    const QRectF barBounds = bar.drawingPath().boundingRect();
    // 0.75 x 48 is 36, so the bar runs from 0 - 36 to 100 + 36.
    EXPECT_NEAR(barBounds.height(), 48, 1e-9);
    EXPECT_NEAR(barBounds.left(), -36, 1e-9);
    EXPECT_NEAR(barBounds.right(), 136, 1e-9);

    ArrowLine line;
    line.setWindow(&window);
    line.setSize(2);
    line.resizeByMovingHandle(1, QPointF(100, 0), false);
    EXPECT_EQ(line.strokeWidth(), 4);
    // The ends of a plain line are flat: the box stops at the handles, 0 and 100, and only the
    // width of 4 spreads, 2 to each side.
    EXPECT_EQ(line.drawingPath().boundingRect(), QRectF(0, -2, 100, 4));
}

TEST_F(ArrowTest, LinesAreHitFiveBeyondTheirEdge)
{
    ArrowLine line;
    line.setSize(0);
    line.resizeByMovingHandle(1, QPointF(100, 0), false);
    EXPECT_TRUE(line.isContentsUnderPoint(QPointF(50, 4)));
    EXPECT_TRUE(line.isContentsUnderPoint(QPointF(50, -4)));
    EXPECT_FALSE(line.isContentsUnderPoint(QPointF(50, 7)));
    // A wide highlighter is hit inside its bar too.
    Highlighter bar;
    bar.setSize(2);
    bar.resizeByMovingHandle(1, QPointF(100, 0), false);
    // Half of the 48 wide bar is 24, and 5 more make 29: 20 is a hit and 35 is not.
    EXPECT_TRUE(bar.isContentsUnderPoint(QPointF(50, 20)));
    EXPECT_FALSE(bar.isContentsUnderPoint(QPointF(50, 35)));
    // A bare arrow has no outline: never hit, no bounds.
    Arrow bare;
    bare.resizeByMovingHandle(1, QPointF(100, 0), false);
    EXPECT_FALSE(bare.isContentsUnderPoint(QPointF(50, 0)));
    EXPECT_TRUE(bare.drawingBounds().isEmpty());
}

TEST_F(ArrowTest, HighlighterPaintsTranslucentWithoutShadow)
{
    Highlighter bar;
    bar.setColor(Qt::blue);
    bar.setHasShadow(true);
    bar.setSize(0);
    bar.resizeByMovingHandle(1, QPointF(80, 50), false);
    // Handle 0 is still at the origin. The handles are read, changed and set back as a whole,
    // which makes the bar level at y 50.
    GraphicHandles ends = bar.handles();
    ends[0] = QPointF(20, 50);
    bar.setHandles(ends);
    FlippedCanvas canvas(QSize(100, 100));
    canvas.paint([&](QPainter& p) { bar.drawContents(p, nullptr, false, false); });
    const QRgb inside = canvas.pixel(50, 50);
    // Blue at 30 percent over white leaves 70 percent of the red, about 178, while blue is full in
    // both colours and stays at 255.
    EXPECT_NEAR(qRed(inside), 255 * 0.7, 2);
    EXPECT_NEAR(qBlue(inside), 255, 1);
    // No shadow below the bar (16 wide: edge at y 42).
    EXPECT_EQ(canvas.pixel(50, 39), qRgb(255, 255, 255));
}

TEST_F(ArrowTest, MovingAnEndJumpsToTheMouse)
{
    ArrowNormal arrow;
    arrow.setSize(1);
    GraphicHandles ends;
    ends[1] = QPointF(50, 0);
    arrow.setHandles(ends);
    // The point the end was grabbed at, (3, 3), must not count. Moving by the difference would put
    // the end at (-13, 2).
    EXPECT_EQ(arrow.resizeByMovingHandle(0, QPointF(3, 3), QPointF(-10, 5)), 0);
    EXPECT_EQ(arrow.handle(0), QPointF(-10, 5));
    EXPECT_EQ(arrow.handle(1), QPointF(50, 0));
    // Other numbers move no end.
    EXPECT_EQ(arrow.resizeByMovingHandle(5, QPointF(), QPointF(99, 99)), 5);
    EXPECT_EQ(arrow.handle(0), QPointF(-10, 5));
    arrow.translateWithDelta(QPointF(1, 2), QPointF());
    EXPECT_EQ(arrow.handle(0), QPointF(-9, 7));
    EXPECT_EQ(arrow.handle(1), QPointF(51, 2));
    EXPECT_EQ(arrow.cursorForHandle(1)->shape(), Qt::SizeAllCursor);
    // Numbers that are no end differ: -1 has the open hand, while 2 has no cursor at all, so a
    // caller must test the result before using it.
    EXPECT_EQ(arrow.cursorForHandle(-1)->shape(), Qt::OpenHandCursor);
    EXPECT_FALSE(arrow.cursorForHandle(2).has_value());
}

TEST_F(ArrowTest, AMovedArrowPaintsItsShadowAsAFreshArrowDoes)
{
    // Whole pixels move the shadow painted before; a fraction blurs it again.
    const QPointF shifts[] = {QPointF(30, 20), QPointF(10.5, 0.25)};
    for (const QPointF shift : shifts) {
        const auto paint = [](const ArrowNormal& arrow) {
            FlippedCanvas canvas(QSize(200, 160));
            canvas.paint([&](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                arrow.drawContents(p, nullptr, false, false);
            });
            return canvas.image;
        };
        auto moved = draggedArrow(QPointF(40, 40), QPointF(120, 90), false);
        moved->setHasShadow(true);
        // This first painting is needed for more than the picture: it gives the arrow a shadow
        // painted before the move, which a fresh arrow lacks.
        const QImage before = paint(*moved);
        moved->translateWithDelta(shift, QPointF());
        auto fresh = draggedArrow(QPointF(40, 40) + shift, QPointF(120, 90) + shift, false);
        fresh->setHasShadow(true);
        const QImage expected = paint(*fresh);
        // Without this, an arrow that had not moved at all could pass the comparison below.
        ASSERT_NE(expected, before);
        const QImage painted = paint(*moved);
        int largest = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QRgb a = painted.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            }
        // One step in a channel is allowed for rounding; a shadow left in the old place would
        // differ by far more.
        EXPECT_LE(largest, 1) << shift.x() << "," << shift.y();
    }
}
