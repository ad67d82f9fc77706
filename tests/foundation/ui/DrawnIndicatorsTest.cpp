/*
 * Draws small controls off screen and checks single pixels of the result, so their geometry is
 * tested without a window being shown. Widgets go through rendered(), which paints them into a
 * cleared image, while one test paints the slider's bar straight through its cell with a QPainter.
 * The click is sent as an event, and the glow is checked on its animation objects instead of on
 * pixels. Each test builds its own widgets, so no state passes between them.
 */
#include "foundation/ui/cells/VeskSliderCell.h"
#include "foundation/ui/controls/GlowingNSView.h"
#include "foundation/ui/controls/VeskAvatarView.h"
#include "foundation/ui/controls/VeskMaskedImageView.h"
#include "foundation/ui/controls/VeskProgressBarView.h"
#include "foundation/ui/controls/VeskSlider.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Passing just DrawChildren leaves out DrawWindowBackground, so the palette background is not
// painted. The checks for alpha 0 rely on this: a clear pixel means that the widget's own painting
// did not touch it.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is painted.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// 0.29 × 255 is 73.95, hence 74 with a tolerance of one for rounding. Alpha must be full, so an
// antialiased edge pixel does not count as bar.
bool isBarColour(QRgb pixel)
{
    return qAlpha(pixel) == 255 && qAbs(qRed(pixel) - 74) <= 1 && qAbs(qBlue(pixel) - 74) <= 1;
}

QImage progressBar(float progress)
{
    VeskProgressBarView bar;
    bar.resize(100, 8);
    bar.setProgress(progress);
    return rendered(bar);
}

} // namespace

