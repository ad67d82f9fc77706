/*
 * Checks the geometry, mouse and key handling and painting of a crop rectangle on a 400 by 300
 * canvas where y grows upwards. The marks are numbered counterclockwise from the lower left
 * corner, so even numbers are corners and odd ones edge middles. Tests start from the same
 * rectangle in a new fixture, and a drag is a press on a mark followed by one move.
 */
#include "annotate/AnnotationTestWindow.h"

#include "annotate/graphics/Crop.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// A crop over a 400 x 300 canvas with the rectangle (100, 100, 100, 60).
struct CropFixture
{
    // Declared before the crop, which is handed its address, so the window is destroyed after the
    // crop.
    AnnotationTestWindow window{QSize(400, 300)};
    Crop crop;

    CropFixture()
    {
        crop.initAtPoint(QPointF(100, 100), &window);
        crop.setHandlesFromRect(QRectF(100, 100, 100, 60));
    }

    // Presses at one point and moves to the other in a single step. The result is the mark the
    // mouse holds afterwards, which differs from the pressed one when the rectangle was turned
    // over.
    int drag(int handle, QPointF from, QPointF to)
    {
        crop.mouseDownOnHandle(handle, from);
        return crop.resizeByMovingHandle(handle, to - from, to);
    }
};

} // namespace

TEST(CropTest, HandlesSitOnCornersAndEdgeMiddles)
{
    CropFixture f;
    const GraphicHandles& h = f.crop.handles();
    EXPECT_EQ(h[0], QPointF(100, 100));
    EXPECT_EQ(h[1], QPointF(150, 100));
    EXPECT_EQ(h[2], QPointF(200, 100));
    EXPECT_EQ(h[3], QPointF(200, 130));
    EXPECT_EQ(h[4], QPointF(200, 160));
    EXPECT_EQ(h[5], QPointF(150, 160));
    EXPECT_EQ(h[6], QPointF(100, 160));
    EXPECT_EQ(h[7], QPointF(100, 130));
    EXPECT_EQ(f.crop.frame(), QRectF(100, 100, 100, 60));
    // Middles go to the pixel grid, rounded up.
    f.crop.setHandlesFromRect(QRectF(0, 0, 101, 51));
    // Half of 101 is 50.5 and becomes 51, half of 51 is 25.5 and becomes 26; the corners stay
    // where they were.
    EXPECT_EQ(f.crop.handles()[1], QPointF(51, 0));
    EXPECT_EQ(f.crop.handles()[5], QPointF(51, 51));
    EXPECT_EQ(f.crop.handles()[3], QPointF(101, 26));
}

// A side dragged across its opposite makes that opposite side the fixed one. Mark 1 pulled from y
// 100 to 200 passes the top at 160, so the frame spans 160 to 200 and the mouse now holds the top
// mark, 5.
TEST(CropTest, MarksDraggedPastTheOppositeSideContinueMirrored)
{
    struct Case
    {
        const char* name;
        int handle;
        QPointF to;
        int answer;
        QRectF frame;
    };
    const Case cases[] = {
        {"bottom mark up past the top", 1, QPointF(150, 200), 5, QRectF(100, 160, 100, 40)},
        {"right mark left past the left", 3, QPointF(40, 130), 7, QRectF(40, 100, 60, 60)},
        {"corner 0 up and right past both", 0, QPointF(250, 220), 4, QRectF(200, 160, 50, 60)},
        {"corner 4 within", 4, QPointF(220, 170), 4, QRectF(100, 100, 120, 70)},
        // Beyond the canvas the rectangle stops at its edge.
        {"corner 4 beyond the canvas", 4, QPointF(900, 900), 4, QRectF(100, 100, 300, 200)},
        {"corner 0 below and left of the canvas", 0, QPointF(-50, -50), 0, QRectF(0, 0, 200, 160)},
    };
    for (const Case& c : cases) {
        // A drag changes the rectangle, so each row needs a fixture of its own.
        CropFixture f;
        const QPointF mark = f.crop.handles()[c.handle];
        EXPECT_EQ(f.drag(c.handle, mark, c.to), c.answer) << c.name;
        EXPECT_EQ(f.crop.frame(), c.frame) << c.name;
    }
}

// A point beyond one side but within its span takes that side's middle mark, as (150, 250) takes
// 5; a point beyond two sides takes the corner between them.
TEST(CropTest, ClicksOutsideGrabTheNearestCornerOrEdge)
{
    CropFixture f;
    struct Case
    {
        QPointF point;
        int handle;
    };
    const Case cases[] = {
        {QPointF(50, 50), 0},    {QPointF(150, 250), 5}, {QPointF(150, 20), 1}, {QPointF(300, 130), 3},
        {QPointF(20, 130), 7},   {QPointF(300, 250), 4}, {QPointF(20, 250), 6}, {QPointF(300, 20), 2},
        {QPointF(150, 130), -1},                        // inside, away from every mark
        {QPointF(103, 103), 0},  {QPointF(96, 130), 7}, // on marks, within their 6-point margin
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.crop.handleUnderPoint(c.point), c.handle) << c.point.x() << "," << c.point.y();
}

