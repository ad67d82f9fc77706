/*
 * Renders small shapes with the painting helpers onto transparent images and reads single pixels
 * back, so every expectation is a coordinate that can be worked out by hand. Two further tests
 * read Shift and Command from modifier flags and follow an animated property change on a widget.
 * The animation test needs a running event loop to reach its end; the pixel tests need their
 * painter finished before the image is read.
 */
#include "foundation/ui/images/Painting.h"
#include "foundation/ui/controls/ConstraintAnimation.h"
#include "foundation/ui/controls/ModifierKeys.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels, so without the fill the alpha checks
    // would read garbage.
    image.fill(Qt::transparent);
    return image;
}

// The columns of row y that are painted (alpha above 0).
QList<int> paintedColumns(const QImage& image, int y)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0)
            columns.append(x);
    return columns;
}

// The square covers columns 10 to 29. A 2-wide stroke kept inside paints 10, 11 and 28, 29,
// whereas one centred on the path would also reach columns 9 and 30.
TEST(PaintingTest, AnInsideStrokeStaysInsideItsPathAtTheFullWidth)
{
    QPainterPath path;
    path.addRect(10, 10, 20, 20);
    const struct
    {
        // Limits where the stroke may appear: ending at x = 20 it leaves just the left edge. A
        // null rectangle and one of zero width both mean no limit.
        QRectF within;
        QList<int> expected;
    } cases[] = {
        {QRectF(), {10, 11, 28, 29}},
        {QRectF(0, 0, 20, 40), {10, 11}},
        {QRectF(0, 0, 0, 40), {10, 11, 28, 29}},
    };
    for (const auto& item : cases) {
        QImage image = transparentImage(40, 40);
        QPainter painter(&image);
        const QPen pen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        // A pen unlike the one passed in, so the check after the call shows that the painter's own
        // state was restored.
        painter.setPen(QPen(Qt::green, 7));
        Painting::strokeInside(painter, path, pen, item.within);
        EXPECT_EQ(painter.pen().widthF(), 7.0);
        EXPECT_FALSE(painter.hasClipping());
        painter.end();
        EXPECT_EQ(paintedColumns(image, 20), item.expected) << item.within.width();
        EXPECT_EQ(image.pixelColor(10, 20), QColor(Qt::black));
        EXPECT_EQ(qAlpha(image.pixel(9, 9)), 0);
    }
}

TEST(PaintingTest, TheScaleFactorCountsTheTransformAndThePixelRatio)
{
    QImage image = transparentImage(40, 40);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    EXPECT_DOUBLE_EQ(Painting::contextScaleFactor(painter), 2.0);
    // The two axes differ on purpose: 2 × 1.5 = 3 is expected, so the horizontal scale counts; the
    // vertical one would give 6.
    painter.scale(1.5, 3);
    EXPECT_DOUBLE_EQ(Painting::contextScaleFactor(painter), 3.0);
}

TEST(PaintingTest, ATemplateImageIsEngravedInsideItsShape)
{
    // A 10 × 10 square in the middle of a 20 × 20 transparent image.
    QImage shape = transparentImage(20, 20);
    QPainter(&shape).fillRect(5, 5, 10, 10, Qt::black);
    for (const int state : {0, 1}) {
        QImage canvas = transparentImage(20, 24);
        {
            // The block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            Painting::drawTemplateImage(painter, shape, QRectF(0, 0, 20, 20), state);
        }
        // Nothing left of, right of or above the shape; the highlight below it.
        EXPECT_EQ(qAlpha(canvas.pixel(4, 10)), 0);
        EXPECT_EQ(qAlpha(canvas.pixel(15, 10)), 0);
        EXPECT_EQ(qAlpha(canvas.pixel(10, 4)), 0);
        EXPECT_GT(qAlpha(canvas.pixel(10, 15)), 0);
        EXPECT_EQ(qAlpha(canvas.pixel(10, 16)), 0);
        const QColor face = canvas.pixelColor(10, 12);
        EXPECT_EQ(face.alpha(), 255);
        // State 1 gives a clearly blue face, state 0 a neutral dark grey.
        if (state == 1) {
            EXPECT_GT(face.blue(), face.red() + 100);
        } else {
            EXPECT_EQ(face.red(), face.blue());
            EXPECT_LT(face.red(), 140);
        }
        // The inner shadow darkens the top edge of the face.
        EXPECT_LT(canvas.pixelColor(10, 5).value(), canvas.pixelColor(10, 12).value());
    }
}

TEST(PaintingTest, ShiftAndCommandAreReadFromTheModifiers)
{
    // Command follows Qt's ControlModifier, the flag Qt sets for the Command key on macOS;
    // MetaModifier alone counts as neither.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        bool shift;
        bool command;
    } cases[] = {
        {Qt::NoModifier, false, false},
        {Qt::ShiftModifier, true, false},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, true, true},
        {Qt::ControlModifier, false, true},
        {Qt::MetaModifier, false, false},
        {Qt::AltModifier | Qt::KeypadModifier, false, false},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(ModifierKeys::isShiftDown(item.modifiers), item.shift) << item.modifiers.toInt();
        EXPECT_EQ(ModifierKeys::isCommandDown(item.modifiers), item.command) << item.modifiers.toInt();
    }
}

TEST(PaintingTest, AnAnimatedChangeReachesItsValueInAFifthOfASecondLinearly)
{
    QWidget widget;
    widget.setMinimumHeight(0);
    ConstraintAnimation::changeConstantAnimated(&widget, "minimumHeight", 1000);
    // Linear over 200 ms: 5 per millisecond, read at set points of its own clock.
    auto* change = widget.findChild<QPropertyAnimation*>();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->duration(), 200);
    for (const int ms : {50, 100, 150}) {
        // Setting the time moves the animation synchronously, so the values are exact whatever the
        // machine's load: at 50 ms the height is 250.
        change->setCurrentTime(ms);
        EXPECT_EQ(widget.minimumHeight(), 5 * ms) << ms;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.minimumHeight() == 1000; }, 10000));
    // It goes once it has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.findChildren<QObject*>().isEmpty(); }, 10000));

    // A target that goes away takes its animation along.
    auto doomed = std::make_unique<QWidget>();
    ConstraintAnimation::changeConstantAnimated(doomed.get(), "minimumHeight", 500);
    // The QPointer turns null when the animation is destroyed, which makes its end observable
    // after the widget is gone.
    QPointer<QObject> animation = doomed->findChildren<QObject*>().value(0);
    ASSERT_TRUE(animation);
    doomed.reset();
    EXPECT_FALSE(animation);
    QTest::qWait(250); // past the animation's end: nothing is left to run and crash
}

} // namespace