TEST(VeskProgressBarViewTest, ProgressIsClampedAndNotANumberCountsAsZero)
{
    struct Case
    {
        float given;
        float stored;
    };
    // NaN compares false with every number, so it needs a row of its own: it must end as 0, while
    // infinity is clamped to 1 like any other value that is too large.
    const Case cases[] = {{0.4f, 0.4f},
                          {1.5f, 1.0f},
                          {-0.2f, 0.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const Case& c : cases) {
        VeskProgressBarView bar;
        bar.setProgress(c.given);
        EXPECT_FLOAT_EQ(bar.progress(), c.stored) << "given " << c.given;
    }
    VeskProgressBarView fresh;
    EXPECT_EQ(fresh.progress(), 0.0f);
    EXPECT_EQ(fresh.color(), QColor::fromRgbF(0.29f, 0.29f, 0.29f, 1.0f));
}

TEST(VeskProgressBarViewTest, AnEightPointBarAtZeroStillFillsAFourPointRoundEnd)
{
    const QImage image = progressBar(0);
    // Inner rectangle: x 2 ... 98, y 2 ... 6; radius 2, so a 4 × 4 circle at the left.
    for (const QPoint p : {QPoint(3, 3), QPoint(4, 3), QPoint(3, 4), QPoint(4, 4)})
        EXPECT_TRUE(isBarColour(image.pixel(p))) << p.x() << "," << p.y();
    // The circle ends at x 6 (2 + 4), so column 7 is the first one checked beyond it.
    for (const QPoint p : {QPoint(7, 4), QPoint(50, 4), QPoint(96, 4)})
        EXPECT_EQ(qAlpha(image.pixel(p)), 0) << "nothing filled at " << p.x();
    // The one-point outline runs along the edges.
    EXPECT_GT(qAlpha(image.pixel(50, 0)), 0);
    EXPECT_GT(qAlpha(image.pixel(50, 7)), 0);
    // Row 0 holds the outline and the fill begins at row 2, which leaves row 1 clear.
    EXPECT_EQ(qAlpha(image.pixel(50, 1)), 0) << "a gap between outline and bar";
}

TEST(VeskProgressBarViewTest, FullBarSpansTheInnerWidthAndOutOfRangeDrawsAsTheClampedValue)
{
    const QImage full = progressBar(1);
    // The inner rectangle covers columns 2 to 97, but its round ends cover the outermost two just
    // partly, so the check for full colour runs from 3 to 96.
    for (int x = 3; x <= 96; ++x)
        ASSERT_TRUE(isBarColour(full.pixel(x, 4))) << "x " << x;
    EXPECT_FALSE(isBarColour(full.pixel(98, 4))) << "the bar stops two points inside";

    EXPECT_EQ(progressBar(1.5f), full);
    EXPECT_EQ(progressBar(-0.2f), progressBar(0));
    EXPECT_EQ(progressBar(std::numeric_limits<float>::quiet_NaN()), progressBar(0));

    // Half of the inner width of 96 is 48, so the fill runs from x 2 to x 50: column 48 is covered
    // and column 52 is clear.
    const QImage half = progressBar(0.5f);
    EXPECT_TRUE(isBarColour(half.pixel(48, 4)));
    EXPECT_EQ(qAlpha(half.pixel(52, 4)), 0);
}

TEST(VeskSliderCellTest, BlueFillFollowsTheValueAndStopsEightPointsShortAtTheMaximum)
{
    VeskSlider slider;
    slider.resize(200, 20);
    slider.setRange(0, 100);

    // The value is set before painting because the cell is handed the slider to draw from. The bar
    // gets its own 200 × 5 rectangle, so the columns checked below count from the bar's left end,
    // not from the widget's.
    const auto drawBar = [&](int value) {
        slider.setValue(value);
        QImage image(200, 5, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        VeskSliderCell().drawBar(painter, QRectF(0, 0, 200, 5), slider);
        return image;
    };
    // qRgb sets alpha to 255, so comparing with these colours also requires a fully opaque pixel.
    const QRgb white = qRgb(255, 255, 255);
    const QRgb blue = qRgb(0, 0, 255);

    const QImage atMinimum = drawBar(0);
    for (int x = 3; x < 197; ++x)
        ASSERT_EQ(atMinimum.pixel(x, 2), white) << "only the white track at the minimum, x " << x;

    const QImage atMaximum = drawBar(100);
    EXPECT_EQ(atMaximum.pixel(100, 2), blue);
    EXPECT_EQ(atMaximum.pixel(189, 2), blue);
    EXPECT_EQ(atMaximum.pixel(194, 2), white) << "the blue part is 192 points long";

    // The fraction applies to the shortened length: half of 192 is 96, so 93 is blue and 99 is
    // white. Taking eight points off half of 200 would end the fill at 92 and fail at column 93.
    const QImage atHalf = drawBar(50);
    EXPECT_EQ(atHalf.pixel(93, 2), blue);
    EXPECT_EQ(atHalf.pixel(99, 2), white);

    // Maximum minus minimum is 0 here, so a plain division would give no usable fraction.
    slider.setRange(5, 5);
    EXPECT_EQ(VeskSliderCell::fraction(slider), 0.0) << "an empty range counts as the start";
}

TEST(VeskSliderCellTest, TheSliderWidgetDrawsItsTrackThroughTheCell)
{
    VeskSlider slider;
    slider.resize(200, 24);
    slider.setRange(0, 100);
    slider.setValue(0);
    // The row to sample is taken from barRect(), so the test holds wherever the bar sits in the
    // taller widget.
    const QRect bar = slider.barRect();
    const QImage image = rendered(slider);
    EXPECT_EQ(image.pixel(bar.center().x(), bar.top() + 2), qRgb(255, 255, 255));
    for (int x = 0; x < image.width(); ++x)
        ASSERT_NE(image.pixel(x, bar.top() + 2), qRgb(0, 0, 255)) << "no blue at the minimum";
}

TEST(VeskAvatarViewTest, WithoutAPictureTheDefaultAvatarFillsTheCircle)
{
    const QImage defaultAvatar = VeskAvatarView::defaultAvatarImage();
    ASSERT_FALSE(defaultAvatar.isNull()) << "the default avatar is bundled";

    VeskAvatarView view;
    // With the view as large as the picture nothing is scaled, so pixels can be compared one to
    // one.
    view.resize(defaultAvatar.size());
    EXPECT_EQ(view.style(), 0u);
    const QImage image = rendered(view);
    for (const QPoint p : {QPoint(32, 20), QPoint(32, 45), QPoint(15, 32)})
        EXPECT_EQ(image.pixel(p), defaultAvatar.pixel(p)) << p.x() << "," << p.y();
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "outside the circle stays clear";

    // Drawn unscaled from the top left, this picture would end at column 9, far short of the pixel
    // checked at (32, 32).
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    view.setAvatar(red);
    EXPECT_EQ(rendered(view).pixel(32, 32), qRgb(255, 0, 0)) << "a picture is scaled over the whole view";
}

TEST(VeskAvatarViewTest, AClickTellsTheTarget)
{
    VeskAvatarView view;
    view.resize(40, 40);
    int clicks = 0;
    QObject::connect(&view, &VeskAvatarView::clicked, [&] { ++clicks; });
    // Just a press is sent, without a release, so the signal has to come from the press itself.
    // sendEvent delivers directly, and the count can be read without running the event loop.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    EXPECT_EQ(clicks, 1);
}

TEST(VeskMaskedImageViewTest, StyleChoosesTheMaskOverBackgroundAndPicture)
{
    // Smaller than the 40 × 40 view on purpose: the green expected at (10, 20) appears only if the
    // background is spread beyond its own four pixels.
    QImage green(4, 4, QImage::Format_ARGB32);
    green.fill(Qt::green);
    QImage blueHalf(40, 40, QImage::Format_ARGB32);
    blueHalf.fill(Qt::transparent);
    // The temporary painter ends with this statement, so painting is finished before the image is
    // turned into a pixmap.
    QPainter(&blueHalf).fillRect(20, 0, 20, 40, Qt::blue);

    struct Case
    {
        qint32 style;
        bool cornerDrawn;
        // The oval in a square view is a circle of radius 20 about (20, 20). Pixel (3, 3) lies
        // about 17 × 1.41 = 24 from that centre, so it falls outside.
        bool nearCornerDrawn;
    };
    // (0, 0) is outside both masks; (3, 3) is inside the rounded rectangle but not the oval.
    const Case cases[] = {{VeskMaskedImageView::NoMask, true, true},
                          {VeskMaskedImageView::Oval, false, false},
                          {VeskMaskedImageView::RoundedRect, false, true}};
    for (const Case& c : cases) {
        VeskMaskedImageView view;
        view.resize(40, 40);
        view.setStyle(c.style);
        view.setBackgroundImage(green);
        view.setPixmap(QPixmap::fromImage(blueHalf));
        const QImage image = rendered(view);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)) > 0, c.cornerDrawn) << "style " << c.style;
        EXPECT_EQ(qAlpha(image.pixel(3, 3)) > 0, c.nearCornerDrawn) << "style " << c.style;
        EXPECT_EQ(image.pixel(10, 20), qRgb(0, 255, 0)) << "background under a clear part, style " << c.style;
        EXPECT_EQ(image.pixel(30, 20), qRgb(0, 0, 255)) << "picture on top, style " << c.style;
    }
}

