/*
 * Sends a hover button hand-made enter, leave, press and release events and reads back its cursor,
 * tint, background, image, opacity, bound label and tooltip notifications. The tests build the
 * button through Placed, which hands over the properties first and the parent last, because
 * getting a parent is what sets the button up. Events go through sendEvent, so the handlers have
 * returned before the checks run, and no window has to be shown. Tooltip payloads travel through
 * the shared default notification centre, so a TooltipRecorder has to exist before the first enter
 * event.
 */
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/images/ImageOperations.h"
#include "foundation/ui/style/ButtonHoverFader.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One flat colour, so a single pixel tells which image was drawn and whether it was tinted.
QImage solidImage(const QColor& colour)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Only the widget receives the event. The real pointer does not move, so results do not depend on
// where it is.
void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// Follows Qt's convention for the held buttons: a press lists the left button as down, a release
// no longer does. The point (4, 4) lies inside the 24 by 24 button.
void mouse(QWidget* widget, QEvent::Type type)
{
    const QPointF at(4, 4);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QColor centrePixel(QWidget* widget)
{
    QImage canvas(widget->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is filled before the widget is drawn over it.
    canvas.fill(Qt::black);
    widget->render(&canvas);
    return canvas.pixelColor(widget->width() / 2, widget->height() / 2);
}

// Collects the tooltip notifications posted while it lives.
struct TooltipRecorder
{
    TooltipRecorder()
    {
        // The callback captures this and must not run once the recorder is gone. The context
        // object handed over with it dies together with the recorder.
        NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("VeskPrimaryTooltipUpdate"),
            [this](const Notification& note) {
                // The payload travels in userInfo alone; the notification names no sender object.
                EXPECT_FALSE(note.object.isValid());
                payloads.append(note.userInfo);
            },
            &context);
    }
    QObject context;
    QList<QVariantMap> payloads;
};

// A button given its properties, then placed (which sets it up).
struct Placed
{
    explicit Placed(const std::function<void(VeskHoverButton*)>& configure = {})
    {
        // As in the application: every other push button fades on hover.
        ButtonHoverFader::install();
        // Created without a parent so that size, image and the caller's properties are in place
        // before setup runs. Setting the parent earlier would set up a button that lacks them.
        button = new VeskHoverButton;
        button->resize(24, 24);
        button->setImage(solidImage(Qt::red));
        if (configure)
            configure(button);
        // From here the host owns the button and deletes it when Placed goes, so a test must not
        // delete it itself.
        button->setParent(&host);
    }
    QWidget host;
    VeskHoverButton* button = nullptr;
};

TEST(VeskHoverButton, PostsTooltipPayloadsOnEnterAndExit)
{
    struct Case
    {
        const char* name;
        QString toolTip;
        bool handle;
        bool disableHover;
        // Payloads in the order posted: one for entering, then one for leaving. An empty list
        // means that neither may post.
        QList<QVariantMap> expected;
    };
    // Leaving resets the tag to an empty string, not to a number, so it differs from the 7 sent on
    // entering.
    const QVariantMap cleared{{QStringLiteral("tooltip"), QString()}, {QStringLiteral("tag"), QString()}};
    // A button without help text still posts on entering, with an empty tooltip and its tag.
    // Posting stops only when it was not asked for or when hover is disabled.
    const QList<Case> cases{
        {"no help text",
         QString(),
         true,
         false,
         {{{QStringLiteral("tooltip"), QString()}, {QStringLiteral("tag"), 7}}, cleared}},
        {"help text",
         QStringLiteral("Record"),
         true,
         false,
         {{{QStringLiteral("tooltip"), QStringLiteral("Record")}, {QStringLiteral("tag"), 7}}, cleared}},
        {"not asked", QStringLiteral("Record"), false, false, {}},
        {"hover disabled", QStringLiteral("Record"), true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Placed placed([&](VeskHoverButton* button) {
            button->setTag(7);
            button->setToolTip(c.toolTip);
            button->setHandlePrimaryTooltipOnHover(c.handle);
            button->setDisableHover(c.disableHover);
        });
        // Made after the button, so anything posted during setup is left out, and destroyed before
        // it, so nothing posted at teardown is caught.
        TooltipRecorder recorder;
        enter(placed.button);
        // The pointing hand shows even without a hover look.
        EXPECT_EQ(placed.button->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(placed.button->isMouseInside());
        // Its own hover look, not the application-wide fading.
        EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(placed.button), 1.0);
        leave(placed.button);
        EXPECT_FALSE(placed.button->isMouseInside());
        // Fatal on a mismatch, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(recorder.payloads.size(), c.expected.size());
        for (int i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(recorder.payloads[i].value(QStringLiteral("tooltip")),
                      c.expected[i].value(QStringLiteral("tooltip")));
            EXPECT_EQ(recorder.payloads[i].value(QStringLiteral("tag")),
                      c.expected[i].value(QStringLiteral("tag")));
        }
        if (c.disableHover) {
            // With hover disabled the pointer is still tracked, but the tint keeps its resting
            // colour.
            EXPECT_EQ(placed.button->contentTintColor(), Zovodazarize::slate900());
        }
    }
}

TEST(VeskHoverButton, PressDimsUntilReleaseOrExitAndRunsTheBlock)
{
    // The counters are declared before the button whose callbacks refer to them, so they outlive
    // it.
    int blockRuns = 0;
    int clicks = 0;
    QList<int> clicksSeenByBlock;
    VeskHoverButton* given = nullptr;
    Placed placed([&](VeskHoverButton* button) {
        button->setActionBlock([&](VeskHoverButton* pressed) {
            given = pressed;
            // The block runs before the button's own press handling.
            clicksSeenByBlock.append(clicks);
            ++blockRuns;
        });
    });
    // Counts the pressed signal, not a full click. The block sees 0 and the signal then raises the
    // count to 1, which proves the order; the other way round the block would have recorded 1.
    QObject::connect(placed.button, &QPushButton::pressed, [&] { ++clicks; });
    mouse(placed.button, QEvent::MouseButtonPress);
    EXPECT_EQ(blockRuns, 1);
    EXPECT_EQ(given, placed.button);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clicksSeenByBlock, QList<int>{0});
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(placed.button), 0.9);
    mouse(placed.button, QEvent::MouseButtonRelease);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(placed.button), 1.0);

    mouse(placed.button, QEvent::MouseButtonPress);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(placed.button), 0.9);
    // The button is still held down here: leaving must restore the opacity without waiting for a
    // release.
    leave(placed.button);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(placed.button), 1.0);
}

