/*
 * Verifies the six button styles and the hover fade, from stored colour sets to the pixels on
 * screen. One table pairs each style setter with its number and its three expected colour sets,
 * and several tests loop over it. A style setter works on the button's VeskDefaultButtonCell, so
 * the cell must be in place before the setter is called. Drawing is compared through off-screen
 * images, except for readability, which is measured in a shown window. Hovering is mostly
 * simulated by events sent directly, and once by real pointer moves.
 */
#include "foundation/ui/cells/ButtonCell.h"
#include "foundation/ui/cells/VeskDefaultButtonCell.h"
#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/style/ButtonHoverFader.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "support/ButtonLegibility.h"

#include <QEnterEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QHash>

#include <cmath>
#include <functional>

namespace {

using StyleSetter = void (*)(QAbstractButton*);

// One row of expectations. The colour sets are kept as functions, so they are fetched while a test
// runs and not during static initialisation.
struct StyleCase
{
    // Used in failure traces to tell which row of the loop failed.
    const char* name;
    StyleSetter setter;
    int style;
    ButtonStyleAttributes (*normal)();
    ButtonStyleAttributes (*pressed)();
    ButtonStyleAttributes (*disabled)();
};

// Only alternate secondary and red name a disabled set of their own; the other four repeat their
// default set. The numbers run from 0 to 5, and the unknown-style test uses 6, so a seventh style
// would need a row here and another number there.
const StyleCase kStyles[] = {
    {"primary", &VeskButtonStyleHelper::setVeskPrimaryStyle, 0,
     &Zovodazarize::primaryButtonDefaultStateAttributes, &Zovodazarize::primaryButtonPressedtStateAttributes,
     &Zovodazarize::primaryButtonDefaultStateAttributes},
    {"secondary", &VeskButtonStyleHelper::setVeskSecondaryStyle, 1,
     &Zovodazarize::secondaryButtonDefaultStateAttributes,
     &Zovodazarize::secondaryButtonPressedtStateAttributes,
     &Zovodazarize::secondaryButtonDefaultStateAttributes},
    {"alternate secondary", &VeskButtonStyleHelper::setVeskAlternateSecondaryStyle, 2,
     &Zovodazarize::alternateSecondaryButtonDefaultStateAttributes,
     &Zovodazarize::alternateSecondaryButtonPressedtStateAttributes,
     &Zovodazarize::alternateSecondaryButtonDisabledStateAttributes},
    {"red", &VeskButtonStyleHelper::setVeskRedStyle, 3, &Zovodazarize::redButtonDefaultStateAttributes,
     &Zovodazarize::redButtonPressedStateAttributes, &Zovodazarize::redButtonDisabledStateAttributes},
    {"white blue text", &VeskButtonStyleHelper::setVeskButtonWhiteBlueTextStyle, 4,
     &Zovodazarize::whiteBlueTextDefaultStateAttributes, &Zovodazarize::whiteBlueTextPressedStateAttributes,
     &Zovodazarize::whiteBlueTextDefaultStateAttributes},
    {"green", &VeskButtonStyleHelper::setVeskButtonGreenStyle, 5,
     &Zovodazarize::greenButtonDefaultStateAttributes, &Zovodazarize::greenButtonPressedStateAttributes,
     &Zovodazarize::greenButtonDefaultStateAttributes},
};

// Sets the cell but no style, so the caller can apply the setter under test. The fixed 120 by 32
// size keeps the pixel sampled by faceColour inside the image.
std::unique_ptr<VeskButton> styledButton()
{
    auto button = std::make_unique<VeskButton>(QStringLiteral("OK"));
    button->setCell(std::make_unique<VeskDefaultButtonCell>());
    button->resize(120, 32);
    return button;
}

// Gives null when the button has no cell or one of another type. The cell stays owned by the
// button, so the pointer must not outlive it.
VeskDefaultButtonCell* cellOf(const VeskButton& button)
{
    return dynamic_cast<VeskDefaultButtonCell*>(button.cell());
}

// Starts from transparent and leaves out the window background, so two images are equal only if
// the button itself paints the same.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The fill of the face, away from the outline and the title.
QColor faceColour(QWidget& button)
{
    return QColor(rendered(button).pixel(8, 14));
}

QEnterEvent enterEvent()
{
    return QEnterEvent(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
}

// Delivers the event straight to the button without moving the pointer, so the effect is there on
// return and the button need not be shown.
void hover(QWidget& button, bool inside)
{
    if (inside) {
        QEnterEvent event = enterEvent();
        QCoreApplication::sendEvent(&button, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &event);
    }
}

} // namespace

TEST(ButtonStylesTest, EveryStateOfEveryStyleKeepsItsTitleReadable)
{
    // On a light window, as a user meets it: the window's own fill around the
    // button, the hover fade and the pressed and disabled colour sets.
    enum class State
    {
        Enabled,
        Hovered,
        Pressed,
        Disabled
    };
    const std::pair<State, const char*> states[] = {{State::Enabled, "enabled"},
                                                    {State::Hovered, "hovered"},
                                                    {State::Pressed, "pressed"},
                                                    {State::Disabled, "disabled"}};
    for (const StyleCase& c : kStyles) {
        for (const auto& [state, stateName] : states) {
            SCOPED_TRACE(std::string(c.name) + ", " + stateName);
            // Each of the 24 combinations gets a new window, so no fade, pressed or disabled state
            // carries over. The layout and the button are its children and are deleted with it.
            QWidget window;
            window.setAutoFillBackground(true);
            QPalette palette = window.palette();
            // A fixed light fill makes the contrast independent of the desktop theme.
            palette.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
            window.setPalette(palette);
            // The button as wide as it asks to be.
            auto* layout = new QHBoxLayout(&window);
            layout->setContentsMargins(10, 10, 10, 10);
            VeskButton* button =
                VeskButtonStyleHelper::defaultCellButton(QStringLiteral("Save changes"), &window);
            layout->addWidget(button);
            // The stretch takes up the spare width, so the button keeps the width it asks for and
            // the room beside the title is measured at its natural size.
            layout->addStretch(1);
            c.setter(button);
            window.resize(260, 60);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

            switch (state) {
            case State::Enabled:
                break;
            case State::Hovered:
                hover(*button, true);
                // Stops here if the fade is not in effect, since the measurement would otherwise
                // only repeat the enabled state.
                ASSERT_DOUBLE_EQ(WidgetAlpha::alpha(button), ButtonHoverFader::HoverAlpha);
                break;
            case State::Pressed:
                button->setDown(true);
                break;
            case State::Disabled:
                button->setEnabled(false);
                break;
            }
            // Grabs that part of the window rather than the button alone, so a faded button is
            // measured as blended with the window behind it.
            const QImage image = window.grab(button->geometry()).toImage();
            const ButtonLegibility::Legibility seen = ButtonLegibility::legibility(image);
            EXPECT_GE(seen.ratio, 3.0) << "title " << seen.title.name().toStdString() << " on "
                                       << seen.background.name().toStdString();
            EXPECT_GE(seen.titlePixels, 20) << "the title is drawn at all";
            EXPECT_GE(seen.titleLeft, VeskDefaultButtonCell::TitlePadding / 2) << "room left of the title";
            // The last column is width - 1, so this asks for the same half padding on the right as
            // on the left.
            EXPECT_LE(seen.titleRight, image.width() - 1 - VeskDefaultButtonCell::TitlePadding / 2)
                << "room right of the title";
        }
    }
}

TEST(ButtonStylesTest, EachStyleTakesItsThreeStateColourSetsAndDrawsTheCurrentOne)
{
    for (const StyleCase& c : kStyles) {
        SCOPED_TRACE(c.name);
        auto button = styledButton();
        c.setter(button.get());
        VeskDefaultButtonCell* cell = cellOf(*button);
        EXPECT_EQ(cell->veskButtonStyle(), c.style);
        // Setters store all three sets at once, whatever state the button is in; the checks
        // further down show that the state picks one at drawing time.
        EXPECT_EQ(cell->normalStateAttributes(), c.normal());
        EXPECT_EQ(cell->pressedStateAttributes(), c.pressed());
        EXPECT_EQ(cell->disabledStateAttributes(), c.disabled());

        EXPECT_EQ(faceColour(*button), c.normal().value(VeskButtonBackgroundPropertyKey));
        EXPECT_EQ(cell->attributesForCurrentState(*button), c.normal());

        button->setDown(true);
        EXPECT_EQ(faceColour(*button), c.pressed().value(VeskButtonBackgroundPropertyKey));
        EXPECT_EQ(cell->attributesForCurrentState(*button), c.pressed());
        // Released before disabling, so the disabled set is tested without a pressed state on top.
        button->setDown(false);

        button->setEnabled(false);
        EXPECT_EQ(faceColour(*button), c.disabled().value(VeskButtonBackgroundPropertyKey));
        EXPECT_EQ(cell->attributesForCurrentState(*button), c.disabled());
    }
}

TEST(ButtonStylesTest, DisabledLooksOnlyForTheStylesThatHaveOne)
{
    // Primary draws a disabled button with its normal colours; red has its own disabled set.
    auto primary = styledButton();
    VeskButtonStyleHelper::setVeskPrimaryStyle(primary.get());
    const QImage enabledPrimary = rendered(*primary);
    primary->setEnabled(false);
    // Compares whole images, so outline and title have to stay the same as well as the fill.
    EXPECT_EQ(rendered(*primary), enabledPrimary);

    auto red = styledButton();
    VeskButtonStyleHelper::setVeskRedStyle(red.get());
    const QColor enabledRed = faceColour(*red);
    red->setEnabled(false);
    EXPECT_NE(faceColour(*red), enabledRed);
    // A fixed value besides the comparison: the line above would accept any change of colour, this
    // one only the exact disabled fill.
    EXPECT_EQ(faceColour(*red), QColor(0x42, 0x31, 0x49));
}

TEST(ButtonStylesTest, AnUnknownStyleNumberIsKeptButChangesNoColours)
{
    auto button = styledButton();
    VeskButtonStyleHelper::setVeskRedStyle(button.get());
    const QImage red = rendered(*button);
    VeskDefaultButtonCell* cell = cellOf(*button);
    // 6 is one past the last style number. The number is stored, but the sets from the red style
    // stay and keep being drawn.
    cell->setVeskButtonStyle(6);
    EXPECT_EQ(cell->veskButtonStyle(), 6);
    EXPECT_EQ(cell->normalStateAttributes(), Zovodazarize::redButtonDefaultStateAttributes());
    EXPECT_EQ(cell->disabledStateAttributes(), Zovodazarize::redButtonDisabledStateAttributes());
    EXPECT_EQ(rendered(*button), red);
}

TEST(ButtonStylesTest, TitleIsDrawnInTheStateTitleColour)
{
    auto button = styledButton();
    // Broad letters make it likely that some pixels carry the pure title colour, not just blended
    // edges.
    button->setText(QStringLiteral("MMMMMMMM"));
    VeskButtonStyleHelper::setVeskSecondaryStyle(button.get());
    const QColor title =
        Zovodazarize::secondaryButtonDefaultStateAttributes().value(VeskButtonTitleColorPropertyKey);
    const QImage image = rendered(*button);
    bool found = false;
    // Both loops also test found, so the search ends at the first matching pixel.
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x)
            found = QColor(image.pixel(x, y)) == title;
    }
    EXPECT_TRUE(found) << "title pixels in " << title.name().toStdString();
}

