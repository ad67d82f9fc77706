/*
 * Applies the style helpers to real widgets and reads back the alpha, border, fill, alignment or
 * text colour they leave there. The helpers are static calls, and what they set stays with the
 * widget: opacity in a graphics effect, corners and border in a ViewLayer. The steps within a test
 * therefore build on each other and cannot be reordered freely. Pointer movement is imitated by
 * events sent straight to the widget, and drawing is checked by sampling pixels of a snapshot.
 */
#include "foundation/ui/style/RWLegacyMacros.h"
#include "foundation/ui/style/SegmentedControlStyle.h"
#include "foundation/ui/style/TextFieldStyle.h"
#include "foundation/ui/style/ViewLayer.h"
#include "foundation/ui/style/ViewStyle.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

void enter(QWidget* widget)
{
    // sendEvent delivers before it returns, so the hover change can be checked on the next line
    // without an event loop or a shown widget.
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

TEST(SegmentedControlStyle, RestsAt08AndADisabledControlIgnoresThePointer)
{
    QWidget control;
    // Setting the hover style already lowers the alpha to 0.8, before any pointer event arrives.
    SegmentedControlStyle::setHover(&control);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&control), 0.8);
    enter(&control);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&control), 1.0);
    leave(&control);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&control), 0.8);

    // Disabling wins over hovering: the alpha drops to 0.35 and both entering and leaving must
    // keep it there. If the leave handler restored its resting value regardless, the control would
    // jump to 0.8 while disabled.
    SegmentedControlStyle::setSegmentEnabled(&control, false);
    EXPECT_FALSE(control.isEnabled());
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&control), 0.35);
    enter(&control);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&control), 0.35);
    leave(&control);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&control), 0.35);

    // Enabled again it rests at 0.8, not 1.0, and fades on the next hover.
    SegmentedControlStyle::setSegmentEnabled(&control, true);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&control), 0.8);
    enter(&control);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&control), 1.0);

    // Asking twice follows the pointer once.
    SegmentedControlStyle::setHover(&control);
    // The hover helper is a child object of the control, so a second one would show up here. Two
    // helpers would both answer every enter and leave.
    EXPECT_EQ(control.findChildren<SegmentedControlStyle*>().size(), 1);
}

TEST(WidgetAlpha, AnOpaqueWidgetKeepsNoEffectOfItsOwnAlphaButKeepsOneItsCodeMade)
{
    // The alpha's own effect comes below 1 and goes at 1 (an effect inside
    // another one's is not drawn at all).
    QWidget faded;
    WidgetAlpha::setAlpha(&faded, 1.0);
    EXPECT_EQ(faded.graphicsEffect(), nullptr);
    WidgetAlpha::setAlpha(&faded, 0.4);
    ASSERT_NE(faded.graphicsEffect(), nullptr);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&faded), 0.4);
    // Values above 1 are clamped: 1.5 reads back as 1.0 and counts as opaque, so the effect goes
    // as well.
    WidgetAlpha::setAlpha(&faded, 1.5);
    EXPECT_EQ(faded.graphicsEffect(), nullptr);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&faded), 1.0);

    // An opacity effect the widget's code made (and animates) stays; so does
    // another kind of effect, and the widget's alpha is then 1.
    QWidget animated;
    auto* own = new QGraphicsOpacityEffect(&animated);
    animated.setGraphicsEffect(own);
    // An opacity effect already on the widget is reused: 0.3 is written into it rather than into a
    // new effect. Installing a new one would make Qt delete the effect that the widget's code
    // still points to.
    WidgetAlpha::setAlpha(&animated, 0.3);
    EXPECT_DOUBLE_EQ(own->opacity(), 0.3);
    WidgetAlpha::setAlpha(&animated, 1.0);
    EXPECT_EQ(animated.graphicsEffect(), own);
    EXPECT_DOUBLE_EQ(own->opacity(), 1.0);
    // This variant removes the effect whoever made it. The pointer own must not be used after this
    // call, since the widget owned the effect.
    WidgetAlpha::setAlphaDroppingEffectWhenOpaque(&animated, 1.0);
    EXPECT_EQ(animated.graphicsEffect(), nullptr) << "asked to drop any";

    QWidget blurred;
    auto* blur = new QGraphicsBlurEffect(&blurred);
    blurred.setGraphicsEffect(blur);
    // A blur has no opacity to set, so the 0.5 is dropped and the widget goes on reporting 1.
    WidgetAlpha::setAlpha(&blurred, 0.5);
    EXPECT_EQ(blurred.graphicsEffect(), blur);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&blurred), 1.0);
}