TEST(VeskHoverButton, DisabledButtonIgnoresPointerButLeavingRestoresOpacity)
{
    int blockRuns = 0;
    Placed placed([&](VeskHoverButton* button) {
        button->setHandlePrimaryTooltipOnHover(true);
        button->setActionBlock([&](VeskHoverButton*) { ++blockRuns; });
    });
    // Stands in for a press that was under way when the button got disabled. Without the reset on
    // leaving, the button would stay dimmed at 0.9.
    WidgetAlpha::setAlpha(placed.button, 0.9);
    placed.button->setEnabled(false);
    TooltipRecorder recorder;
    enter(placed.button);
    EXPECT_NE(placed.button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(placed.button->isMouseInside());
    EXPECT_EQ(placed.button->contentTintColor(), Zovodazarize::slate900());
    mouse(placed.button, QEvent::MouseButtonPress);
    EXPECT_EQ(blockRuns, 0);
    leave(placed.button);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(placed.button), 1.0);
    // The tooltip was asked for, so the empty list shows that being disabled suppresses the posts
    // of both enter and leave.
    EXPECT_TRUE(recorder.payloads.isEmpty());
}

// Four setups choose four looks: plain, with an initial tint, with a background colour and with an
// alternate image. Each block builds its own button and checks rest, hover and the way back.
TEST(VeskHoverButton, HoverLookByKind)
{
    const QColor slate900 = Zovodazarize::slate900();
    // The hover tint is slate700 at 0.8 alpha, a different shade from the resting slate900 and not
    // merely a more transparent one.
    QColor dimmed = Zovodazarize::slate700();
    dimmed.setAlphaF(0.8);

    {
        SCOPED_TRACE("template button: tint dims to 80 % of the default tint");
        Placed placed;
        // The test never marks its image as a template; setup does that, for the current and the
        // original image alike. That is why the red image is drawn in slate900. Comparing rgb()
        // leaves alpha out.
        EXPECT_TRUE(ImageOperations::isTemplate(placed.button->image()));
        EXPECT_TRUE(ImageOperations::isTemplate(placed.button->originalImage()));
        EXPECT_EQ(placed.button->contentTintColor(), slate900);
        EXPECT_EQ(centrePixel(placed.button).rgb(), slate900.rgb());
        enter(placed.button);
        EXPECT_EQ(placed.button->contentTintColor(), dimmed);
        EXPECT_FALSE(placed.button->backgroundColor().isValid());
        leave(placed.button);
        EXPECT_EQ(placed.button->contentTintColor(), slate900);
    }
    {
        SCOPED_TRACE("caller's initial tint: images kept, tint returns to it");
        // An initial tint keeps setup from turning the images into templates, so the red stays
        // visible while the tint property still changes on hover and returns to blue.
        Placed placed([](VeskHoverButton* button) { button->setInitialTint(Qt::blue); });
        EXPECT_FALSE(ImageOperations::isTemplate(placed.button->image()));
        EXPECT_EQ(centrePixel(placed.button).rgb(), QColor(Qt::red).rgb());
        enter(placed.button);
        EXPECT_EQ(placed.button->contentTintColor(), dimmed);
        leave(placed.button);
        EXPECT_EQ(placed.button->contentTintColor(), QColor(Qt::blue));
    }
    {
        SCOPED_TRACE("background colour: tint kept, background only");
        Placed placed([](VeskHoverButton* button) {
            button->setBackHoverColor(Qt::green);
            button->setCornerRadius(4);
        });
        // The corner radius leads to clipping here, where a background is painted. The alternate
        // image block sets the same radius and expects none.
        EXPECT_TRUE(placed.button->clipsToBounds());
        enter(placed.button);
        EXPECT_EQ(placed.button->contentTintColor(), slate900);
        EXPECT_EQ(placed.button->backgroundColor(), QColor(Qt::green));
        leave(placed.button);
        EXPECT_FALSE(placed.button->backgroundColor().isValid());
    }
    {
        SCOPED_TRACE("alternate image: swapped in and out, own colours");
        Placed placed([](VeskHoverButton* button) {
            button->setAlternateImage(solidImage(Qt::yellow));
            button->setCornerRadius(4);
        });
        // An invalid colour means no tint at all, so both images appear in their own colours.
        EXPECT_FALSE(placed.button->contentTintColor().isValid());
        EXPECT_FALSE(placed.button->clipsToBounds());
        EXPECT_FALSE(ImageOperations::isTemplate(placed.button->image()));
        enter(placed.button);
        EXPECT_EQ(centrePixel(placed.button).rgb(), QColor(Qt::yellow).rgb());
        leave(placed.button);
        EXPECT_EQ(centrePixel(placed.button).rgb(), QColor(Qt::red).rgb());
    }
}