TEST(ButtonStylesTest, StyleSettersLeaveButtonsWithoutTheDefaultCellAlone)
{
    QPushButton plain(QStringLiteral("Plain"));
    VeskButton noCell(QStringLiteral("No cell"));
    VeskButton otherCell(QStringLiteral("Other cell"));
    otherCell.setCell(std::make_unique<ButtonCell>());
    // Three ways of lacking the default cell: a button type without this cell support, a
    // VeskButton never given a cell here, and one with a plain ButtonCell.
    for (QPushButton* button :
         {&plain, static_cast<QPushButton*>(&noCell), static_cast<QPushButton*>(&otherCell)}) {
        SCOPED_TRACE(button->text().toStdString());
        button->resize(100, 30);
        // 0.5 differs from the resting 1.0, the hovered 0.8 and the disabled 0.35, so a setter
        // that touched the alpha would be noticed.
        WidgetAlpha::setAlpha(button, 0.5);
        const QImage before = rendered(*button);
        // Applies all six setters in turn, and the one comparison after the loop covers them
        // together.
        for (const StyleCase& c : kStyles)
            c.setter(button);
        EXPECT_EQ(WidgetAlpha::alpha(button), 0.5) << "no hover set up, alpha untouched";
        EXPECT_EQ(rendered(*button), before);
    }
    EXPECT_EQ(otherCell.cell() != nullptr, true);
}