TEST(ViewStyle, AlignsUpToTheNextDevicePixel)
{
    // The expected values follow ceil(value * ratio) / ratio. At ratio 2, 10.2 becomes 20.4, then
    // 21, then 10.5; at ratio 3, 1.4 becomes 4.2, then 5, then 5/3.
    const struct
    {
        QPointF point;
        qreal ratio;
        QPointF expected;
    } rows[] = {
        {{10.2, 10.6}, 2, {10.5, 11.0}},     {{10.2, 10.6}, 1, {11, 11}},
        {{10.0, 10.5}, 2, {10.0, 10.5}}, // already on a pixel: unchanged
        {{-0.3, 0.01}, 1, {0, 1}},       // ceiling, not nearest
        {{1.1, 1.4}, 3, {4.0 / 3, 5.0 / 3}},
    };
    for (const auto& row : rows) {
        const QPointF aligned = ViewStyle::alignToNearestPixel(row.point, row.ratio);
        EXPECT_DOUBLE_EQ(aligned.x(), row.expected.x()) << row.ratio;
        EXPECT_DOUBLE_EQ(aligned.y(), row.expected.y()) << row.ratio;
    }

    // A widget in a 1x window; an event in window coordinates lands in the child's.
    QWidget window;
    window.resize(200, 200);
    QWidget child(&window);
    child.setGeometry(50, 40, 100, 100);
    window.show();
    // With a widget instead of a ratio, the ratio comes from the widget, so the expected (11, 11)
    // holds only on a 1x screen.
    EXPECT_EQ(ViewStyle::alignToNearestPixel(&child, {10.2, 10.6}), QPointF(11, 11));
    // The child starts at (50, 40), so the window position (60.2, 50.6) is the child's (10.2,
    // 10.6), the same point as above, and must round to the same result.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10.2, 10.6), QPointF(60.2, 50.6), QPointF(60.2, 50.6),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(ViewStyle::pixelAlignedLocationFromEvent(&child, &press), QPointF(11, 11));
}

TEST(ViewStyle, LayerLooks)
{
    QWidget view;
    EXPECT_FALSE(ViewStyle::backgroundColorLayer(&view).has_value()); // no layer yet
    EXPECT_EQ(ViewLayer::existing(&view), nullptr);

    ViewStyle::setDefultViewCornerRadius(&view);
    // The later calls change this same layer in place, so the pointer stays good for the whole
    // test and shows each new value without another lookup.
    const ViewLayer* layer = ViewLayer::existing(&view);
    ASSERT_NE(layer, nullptr);
    EXPECT_DOUBLE_EQ(layer->cornerRadius(), 4);
    EXPECT_TRUE(layer->masksToBounds());
    EXPECT_TRUE(layer->isOpaque());
    EXPECT_FALSE(ViewStyle::backgroundColorLayer(&view).has_value()); // a layer without background

    ViewStyle::setModalCornerRadius(&view);
    EXPECT_DOUBLE_EQ(layer->cornerRadius(), 5);
    EXPECT_DOUBLE_EQ(layer->borderWidth(), 1);
    EXPECT_EQ(layer->borderColor(), NSColorFromRGB(0xDEE5EA));
    // Only the border goes; the layer itself is kept, as the count of one below confirms.
    ViewStyle::setModalCornerRadiusWithoutBorder(&view);
    EXPECT_DOUBLE_EQ(layer->borderWidth(), 0);
    EXPECT_EQ(view.findChildren<ViewLayer*>().size(), 1);

    ViewStyle::setBackgroundColorLayer(&view, QColor(Qt::red));
    EXPECT_EQ(ViewStyle::backgroundColorLayer(&view), QColor(Qt::red));
    // An empty optional clears the fill, and reading it back gives no value rather than some
    // default colour.
    ViewStyle::setBackgroundColorLayer(&view, std::nullopt);
    EXPECT_FALSE(ViewStyle::backgroundColorLayer(&view).has_value());
}