TEST(VeskHoverButton, BoundLabelFollowsHover)
{
    // Declared before the button that keeps a pointer to it, so the label is still there when the
    // button is destroyed.
    QLabel label(QStringLiteral("Caption"));
    QPalette palette = label.palette();
    palette.setColor(label.foregroundRole(), Qt::magenta);
    label.setPalette(palette);
    Placed placed([&](VeskHoverButton* button) { button->setBoundLabel(&label); });
    // The label's own colour is taken over as the one to return to. Magenta is unlike the hover
    // colour, so a missed restore would show.
    EXPECT_EQ(placed.button->initialLabelColor(), QColor(Qt::magenta));
    enter(placed.button);
    EXPECT_EQ(label.palette().color(label.foregroundRole()), Zovodazarize::slate900());
    leave(placed.button);
    EXPECT_EQ(label.palette().color(label.foregroundRole()), QColor(Qt::magenta));
}

TEST(VeskHoverButton, ExitRestoresPreviousCursorUnlessItWasThePointingHand)
{
    // Pairs of the cursor before entering and the one expected after leaving. Only the pointing
    // hand changes: it becomes the arrow, since putting it back would look as if the hover had
    // never ended.
    const QList<std::pair<Qt::CursorShape, Qt::CursorShape>> cases{
        {Qt::PointingHandCursor, Qt::ArrowCursor},
        {Qt::IBeamCursor, Qt::IBeamCursor},
        {Qt::ArrowCursor, Qt::ArrowCursor},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(int(before));
        Placed placed;
        // Set after setup and before entering, since the cursor to restore is the one in place
        // when the pointer arrives.
        placed.button->setCursor(before);
        enter(placed.button);
        EXPECT_EQ(placed.button->cursor().shape(), Qt::PointingHandCursor);
        leave(placed.button);
        EXPECT_EQ(placed.button->cursor().shape(), after);
    }
}

} // namespace
