/*
 * Checks the picture operations against small synthetic images whose right answer can be worked
 * out by hand or by formula. Helpers in the unnamed namespace build a plain or a gradient picture,
 * and the tests pass it through ImageOperations or ImageFilters and read back single pixels.
 * Blurring is judged by two independent yardsticks, a direct Gaussian sum and the error function,
 * with a small tolerance for rounding. Sizes are compared both in pixels and in points, because a
 * result that loses its device pixel ratio would still hold the right pixels. The tests share no
 * state and can run in any order.
 */
#include "foundation/ui/images/ImageOperations.h"
#include "foundation/ui/images/ImageFilters.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QImage filledImage(int width, int height, QColor colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// A smooth opaque picture whose every pixel differs from its neighbours.
QImage gradientImage(int width, int height)
{
    // For the 100 × 60 picture red reaches 198 and green 236, so neither wraps and each pixel has
    // a colour of its own; only blue wraps round at 256.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 2 % 256, y * 4 % 256, (x * y) % 256));
    return image;
}

// Gives the largest difference found in any one channel, alpha included, not a sum. A limit of 1
// therefore lets all four channels be off by one level at the same time, but none by two.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// The Gaussian of standard deviation `radius` at pixel (x, y), taps past the
// edges reading the nearest edge pixel, worked out the long way.
QRgb referenceBlur(const QImage& image, double radius, int x, int y)
{
    // Three standard deviations out, the weight along an axis has fallen to exp(-4.5), about
    // 0.011, so the rest is cut off. Radius 1 reads 7 × 7 pixels. The radius must be above zero,
    // or the weight below becomes 0 / 0.
    const int reach = int(std::ceil(3 * radius));
    double sums[4] = {0, 0, 0, 0};
    double total = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const double weight = std::exp(-(dx * dx + dy * dy) / (2 * radius * radius));
            // Clamping repeats the border pixel and also lets x and y themselves lie outside the
            // picture: with width 100, x = 100 reads column 99 for any dx from -1 up.
            const QRgb pixel = image.pixel(std::clamp(x + dx, 0, image.width() - 1),
                                           std::clamp(y + dy, 0, image.height() - 1));
            sums[0] += weight * qRed(pixel);
            sums[1] += weight * qGreen(pixel);
            sums[2] += weight * qBlue(pixel);
            sums[3] += weight * qAlpha(pixel);
            total += weight;
        }
    // Dividing by the weights actually used makes up for the cut-off tails, so a plain colour
    // comes out unchanged instead of slightly darker.
    return qRgba(int(std::lround(sums[0] / total)), int(std::lround(sums[1] / total)),
                 int(std::lround(sums[2] / total)), int(std::lround(sums[3] / total)));
}