TEST(ButtonHoverTest, EnabledButtonsFadeWhileHoveredAndDisabledOnesKeepTheirDimming)
{
    auto button = styledButton();
    VeskButtonStyleHelper::setVeskPrimaryStyle(button.get());
    EXPECT_EQ(WidgetAlpha::alpha(button.get()), 1.0);

    hover(*button, true);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button.get()), 0.8);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    hover(*button, false);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button.get()), 1.0);
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);

    // This helper changes the alpha along with the enabled state: 0.35 when disabling, and back to
    // 1.0 when enabling below.
    VeskButtonStyleHelper::setButtonEnabled(button.get(), false);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button.get()), 0.35);
    hover(*button, true);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button.get()), 0.35) << "entering a disabled button";
    // Leaving must not put the alpha back to 1.0, or a disabled button would look enabled once the
    // pointer had passed over it.
    hover(*button, false);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button.get()), 0.35) << "leaving a disabled button";

    VeskButtonStyleHelper::setButtonEnabled(button.get(), true);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button.get()), 1.0);
    hover(*button, true);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button.get()), 0.8) << "the next hover after enabling fades again";
}

TEST(ButtonHoverTest, EveryPushButtonFadesUnlessItHandlesHoveringItself)
{
    // Each test that depends on the fader for unstyled buttons installs it itself, so it does not
    // rely on another test having run first.
    ButtonHoverFader::install();
    ASSERT_TRUE(ButtonHoverFader::isInstalled());

    QPushButton plain(QStringLiteral("Plain"));
    hover(plain, true);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&plain), 0.8) << "a plain push button, never styled";
    hover(plain, false);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&plain), 1.0);

    QPushButton ownHover(QStringLiteral("Own"));
    // The mark has to be set before the pointer enters, because it is the enter event that starts
    // the fade.
    ButtonHoverFader::setHandlesOwnHover(&ownHover);
    hover(ownHover, true);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&ownHover), 1.0);
    EXPECT_EQ(ownHover.graphicsEffect(), nullptr);

    // Gets the same enter event as the buttons, which shows that the fader picks out push buttons
    // and leaves other widgets without an effect.
    QWidget notAButton;
    hover(notAButton, true);
    EXPECT_EQ(notAButton.graphicsEffect(), nullptr);
}

TEST(ButtonHoverTest, RealPointerMovesFadeAButtonInAWindow)
{
    ButtonHoverFader::install();
    QWidget window;
    window.resize(300, 100);
    // Declared after its parent window, so it is destroyed first and detaches itself; in the other
    // order the window would try to delete an object on the stack.
    QPushButton button(QStringLiteral("Move over me"), &window);
    button.setGeometry(10, 10, 120, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Starts outside the button, whose area ends at x = 130 and y = 40, so that the next move
    // really crosses into it.
    QTest::mouseMove(&window, QPoint(250, 80));
    QTest::mouseMove(&button, QPoint(60, 15));
    // Real moves arrive through the event loop, so the alpha is polled for up to two seconds
    // instead of being read at once.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return WidgetAlpha::alpha(&button) == ButtonHoverFader::HoverAlpha; }, 2000));
    QTest::mouseMove(&window, QPoint(250, 80));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return WidgetAlpha::alpha(&button) == ButtonHoverFader::RestingAlpha; }, 2000));
}
