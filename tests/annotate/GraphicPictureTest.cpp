/*
 * Checks how a picture graphic is placed, layered, resized and scaled to fit a view. Each test
 * builds a VeskImage from an emoji string or a plain filled QImage, then compares its bounds,
 * layer and handle numbers with worked-out values.
 */
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/VeskImage.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    return image;
}

} // namespace

class GraphicPictureTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        Graphic::registerDefaults();
    }
};

TEST_F(GraphicPictureTest, EmojiSitsBesideTheInsertionPointInTheTopLayer)
{
    VeskImage emoji;
    emoji.initAtPointWithText(QPointF(400, 300), nullptr, QStringLiteral("😀"));
    // The 50 × 50 box starts 5 left of the point and is centred on it vertically: 275 + 25 = 300.
    EXPECT_EQ(emoji.bounds(), QRectF(395, 275, 50, 50));
    EXPECT_TRUE(emoji.isEmoji());
    EXPECT_EQ(emoji.zIndex(), 4);
    EXPECT_FALSE(emoji.image().isNull());
    // The emoji font draws in colour: some pixel is neither grey nor empty.
    const QImage rendered = emoji.image().convertToFormat(QImage::Format_ARGB32);
    bool coloured = false;
    for (int y = 0; y < rendered.height() && !coloured; y += 4)
        for (int x = 0; x < rendered.width() && !coloured; x += 4) {
            const QColor c = rendered.pixelColor(x, y);
            coloured = c.alpha() > 200 && std::abs(c.red() - c.blue()) > 60;
        }
    EXPECT_TRUE(coloured);

    VeskImage dropped;
    dropped.initAtPointWithImage(QPointF(400, 300), nullptr, picture(300, 200), nullptr);
    EXPECT_EQ(dropped.zIndex(), 1) << "a picture lies below arrows and shapes";
}

TEST_F(GraphicPictureTest, ResizingKeepsTheAspectRatioAndTheTopEdge)
{
    VeskImage image;
    image.setImage(picture(200, 100));
    GraphicHandles handles;
    handles[0] = QPointF(0, 0);
    handles[1] = QPointF(200, 0);
    handles[2] = QPointF(200, 100);
    handles[3] = QPointF(0, 100);
    image.setHandles(handles);

    // The 2:1 ratio turns the new width of 250 into a height of 125. The edge at y = 100 stays
    // put, so the box grows down to y = -25.
    EXPECT_EQ(image.resizeByMovingHandle(2, QPointF(50, 0), {}), 2);
    EXPECT_EQ(image.bounds(), QRectF(0, -25, 250, 125));
    const QRectF before = image.bounds();
    EXPECT_EQ(image.resizeByMovingHandle(1, QPointF(0, -40), {}), 1);
    EXPECT_EQ(image.bounds(), before) << "a bottom handle dragged straight down changes nothing";
    // Dragging the right edge past the left one flips to the left handle.
    EXPECT_EQ(image.resizeByMovingHandle(1, QPointF(-300, 0), {}), 0);
    EXPECT_EQ(image.bounds().width(), 50);

    const struct
    {
        // A large picture is shrunk until its longer side is 640, which is 0.8 of the view's 800.
        // A 300 × 200 picture already fits and keeps its size.
        QSizeF picture, view, expected;
    } sizes[] = {
        {{2000, 1000}, {1000, 800}, {640, 320}},
        {{1000, 2000}, {1000, 800}, {320, 640}},
        {{300, 200}, {1000, 800}, {300, 200}},
    };
    for (const auto& entry : sizes)
        EXPECT_EQ(VeskImage::getNormalSize(entry.picture, entry.view), entry.expected);
}