// The rectangle must be non-empty and lie inside the image, as its top left pixel is read before
// the loops. QRect's right and bottom are the last column and row within it, hence the <= in both
// loops.
bool uniform(const QImage& image, const QRect& rect)
{
    const QRgb first = image.pixel(rect.topLeft());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

TEST(ImageOperationsTest, PixellationUsesCellsOfTenTimesTheMultiplierCentredOnThePicture)
{
    // 100 × 60 with multiplier 2: cells of 20 whose lines run through (50, 30),
    // so columns break at 10, 30, 50, 70, 90 and rows at 10, 30, 50.
    const QImage source = gradientImage(100, 60);
    const QImage result = ImageOperations::pixelateImage(source, 2);
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.size(), source.size());
    // The grid starts from the centre, so the picture's borders cut the outer cells: the first
    // column is only 10 wide, while those between 10 and 90 have the full 20.
    const QList<int> columnEdges = {0, 10, 30, 50, 70, 90, 100};
    const QList<int> rowEdges = {0, 10, 30, 50, 60};
    for (int column = 0; column + 1 < columnEdges.size(); ++column) {
        for (int row = 0; row + 1 < rowEdges.size(); ++row) {
            // A QRect made from two points includes both, so the next edge less one is the last
            // pixel: edges 10 and 30 give columns 10 to 29.
            const QRect cell(QPoint(columnEdges[column], rowEdges[row]),
                             QPoint(columnEdges[column + 1] - 1, rowEdges[row + 1] - 1));
            EXPECT_TRUE(uniform(result, cell)) << column << "," << row;
            // Neighbouring cells must differ as well; without this a result of one single colour
            // would pass the uniform check.
            if (column > 0) {
                EXPECT_NE(result.pixel(cell.left(), cell.top()), result.pixel(cell.left() - 1, cell.top()));
            }
            if (row > 0) {
                EXPECT_NE(result.pixel(cell.left(), cell.top()), result.pixel(cell.left(), cell.top() - 1));
            }
        }
    }
    // Every cell takes the picture blurred with radius 1 at its middle pixel,
    // edges extended, even where that middle lies outside the picture.
    const QList<int> middlesX = {0, 20, 40, 60, 80, 100};
    // A cut cell keeps the middle of its full size. The last column spans 90 to 110, so its middle
    // is 100, one past the last pixel, and the first spans -10 to 10 around 0.
    const QList<int> middlesY = {0, 20, 40, 60};
    for (int column = 0; column < middlesX.size(); ++column)
        for (int row = 0; row < middlesY.size(); ++row) {
            // Any pixel of a cell will do, since the cells were shown to be uniform; this takes
            // the top left one. Column 5 is read at x = 90 and compared with the blur at x = 100.
            const QPoint inCell(std::min(columnEdges[column], 99), std::min(rowEdges[row], 59));
            EXPECT_LE(channelDistance(result.pixel(inCell),
                                      referenceBlur(source, 1.0, middlesX[column], middlesY[row])),
                      1)
                << middlesX[column] << "," << middlesY[row];
        }
    // A blur far wider than the picture still ends, with one colour per cell.
    const QImage wide = ImageOperations::pixelateImage(source, 1e12);
    ASSERT_EQ(wide.size(), source.size());
    // With cells this large the only grid lines left in the picture are the two through (50, 30),
    // so the top left quarter, columns 0 to 49 and rows 0 to 29, is a single cell.
    EXPECT_TRUE(uniform(wide, QRect(0, 0, 50, 30)));
    // The middle cells agree with blurring the whole picture first.
    const QImage blurred = ImageFilters::gaussianBlurred(source, 1.0);
    // These four middles lie inside the picture, so the separately blurred image has a pixel to
    // compare at the same place.
    for (const QPoint middle : {QPoint(20, 20), QPoint(40, 40), QPoint(60, 20), QPoint(80, 40)})
        EXPECT_LE(channelDistance(result.pixel(middle), blurred.pixel(middle)), 1)
            << middle.x() << "," << middle.y();
}