// What the layer draws: the fill under the children, the outline over them,
// and nothing outside the rounded corners.
TEST(ViewStyle, SnapshotShowsFillOutlineChildrenAndRoundedCorners)
{
    QWidget view;
    view.resize(60, 40);
    auto* child = new QWidget(&view);
    // The child spans the full width in rows 10 to 19, so it lies under the left outline. That
    // overlap is what lets pixel (0, 15) tell whether the outline is painted after the children.
    child->setGeometry(0, 10, 60, 10);
    // Without this a plain child widget paints no background, and the fill would show through
    // where blue is expected.
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, Qt::blue);
    child->setPalette(palette);
    ViewStyle::setBackgroundWithColor(&view, QColor(0x00, 0xB3, 0x83));
    ViewStyle::setModalCornerRadius(&view);
    view.show();

    const QImage snapshot = ViewStyle::snapshotVisibleRectIncludingSubviews(&view);
    // The snapshot is measured in device pixels. The sample points below equal widget coordinates
    // only at a ratio of 1.
    ASSERT_EQ(snapshot.size(), QSize(60, 40) * view.devicePixelRatio());
    EXPECT_EQ(snapshot.pixelColor(30, 30).rgb(), QColor(0x00, 0xB3, 0x83).rgb()); // fill
    EXPECT_EQ(snapshot.pixelColor(30, 15).rgb(), QColor(Qt::blue).rgb());         // child
    EXPECT_EQ(snapshot.pixelColor(0, 15).rgb(), NSColorFromRGB(0xDEE5EA).rgb());  // outline over the child
    EXPECT_EQ(snapshot.pixelColor(30, 39).rgb(), NSColorFromRGB(0xDEE5EA).rgb());
    EXPECT_NE(snapshot.pixelColor(0, 0).rgb(), QColor(0x00, 0xB3, 0x83).rgb()); // a cut corner
    // The rounding is also in the widget's mask, so the corner is cut from the window's shape and
    // not just painted differently.
    EXPECT_FALSE(view.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(view.mask().contains(QPoint(30, 20)));
}

TEST(TextFieldStyle, MessagesAndBorders)
{
    QLabel message;
    TextFieldStyle::clearUserMessage(&message);
    EXPECT_TRUE(message.isHidden());
    EXPECT_TRUE(message.text().isEmpty());

    // Setting a message also shows the label, which the clear before it had left hidden.
    TextFieldStyle::setErrorMessage(&message, "Wrong password");
    EXPECT_FALSE(message.isHidden());
    EXPECT_EQ(message.text(), "Wrong password");
    EXPECT_EQ(TextFieldStyle::alignment(&message), Qt::AlignHCenter);
    EXPECT_EQ(TextFieldStyle::textColor(&message), Zovodazarize::redColor());
    EXPECT_DOUBLE_EQ(message.font().pointSizeF(), 11);
    EXPECT_EQ(message.font().weight(), QFont::Medium);

    TextFieldStyle::setInfoMessage(&message, "Check your mail");
    EXPECT_EQ(message.text(), "Check your mail");
    EXPECT_EQ(TextFieldStyle::alignment(&message), Qt::AlignLeft); // no paragraph style: left
    EXPECT_EQ(TextFieldStyle::textColor(&message), Zovodazarize::textColor());

    // Clearing after two messages must both empty the text and hide the label again.
    TextFieldStyle::clearUserMessage(&message);
    EXPECT_TRUE(message.isHidden());
    EXPECT_TRUE(message.text().isEmpty());

    QLineEdit input;
    TextFieldStyle::setCornerRadiusWithBorder(&input, true);
    const ViewLayer* layer = ViewLayer::existing(&input);
    ASSERT_NE(layer, nullptr);
    EXPECT_DOUBLE_EQ(layer->cornerRadius(), 4);
    EXPECT_DOUBLE_EQ(layer->borderWidth(), 1);
    // The error border reuses the field's layer and widens the border from 1 to 2.
    TextFieldStyle::setErrorBorder(&input);
    EXPECT_DOUBLE_EQ(layer->borderWidth(), 2);
    EXPECT_EQ(layer->borderColor(), Zovodazarize::redColor());
    TextFieldStyle::clearErrorBorder(&input);
    // Clearing works through the width alone: at 0 nothing is drawn, whatever colour the layer
    // still holds.
    EXPECT_DOUBLE_EQ(layer->borderWidth(), 0);
    EXPECT_EQ(layer->borderColor(), Zovodazarize::redColor()); // the colour stays

    TextFieldStyle::setLabelAttributes(&input, Zovodazarize::lightLabelAttributes());
    EXPECT_EQ(TextFieldStyle::alignment(&input), Qt::AlignHCenter);
    EXPECT_EQ(TextFieldStyle::textColor(&input), Zovodazarize::textMutedColor());
    // The info message had left this label aligned left, so the centring seen here comes from this
    // call.
    TextFieldStyle::setCenterAlignment(&message);
    EXPECT_EQ(TextFieldStyle::alignment(&message), Qt::AlignHCenter);
}

} // namespace