TEST(GlowingNSViewTest, StartingAgainReplacesThePulseWithTheNewColourAndRange)
{
    GlowingNSView view;
    EXPECT_EQ(view.baseColor(), QColor::fromRgbF(0, 0, 0, 0.5));
    view.startGlowing(Qt::red, 0.2, 1.0);
    // QPointer turns null when its object is deleted, which is how the end of the first pulse is
    // noticed.
    QPointer<QAbstractAnimation> first = view.glowAnimation();
    ASSERT_TRUE(first);

    view.startGlowing(Qt::blue, 0.5, 0.9);
    // No event loop runs between the two starts, so the old animation must be deleted at once;
    // deleteLater() would leave it alive here.
    EXPECT_TRUE(first.isNull()) << "the earlier pulse is gone";
    EXPECT_EQ(view.baseColor(), QColor(Qt::blue));
    // The two legs are children of the group, not of the view, so a search of direct children
    // finds the group alone.
    EXPECT_EQ(view.findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly).size(), 1);

    auto* pulse = qobject_cast<QSequentialAnimationGroup*>(view.glowAnimation());
    ASSERT_TRUE(pulse);
    EXPECT_EQ(pulse->objectName(), QStringLiteral("glow"));
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
    // A loop count of -1 repeats until the animation is stopped.
    EXPECT_EQ(pulse->loopCount(), -1);
    ASSERT_EQ(pulse->animationCount(), 2);
    auto* there = qobject_cast<QPropertyAnimation*>(pulse->animationAt(0));
    auto* back = qobject_cast<QPropertyAnimation*>(pulse->animationAt(1));
    ASSERT_TRUE(there && back);
    EXPECT_EQ(there->targetObject(), view.graphicsEffect());
    EXPECT_EQ(there->propertyName(), QByteArray("opacity"));
    EXPECT_EQ(there->startValue().toReal(), 0.5);
    EXPECT_EQ(there->endValue().toReal(), 0.9);
    // The second leg runs the range backwards, so each loop ends at the opacity where the next
    // begins and the glow does not jump.
    EXPECT_EQ(back->startValue().toReal(), 0.9);
    EXPECT_EQ(back->endValue().toReal(), 0.5);
    EXPECT_EQ(there->duration(), 1000);
    EXPECT_EQ(there->easingCurve().type(), QEasingCurve::InOutSine);

    // Half-way through the first leg the view sits between the two values.
    pulse->setCurrentTime(500);
    // InOutSine is at half its progress at half time, so the opacity is about 0.5 + 0.4 × 0.5 =
    // 0.7. The bounds leave room around it.
    const qreal opacity = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect())->opacity();
    EXPECT_GT(opacity, 0.5);
    EXPECT_LT(opacity, 0.9);
}