TEST(ImageOperationsTest, PixellationBlursWithoutDarkeningEdgesAndKeepsPointSizeAndAlpha)
{
    // A one-pixel checkerboard blurred with radius 1 is mid grey in every cell.
    QImage checker(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage grey = ImageOperations::pixelateImage(checker, 2);
    // Half the pixels are 0 and half 255, which averages 127.5. Sampling without blurring would
    // give one of the two extremes, far outside the margin of 6.
    for (const QPoint point : {QPoint(0, 0), QPoint(31, 31), QPoint(63, 63)})
        EXPECT_NEAR(qRed(grey.pixel(point)), 128, 6);

    // A plain colour stays exactly that colour up to the edges, transparency included.
    const struct
    {
        QColor colour;
        QImage::Format format;
    } plains[] = {
        {QColor(200, 30, 90), QImage::Format_RGB32},
        {QColor(200, 30, 90, 128), QImage::Format_ARGB32},
        {QColor(0, 0, 0, 0), QImage::Format_ARGB32_Premultiplied},
        {QColor(10, 250, 10), QImage::Format_RGB888},
    };
    for (const auto& plain : plains) {
        QImage image = filledImage(90, 50, plain.colour, plain.format);
        image.setDevicePixelRatio(2);
        // A multiplier of 5.12 makes cells 51.2 pixels wide, so this also covers a cell size that
        // is not a whole number.
        const QImage result = ImageOperations::pixelateImage(image, 5.12);
        ASSERT_FALSE(result.isNull());
        EXPECT_EQ(result.deviceIndependentSize(), QSizeF(45, 25));
        EXPECT_TRUE(uniform(result, result.rect()));
        // pixelColor returns the colour with premultiplication undone, whereas pixel would return
        // the stored values of a premultiplied image, which can't be compared with the QColor put
        // in.
        EXPECT_LE(channelDistance(result.pixelColor(0, 0).rgba(), plain.colour.rgba()), 1)
            << plain.colour.name(QColor::HexArgb).toStdString();
    }
}

TEST(ImageOperationsTest, GaussianBlurHasTheRadiusAsItsStandardDeviation)
{
    // A black-to-white step at x = 20 blurs to the normal distribution's curve.
    QImage step(40, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x)
            step.setPixel(x, y, x < 20 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    for (const double radius : {1.0, 2.56, 4.0}) {
        const QImage blurred = ImageFilters::gaussianBlurred(step, radius);
        for (int x = 0; x < 40; ++x) {
            // The step lies between the centres of columns 19 and 20, at 19.5. For radius 1 and x
            // = 20 the formula gives about 176, while weights sampled at whole pixels give about
            // 178; the margin of 4 leaves room for that difference.
            const double expected = 255.0 * 0.5 * std::erfc(-(x - 19.5) / (radius * std::sqrt(2.0)));
            EXPECT_NEAR(qRed(blurred.pixel(x, 4)), expected, 4) << "radius " << radius << " x " << x;
        }
        // Even at radius 4 the outer columns are almost five standard deviations from the step, so
        // they must be exactly black and white. White fading at the border would show up here.
        EXPECT_EQ(qRed(blurred.pixel(0, 0)), 0);
        EXPECT_EQ(qRed(blurred.pixel(39, 7)), 255);
    }
    EXPECT_EQ(ImageFilters::gaussianBlurred(step, 0), step);

    // A picture large enough to be blurred on several threads: the step down
    // 4000 rows blurs to the same curve on every row, the first and last too.
    QImage tall(400, 4000, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tall.height(); ++y)
        for (int x = 0; x < tall.width(); ++x)
            tall.setPixel(x, y, x < 200 ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255));
    const QImage blurred = ImageFilters::gaussianBlurred(tall, 4.0);
    for (int x = 0; x < tall.width(); ++x) {
        const double expected = 255.0 * 0.5 * std::erfc(-(x - 199.5) / (4.0 * std::sqrt(2.0)));
        ASSERT_NEAR(qRed(blurred.pixel(x, 0)), expected, 4) << "x " << x;
    }
    // Row 0 has just been checked against the curve and all input rows are alike, so equal bytes
    // carry that result to the other rows. A seam where two threads' shares meet would differ.
    // ASSERT stops at the first bad row instead of reporting thousands.
    for (int y = 1; y < tall.height(); ++y)
        ASSERT_EQ(
            std::memcmp(blurred.constScanLine(y), blurred.constScanLine(0), size_t(blurred.bytesPerLine())),
            0)
            << "row " << y;
}

TEST(ImageOperationsTest, CroppingKeepsThePartInsideThePicture)
{
    // At 40 × 30 red is 2x and green is 4y without wrapping, so a colour identifies one position
    // and two matching corners prove where the crop was taken.
    const QImage source = gradientImage(40, 30);
    const struct
    {
        // The expected area is the overlap with the picture. QRect(-5, -5, 20, 10) covers columns
        // -5 to 14 and rows -5 to 4, of which 15 × 5 pixels from (0, 0) remain.
        QRect rect;
        QRect expected;
    } cases[] = {
        {QRect(5, 6, 10, 8), QRect(5, 6, 10, 8)},
        {QRect(-5, -5, 20, 10), QRect(0, 0, 15, 5)},
        {QRect(30, 20, 50, 50), QRect(30, 20, 10, 10)},
        {QRect(0, 0, 40, 30), QRect(0, 0, 40, 30)},
        {QRect(50, 50, 5, 5), QRect()},
        {QRect(5, 5, 0, 5), QRect()},
    };
    for (const auto& item : cases) {
        const QImage cropped = ImageFilters::cropped(source, item.rect);
        // With no overlap or no width the expected QRect() has size 0 × 0, the size of a null
        // image, and there are no corner pixels to read.
        ASSERT_EQ(cropped.size(), item.expected.size());
        if (!item.expected.isEmpty()) {
            EXPECT_EQ(cropped.pixel(0, 0), source.pixel(item.expected.topLeft()));
            EXPECT_EQ(cropped.pixel(cropped.width() - 1, cropped.height() - 1),
                      source.pixel(item.expected.bottomRight()));
        }
    }
}

TEST(ImageOperationsTest, FlipsMirrorOneOrBothAxes)
{
    QImage image = filledImage(40, 40, Qt::white);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    image.setDevicePixelRatio(2);
    const QRgb red = qRgb(255, 0, 0);
    // Despite its name, flipVertical mirrors both axes: the red top left quarter ends up at the
    // bottom right, as after a half turn.
    const QImage turned = ImageOperations::flipVertical(image);
    EXPECT_EQ(turned.pixel(30, 30), red);
    EXPECT_NE(turned.pixel(5, 5), red);
    EXPECT_NE(turned.pixel(5, 30), red);
    // flippedImage reverses the rows only, so the red quarter moves straight down to the bottom
    // left.
    const QImage flipped = ImageOperations::flippedImage(image);
    EXPECT_EQ(flipped.pixel(5, 30), red);
    EXPECT_NE(flipped.pixel(5, 5), red);
    EXPECT_NE(flipped.pixel(30, 30), red);
    EXPECT_EQ(turned.deviceIndependentSize(), QSizeF(20, 20));
    EXPECT_EQ(flipped.deviceIndependentSize(), QSizeF(20, 20));
}

TEST(ImageOperationsTest, TintsKeepEachPixelsAlpha)
{
    // One opaque, one half transparent and one fully transparent pixel, so a tint that filled the
    // whole rectangle would be caught by the alpha check.
    QImage shape(3, 1, QImage::Format_ARGB32);
    shape.setPixel(0, 0, qRgba(10, 200, 30, 255));
    shape.setPixel(1, 0, qRgba(10, 200, 30, 128));
    shape.setPixel(2, 0, qRgba(0, 0, 0, 0));
    const QColor blue(0, 0, 255);
    const QImage tinted = ImageOperations::tintImageWithColor(shape, blue);
    const QImage forced = ImageOperations::imageWithForcedTint(shape, blue);
    const QImage shaped = ImageOperations::imageTintedWithColor(shape, blue);
    for (const QImage* result : {&tinted, &forced, &shaped}) {
        ASSERT_EQ(result->size(), shape.size());
        for (int x = 0; x < 3; ++x) {
            const QRgb pixel = result->pixelColor(x, 0).rgba();
            EXPECT_EQ(qAlpha(pixel), qAlpha(shape.pixel(x, 0))) << x;
            // A fully transparent pixel has no colour worth comparing. For the others a difference
            // of 1 is allowed, as premultiplying at alpha 128 and undoing it can round.
            if (qAlpha(pixel) > 0) {
                EXPECT_LE(channelDistance(pixel, qRgba(0, 0, 255, qAlpha(pixel))), 1) << x;
            }
        }
    }
    EXPECT_FALSE(ImageOperations::isTemplate(forced));

    // Only a template image takes the tint; any other comes back as it is.
    EXPECT_EQ(ImageOperations::imageWithTint(shape, blue).cacheKey(), shape.cacheKey());
    // The same pixels with the template mark do get tinted, and the result no longer carries the
    // mark, so by the rule above a further imageWithTint would leave it alone.
    const QImage templated = ImageOperations::withTemplateMark(shape, true);
    const QImage fromTemplate = ImageOperations::imageWithTint(templated, blue);
    EXPECT_EQ(fromTemplate.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_FALSE(ImageOperations::isTemplate(fromTemplate));
}

TEST(ImageOperationsTest, AWindowSnapshotHasATransparentBottomLeftPixel)
{
    const auto withPixel = [](QPoint point, QRgb value, qreal ratio) {
        QImage image = filledImage(20, 10, Qt::white);
        image.setPixel(point, value);
        image.setDevicePixelRatio(ratio);
        return image;
    };
    // Rows count downwards, so in a picture 10 high the bottom left pixel is (0, 9). Its alpha
    // must be exactly 0; a value of 1 does not count. At ratio 2 the picture is only 5 points
    // high, so a lookup that mixed points with pixels would read the wrong row.
    const struct
    {
        const char* name;
        QImage image;
        bool expected;
    } cases[] = {
        {"transparent bottom-left", withPixel({0, 9}, qRgba(0, 0, 0, 0), 1), true},
        {"at ratio 2", withPixel({0, 9}, qRgba(0, 0, 0, 0), 2), true},
        {"nearly transparent", withPixel({0, 9}, qRgba(0, 0, 0, 1), 1), false},
        {"transparent top-left only", withPixel({0, 0}, qRgba(0, 0, 0, 0), 1), false},
        {"transparent bottom-right only", withPixel({19, 9}, qRgba(0, 0, 0, 0), 1), false},
        {"opaque screen capture", filledImage(20, 10, Qt::black, QImage::Format_RGB32), false},
        {"no image", QImage(), false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ImageOperations::isWindowSnapshot(item.image), item.expected) << item.name;
}

TEST(ImageOperationsTest, RasterisingTakesTheFirstWidestRepresentationAndKeepsThePointSize)
{
    // Half a point of width gives no image although there is a whole pixel column, whether the
    // size is passed in or, as below, follows from a pixel ratio of 2.
    EXPECT_TRUE(
        ImageOperations::rasterizedBitmapRep({filledImage(1, 10, Qt::red)}, QSizeF(0.5, 10)).isNull());
    QImage halfPoint = filledImage(1, 10, Qt::red);
    halfPoint.setDevicePixelRatio(2);
    EXPECT_TRUE(ImageOperations::rasterizedBitmapRep(halfPoint).isNull());

    const QImage only =
        ImageOperations::rasterizedBitmapRep({filledImage(200, 100, Qt::red)}, QSizeF(100, 50));
    EXPECT_EQ(only.size(), QSize(200, 100));
    EXPECT_EQ(only.deviceIndependentSize(), QSizeF(100, 50));

    // Green comes first but is narrower; red and blue tie at 200 pixels, and the earlier one wins.
    const QImage chosen = ImageOperations::rasterizedBitmapRep(
        {filledImage(100, 50, Qt::green), filledImage(200, 100, Qt::red), filledImage(200, 100, Qt::blue)},
        QSizeF(100, 50));
    EXPECT_EQ(chosen.size(), QSize(200, 100));
    EXPECT_EQ(chosen.pixel(10, 10), qRgb(255, 0, 0));

    // With no usable representation the result is a transparent canvas, its size rounded up to
    // whole pixels: 10.2 becomes 11.
    const QImage none = ImageOperations::rasterizedBitmapRep({QImage()}, QSizeF(10.2, 5));
    EXPECT_EQ(none.size(), QSize(11, 5));
    EXPECT_EQ(qAlpha(none.pixel(0, 0)), 0);
}

TEST(ImageOperationsTest, DataThatIsNoPictureGivesNoImageAndNoCrash)
{
    QImage picture = gradientImage(64, 48);
    QByteArray png;
    {
        // The inner block ends the buffer's life before the bytes in png are cut up below.
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    // A PNG's signature and header chunk take 33 bytes, so the 40-byte piece has a valid start but
    // no complete picture, and the half file breaks off further on.
    const QByteArray inputs[] = {QByteArray("not an image at all"), QByteArray(), png.left(40),
                                 png.left(png.size() / 2)};
    for (const QByteArray& data : inputs) {
        const QImage image = QImage::fromData(data);
        const QImage pixellated = ImageOperations::pixelateImage(image, 2);
        // Whether cut-off data yields a partial picture is up to the decoder, so both outcomes are
        // accepted: a null image must stay null through the operations, and a partial one must
        // keep its size.
        EXPECT_EQ(pixellated.isNull(), image.isNull());
        if (image.isNull()) {
            EXPECT_FALSE(ImageOperations::isWindowSnapshot(image));
            EXPECT_TRUE(ImageOperations::flippedImage(image).isNull());
            EXPECT_TRUE(ImageOperations::flipVertical(image).isNull());
            EXPECT_TRUE(ImageOperations::tintImageWithColor(image, Qt::red).isNull());
            EXPECT_TRUE(ImageOperations::imageTintedWithColor(image, Qt::red).isNull());
            EXPECT_TRUE(ImageOperations::rasterizedBitmapRep(image).isNull());
            EXPECT_TRUE(ImageFilters::gaussianBlurred(image, 2).isNull());
        } else {
            EXPECT_EQ(pixellated.size(), image.size());
        }
    }
}

} // namespace
