/*
 * Checks how two frames are joined into one picture, using plain red and blue images so that the
 * seam can be found by colour alone. One function makes a taller picture from both frames with a
 * given overlap, and the other lays the second image over the first without changing its size.
 * Failures are checked by their null result together with the one log line they leave.
 */
#include "foundation/ui/images/ImageStacking.h"
#include "support/LogCapture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace {

QImage filledImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The first row, from the top, that is not `colour` in column x; the height when all are.
int firstRowNot(const QImage& image, int x, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) != colour)
            return y;
    return image.height();
}

TEST(ImageStackingTest, DrawStacksTheTopAboveTheBottomWhichCoversTheOverlap)
{
    // The height is 50 + 50 - 10 = 90, and the bottom frame starts at row 40, hiding the last ten
    // rows of the top one.
    const QImage result =
        ImageStacking::draw(filledImage(100, 50, Qt::red), filledImage(100, 50, Qt::blue), 10);
    ASSERT_EQ(result.size(), QSize(100, 90));
    EXPECT_EQ(result.devicePixelRatio(), 1.0);
    for (const int x : {0, 50, 99}) {
        EXPECT_EQ(firstRowNot(result, x, Qt::red), 40);
        for (int y = 40; y < 90; ++y)
            ASSERT_EQ(result.pixelColor(x, y), QColor(Qt::blue)) << x << "," << y;
    }
    // A narrower bottom frame is stretched to the top frame's width.
    const QImage stretched =
        ImageStacking::draw(filledImage(100, 50, Qt::red), filledImage(40, 30, Qt::blue), 0);
    // Only the width is stretched: the blue frame keeps its 30 rows, giving 50 + 30 = 80, where
    // keeping its proportions would have made it 75 high.
    ASSERT_EQ(stretched.size(), QSize(100, 80));
    EXPECT_EQ(stretched.pixelColor(99, 79), QColor(Qt::blue));
    EXPECT_EQ(stretched.pixelColor(99, 49), QColor(Qt::red));
}

TEST(ImageStackingTest, DrawScalesByTheTopImagesPixelRatio)
{
    QImage top = filledImage(200, 100, Qt::red);
    top.setDevicePixelRatio(2);
    QImage bottom = filledImage(200, 100, Qt::blue);
    bottom.setDevicePixelRatio(2);
    // The overlap is in points. At ratio 2 the 10 points are 20 pixels, so the height is 100 + 100
    // - 20 = 180 and blue begins at row 80.
    const QImage result = ImageStacking::draw(top, bottom, 10);
    ASSERT_EQ(result.size(), QSize(200, 180));
    EXPECT_EQ(firstRowNot(result, 100, Qt::red), 80);
}

TEST(ImageStackingTest, DrawWithCropLaysTheOverlayOverTheBaseAndKeepsItsSize)
{
    const QImage base = filledImage(100, 50, Qt::red);
    // The offset is measured up from the base's bottom edge to the overlay's top. With 15 the
    // overlay starts at row 50 - 15 = 35, and its 20 rows are cut off at 49. With 40 it fills rows
    // 10 to 19. With 70 it would end above row 0, and with 0 it starts just below the picture, so
    // neither shows.
    const struct
    {
        QImage overlay;
        int offset;
        int firstBlueRow;
        int lastBlueRow;
    } cases[] = {
        {filledImage(100, 20, Qt::blue), 15, 35, 49}, {filledImage(30, 20, Qt::blue), 20, 30, 49},
        {filledImage(100, 10, Qt::blue), 40, 10, 19}, {filledImage(100, 10, Qt::blue), 70, -1, -1},
        {filledImage(100, 10, Qt::blue), 0, -1, -1},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.offset);
        const QImage result = ImageStacking::drawWithCrop(base, item.overlay, item.offset);
        ASSERT_EQ(result.size(), base.size());
        for (int y = 0; y < result.height(); ++y) {
            // A pair of -1 matches no row, which means that the base must stay red all the way
            // down.
            const bool blue = y >= item.firstBlueRow && y <= item.lastBlueRow;
            // The last column also proves that the overlay 30 wide was stretched to the base's
            // width.
            EXPECT_EQ(result.pixelColor(99, y), QColor(blue ? Qt::blue : Qt::red)) << y;
        }
    }
}

TEST(ImageStackingTest, AFailedStepLogsItAndGivesNoImage)
{
    const QImage frame = filledImage(10, 10, Qt::red);
    // Begins like a PNG but stops before the eight-byte signature is complete, so decoding gives a
    // null image.
    const QImage truncated = QImage::fromData(QByteArray("\x89PNG\r\n"));
    // Two frames 10 high with an overlap of 20 leave a height of 0, and an overlap of 30 leaves
    // -10; neither can be drawn on.
    const struct
    {
        std::function<QImage()> call;
        QString line;
    } cases[] = {
        {[&] { return ImageStacking::drawWithCrop(QImage(), frame, 2); }, "[drawWithCrop] cgImage failed"},
        {[&] { return ImageStacking::drawWithCrop(truncated, frame, 2); }, "[drawWithCrop] cgImage failed"},
        {[&] { return ImageStacking::draw(QImage(), frame, 2); }, "[draw] cgImage failed"},
        {[&] { return ImageStacking::draw(frame, frame, 20); }, "[draw] context failed"},
        {[&] { return ImageStacking::draw(frame, frame, 30); }, "[draw] context failed"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.line.toStdString());
        // Created before the call so that its message is caught, and anew for each case so that
        // the count of one covers that call only.
        LogCapture log;
        EXPECT_TRUE(item.call().isNull());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().first().message, item.line);
        EXPECT_EQ(log.lines().first().level, spdlog::level::info);
    }
}

} // namespace
