/*
 * Checks which part of a prepared pixelated copy a Pixelate graphic paints, on screen and in
 * export, and how it behaves as a clickable, resizable object. The copy is a colour map in which a
 * pixel's colour gives its source position, so one painted pixel shows whether the copy was read
 * at the right place. The test window supplies the copy and the view size, and FlippedCanvas is
 * read with y growing upwards.
 */
#include "annotate/AnnotationTestWindow.h"

#include "annotate/graphics/Pixelate.h"

#include <gtest/gtest.h>

namespace {

GraphicHandles cornersOf(const QRectF& r)
{
    // QRectF calls the smaller y "top". With y up that is the lower edge, so the order is bottom
    // left, bottom right, top right, top left.
    GraphicHandles handles;
    handles[0] = r.topLeft();
    handles[1] = r.topRight();
    handles[2] = r.bottomRight();
    handles[3] = r.bottomLeft();
    return handles;
}

// A 600 x 400 point copy whose colour tells where a pixel came from: red grows
// with x, green with y (y up), in 10-point steps; two pixels per point.
QImage markedCopy()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    for (int row = 0; row < 800; ++row) {
        // Image rows run downwards, so row 799 gives y 0 and row 0 gives y 399. Halving turns
        // pixels into points.
        const int yUp = (799 - row) / 2;
        for (int column = 0; column < 1200; ++column)
            image.setPixel(column, row, qRgb((column / 2) / 10 * 4 % 256, yUp / 10 * 6 % 256, 0));
    }
    image.setDevicePixelRatio(2);
    return image;
}

QRgb markAt(double x, double y)
{
    // Must use the same formula as markedCopy. For (145, 95) it gives red 14 * 4 = 56 and green 9
    // * 6 = 54. Over 600 x 400 points the largest values are 236 and 234, so no colour wraps round
    // and repeats.
    return qRgb(static_cast<int>(x) / 10 * 4 % 256, static_cast<int>(y) / 10 * 6 % 256, 0);
}

} // namespace

TEST(PixelateTest, OnScreenTheCopyIsReadShiftedByTheCentring)
{
    AnnotationTestWindow window(QSize(1000, 800));
    window.imageView = QSizeF(1000, 800);
    window.pixelated = markedCopy();
    Pixelate pixelate;
    pixelate.setWindow(&window);
    pixelate.setHandles(cornersOf(QRectF(250, 250, 100, 50)));
    // The 600 x 400 copy is centred in the 1000 x 800 view, which leaves 200 points on each side:
    // 250 - 200 = 50 on both axes.
    EXPECT_EQ(pixelate.sourceRect(false), QRectF(50, 50, 100, 50));

    FlippedCanvas canvas(QSize(1000, 800));
    canvas.paint([&](QPainter& p) { pixelate.drawContents(p, nullptr, false, false); });
    EXPECT_EQ(canvas.pixel(255, 255), markAt(55, 55));
    EXPECT_EQ(canvas.pixel(345, 295), markAt(145, 95));
    EXPECT_EQ(canvas.pixel(245, 255), qRgb(255, 255, 255)); // outside the graphic
}

TEST(PixelateTest, InExportTheGraphicStandsInImageCoordinates)
{
    AnnotationTestWindow window;
    window.imageView = QSizeF(1000, 800);
    window.pixelated = markedCopy();
    Pixelate pixelate;
    pixelate.setWindow(&window);
    pixelate.setHandles(cornersOf(QRectF(50, 50, 100, 50)));
    // The view is still larger than the copy, so an unchanged rectangle shows that export leaves
    // out the 200-point shift.
    EXPECT_EQ(pixelate.sourceRect(true), QRectF(50, 50, 100, 50));

    FlippedCanvas canvas(QSize(600, 400));
    canvas.paint([&](QPainter& p) { pixelate.drawContents(p, nullptr, false, true); });
    EXPECT_EQ(canvas.pixel(55, 55), markAt(55, 55));
    EXPECT_EQ(canvas.pixel(145, 95), markAt(145, 95));
    // Without the content shown, the on-screen path also reads in place.
    window.contentShown = false;
    EXPECT_EQ(pixelate.sourceRect(false), QRectF(50, 50, 100, 50));
}

TEST(PixelateTest, WithoutACopyNothingIsPainted)
{
    Pixelate pixelate;
    // No window is set, so there is no copy to read from; drawing must cope with that and leave
    // the canvas white.
    pixelate.setHandles(cornersOf(QRectF(10, 10, 20, 20)));
    FlippedCanvas canvas(QSize(40, 40));
    canvas.paint([&](QPainter& p) { pixelate.drawContents(p, nullptr, false, false); });
    EXPECT_EQ(canvas.pixel(15, 15), qRgb(255, 255, 255));
}

TEST(PixelateTest, TheWholeAreaIsClickableAndOnlyGeometryIsUndoable)
{
    Pixelate pixelate;
    pixelate.setHandles(cornersOf(QRectF(10, 10, 50, 30)));
    EXPECT_EQ(pixelate.rect(), QRectF(10, 10, 50, 30));
    EXPECT_TRUE(pixelate.isContentsUnderPoint(QPointF(35, 25)));
    EXPECT_TRUE(pixelate.isContentsUnderPoint(QPointF(10, 10)));
    // The area spans x 10 to 60. The left and bottom edges belong to it, as (10, 10) shows, but
    // the right edge at 60 does not.
    EXPECT_FALSE(pixelate.isContentsUnderPoint(QPointF(60, 25)));
    EXPECT_TRUE(pixelate.isContentsInRect(QRectF(55, 35, 10, 10)));
    // Shares just the edge x = 60 with the graphic, which does not count, while the rectangle
    // before it overlaps by 5 x 5 points.
    EXPECT_FALSE(pixelate.isContentsInRect(QRectF(60, 10, 10, 10)));
    EXPECT_TRUE(pixelate.keyPathsForSettableValues().isEmpty());
    EXPECT_EQ(pixelate.keysForValuesToObserveForUndo(), QStringList{"handles"});
    EXPECT_EQ(pixelate.zIndex(), 1);

    // Kept-size rule and corner resizing as for shapes.
    for (const auto& [size, kept] : {std::pair{QSizeF(20, 0), true}, std::pair{QSizeF(3, 5), false}}) {
        Pixelate small;
        small.setHandles(cornersOf(QRectF(QPointF(0, 0), size)));
        EXPECT_EQ(small.didGetCreated(), kept);
    }
    // Handle 2, top right, goes from x 60 to 0, past the left edge at 10. It is now the top left
    // corner, so the answer is 3 and the width is 10.
    EXPECT_EQ(pixelate.resizeByMovingHandle(2, QPointF(-60, 0), QPointF()), 3);
    EXPECT_EQ(pixelate.rect(), QRectF(0, 10, 10, 30));
}