TEST(CropTest, MovingKeepsTheSizeAndStaysInTheCanvas)
{
    CropFixture f;
    // Handle -1 means the press hit no mark. The offset from the frame's origin is remembered, and
    // the moves below keep it.
    f.crop.mouseDownOnHandle(-1, QPointF(120, 110));
    EXPECT_EQ(f.crop.mouseDownOffset(), QPointF(20, 10));
    // The delta is zero, yet the frame moves: its origin is the mouse point less the offset, 150 -
    // 20 and 150 - 10. Further out the origin stops at 400 - 100 = 300 on the right and at 0 on
    // the left and bottom.
    f.crop.translateWithDelta(QPointF(), QPointF(150, 150));
    EXPECT_EQ(f.crop.frame(), QRectF(130, 140, 100, 60));
    f.crop.translateWithDelta(QPointF(), QPointF(1000, 150));
    EXPECT_EQ(f.crop.frame(), QRectF(300, 140, 100, 60));
    f.crop.translateWithDelta(QPointF(), QPointF(-5, -5));
    EXPECT_EQ(f.crop.frame(), QRectF(0, 0, 100, 60));
}

TEST(CropTest, ArrowKeysNudgeAndStopAtTheEdges)
{
    CropFixture f;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_TRUE(f.crop.handleKeyPress(&up));
    EXPECT_EQ(f.crop.frame(), QRectF(100, 101, 100, 60));
    QKeyEvent shiftUp(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier);
    f.crop.handleKeyPress(&shiftUp);
    EXPECT_EQ(f.crop.frame(), QRectF(100, 111, 100, 60));
    // Thirty steps of ten would reach y 411; the frame stops at 300 - 60 = 240 with its height
    // unchanged.
    for (int i = 0; i < 30; ++i)
        f.crop.handleKeyPress(&shiftUp);
    EXPECT_EQ(f.crop.frame(), QRectF(100, 240, 100, 60)); // flush with the top
    // The flag has the effect of Shift, turning a step of one into ten.
    f.crop.nudgeWithDelta(QPointF(-1, 0), true);
    EXPECT_EQ(f.crop.frame(), QRectF(90, 240, 100, 60));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // False tells the caller that the key was not used.
    EXPECT_FALSE(f.crop.handleKeyPress(&letter));
}

// One side of 11 is enough to keep the crop, even with no height at all, while 3 by 3 is dropped.
TEST(CropTest, SmallDragsEndTheCrop)
{
    struct Case
    {
        QSizeF size;
        bool kept;
    };
    for (const Case& c : {Case{QSizeF(3, 3), false}, Case{QSizeF(11, 1), true}, Case{QSizeF(11, 0), true}}) {
        CropFixture f;
        f.crop.setHandlesFromRect(QRectF(QPointF(10, 10), c.size));
        EXPECT_EQ(f.crop.didGetCreated(), c.kept) << c.size.width() << "x" << c.size.height();
    }
}

TEST(CropTest, PaintingDimsOutsideAndDrawsTheMarks)
{
    CropFixture f;
    FlippedCanvas canvas(QSize(400, 300));
    canvas.paint([&](QPainter& p) { f.crop.drawContents(p, nullptr); });
    EXPECT_EQ(canvas.pixel(150, 130), qRgb(255, 255, 255));       // inside
    // White under a black veil of 33 percent comes to about 171; the tolerance of 2 allows for
    // rounding.
    EXPECT_NEAR(qRed(canvas.pixel(20, 20)), 255 * (1 - 0.33), 2); // outside, dimmed
    EXPECT_EQ(canvas.pixel(102, 110), qRgb(0, 0, 0));             // inside the corner mark
    EXPECT_EQ(canvas.pixel(100, 110), qRgb(255, 255, 255));       // its white inner edge
    EXPECT_EQ(f.crop.cursorForHandle(1)->shape(), Qt::SizeVerCursor);
    EXPECT_EQ(f.crop.cursorForHandle(7)->shape(), Qt::SizeHorCursor);
    EXPECT_EQ(f.crop.cursorForHandle(2)->shape(), Qt::SizeFDiagCursor);
    // Marks end at 7. Beyond that there is no cursor, and the mark's path holds a lone starting
    // element with no line to draw.
    EXPECT_FALSE(f.crop.cursorForHandle(8).has_value());
    EXPECT_EQ(Crop::handlePath(9, QPointF(3, 4)).elementCount(), 1);
}
