// The centred square crop and the fit into a square, with the sizes that
// show rounding, growth and the one-pixel floor.
#include "foundation/ui/images/ImageCropping.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <limits>

namespace {
// Each column x painted with the red value x % 256, so a crop's origin can be read back.
QImage columns(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixelColor(x, y, QColor(x % 256, 0, 0));
    return image;
}
} // namespace

TEST(ImageCroppingTest, SquareCropKeepsTheMiddle)
{
    const struct
    {
        QSize size;
        int side;
        int firstColumn;
    } cases[] = {{{300, 200}, 200, 50}, {{301, 200}, 200, 50}, {{200, 300}, 200, 0}};
    for (const auto& c : cases) {
        const QImage square = squareCropped(columns(c.size.width(), c.size.height()));
        EXPECT_EQ(square.size(), QSize(c.side, c.side));
        EXPECT_EQ(qRed(square.pixel(0, 0)), c.firstColumn) << c.size.width();
        EXPECT_EQ(square.devicePixelRatio(), 1.0);
    }
    const QImage already = columns(50, 50);
    EXPECT_EQ(squareCropped(already).constBits(), already.constBits()) << "a square comes back as it is";
    EXPECT_TRUE(squareCropped(QImage()).isNull());
}

TEST(ImageCroppingTest, ResizedToFitScalesBothWaysAndKeepsOnePixel)
{
    const struct
    {
        QSize size;
        qreal side;
        QSize expected;
    } cases[] = {
        {{400, 200}, 100, {100, 50}},
        {{50, 25}, 100, {100, 50}},
        {{1000, 1}, 100, {100, 1}},
        {{1000, 500}, 284, {284, 142}},
        {{1080, 1080}, 284, {284, 284}},
        {{3, 2}, 5, {5, 3}},
        {{400, 200}, 0, {400, 200}},
        {{400, 200}, -5, {400, 200}},
        {{400, 200}, std::numeric_limits<qreal>::infinity(), {400, 200}},
    };
    for (const auto& c : cases) {
        const QImage fitted = resizedToFit(columns(c.size.width(), c.size.height()), c.side);
        EXPECT_EQ(fitted.size(), c.expected) << c.size.width() << "x" << c.size.height() << " in " << c.side;
    }
    // The size in points counts, not the pixels.
    QImage retina = columns(800, 400);
    retina.setDevicePixelRatio(2.0);
    const QImage fitted = resizedToFit(retina, 100);
    EXPECT_EQ(fitted.size(), QSize(100, 50));
    EXPECT_EQ(fitted.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(fitted.devicePixelRatio(), 1.0);
}
