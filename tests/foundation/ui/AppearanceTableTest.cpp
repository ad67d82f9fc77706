/*
 * Pins the fonts, sizes, colours, text attributes and button styles that Zovodazarize hands out,
 * mostly as tables of actual value against expected value. Each table is built first and then
 * walked by a loop that names the failing row. Expected values are either literals or lookups
 * through SystemColors, AssetColors and VeskFonts; a lookup row shows that the right entry is
 * used, not what that entry contains. Colours go through sameColor, and expectedFont relies on the
 * font lookup that the last test checks by itself. One test also changes returned objects to show
 * that callers do not share them.
 */
#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/RWLegacyMacros.h"
#include "foundation/ui/style/SystemColors.h"
#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Colours compare by their 16-bit channels, as QColor keeps them.
testing::AssertionResult sameColor(const QColor& actual, const QColor& expected)
{
    // An invalid QColor holds the channels of opaque black, so without the validity test a missing
    // colour could pass for black.
    if (actual.isValid() && actual.rgba64() == expected.rgba64())
        return testing::AssertionSuccess();
    // The hex name has only 8 bits per channel, so two colours that differ can print alike; alphaF
    // shows a small difference in alpha that the name would round away.
    return testing::AssertionFailure()
           << "got " << actual.name(QColor::HexArgb).toStdString() << " alpha " << actual.alphaF()
           << ", expected " << expected.name(QColor::HexArgb).toStdString() << " alpha " << expected.alphaF();
}

// Takes the colour by value, so the caller's copy keeps its alpha. The alpha is stored in 16 bits:
// 0.25 becomes 16384, whereas an 8-bit alpha of 64 widens to 16448 and would not match in
// sameColor.
QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

TEST(AppearanceTable, FontNamesSizesAndWidths)
{
    EXPECT_EQ(Zovodazarize::defaultLightFontName(), "SFUIText-Light");
    EXPECT_EQ(Zovodazarize::defaultRegularFontName(), "SFUIText-Regular");
    EXPECT_EQ(Zovodazarize::defaultMediumFontName(), "SFUIText-Medium");
    EXPECT_EQ(Zovodazarize::defaultBoldFontName(), "SFUIText-Bold");
    EXPECT_EQ(Zovodazarize::annotationFont(), "SFUIText-Medium");

    // The column widths depend on an integer scroller style. Style 1 gives the overlay widths, 391
    // and 385, and the values tried outside 0 and 1 must fall back to the legacy widths: 7 gives
    // 384 for drops and -1 gives 370 for the other tables.
    const struct
    {
        const char* name;
        qreal value;
        qreal expected;
    } sizes[] = {
        {"minimalWindowHeight", Zovodazarize::minimalWindowHeight(), 390},
        {"defaultWindowHeight", Zovodazarize::defaultWindowHeight(), 400},
        {"favoritesWindowHeight", Zovodazarize::favoritesWindowHeight(), 530},
        {"modalCornerRadius", Zovodazarize::modalCornerRadius(), 5},
        {"mainWindowCornerRadius", Zovodazarize::mainWindowCornerRadius(), 8},
        {"viewCornerRadius", Zovodazarize::viewCornerRadius(), 4},
        {"textFieldCornerRadius", Zovodazarize::textFieldCornerRadius(), 4},
        {"buttonCornerRadius", Zovodazarize::buttonCornerRadius(), 3},
        {"dropThumbnailCornerRadius", Zovodazarize::dropThumbnailCornerRadius(), 10},
        {"dropThumbnailBorderWidth", Zovodazarize::dropThumbnailBorderWidth(), 1},
        {"disabledButtonAlpha", Zovodazarize::disabledButtonAlpha(), 0.35},
        {"drops width, legacy scroller", Zovodazarize::dropsTableColumnWidthForScrollerStyle(0), 384},
        {"drops width, overlay scroller", Zovodazarize::dropsTableColumnWidthForScrollerStyle(1), 391},
        {"drops width, unknown scroller", Zovodazarize::dropsTableColumnWidthForScrollerStyle(7), 384},
        {"other width, legacy scroller", Zovodazarize::otherTableColumnWidthForScrollerStyle(0), 370},
        {"other width, overlay scroller", Zovodazarize::otherTableColumnWidthForScrollerStyle(1), 385},
        {"other width, unknown scroller", Zovodazarize::otherTableColumnWidthForScrollerStyle(-1), 370},
    };
    // EXPECT_DOUBLE_EQ allows a few units of rounding in the last place, which suits fractions
    // such as 0.35 that have no exact binary form.
    for (const auto& row : sizes)
        EXPECT_DOUBLE_EQ(row.value, row.expected) << row.name;
}

TEST(AppearanceTable, Colours)
{
    // Read once and used to pick the expected value in the rows that depend on the mode. A run
    // therefore checks only the branch for the mode it runs in; covering both takes a run in each.
    const bool dark = Zovodazarize::isDarkMode();
    // Expected values must be written in the precision of the source. A red, green or blue given
    // as 0.165 is stored as 10813 of 65535, while the nearest 8-bit value, 42, widens to 10794, so
    // replacing a fromRgbF row with hex digits would make it fail. Passing true to
    // darkBackgroundColor must give the dark colour in either mode; without an argument it follows
    // the current mode.
    const struct
    {
        const char* name;
        QColor value;
        QColor expected;
    } colours[] = {
        {"textColor", Zovodazarize::textColor(), SystemColors::textColor()},
        {"textMutedColor", Zovodazarize::textMutedColor(), QColor(0x98, 0x9F, 0xA9)},
        {"blueColor", Zovodazarize::blueColor(), AssetColors::colorNamed("blueColor", dark)},
        {"greenColor", Zovodazarize::greenColor(), QColor(0x00, 0xB3, 0x83)},
        {"redColor", Zovodazarize::redColor(), QColor(0xDC, 0x31, 0x62)},
        {"controlsGreenColor", Zovodazarize::controlsGreenColor(), QColor(0x00, 0xBD, 0x8E)},
        {"controlsGrayColor", Zovodazarize::controlsGrayColor(), QColor(0x49, 0x51, 0x5D)},
        {"controlsGrayColorWithAlpha", Zovodazarize::controlsGrayColorWithAlpha(0.25),
         withAlpha(QColor(0x49, 0x51, 0x5D), 0.25f)},
        {"controlSelectedBackgroundColor", Zovodazarize::controlSelectedBackgroundColor(),
         SystemColors::systemBlueColor()},
        {"controlHighlightColor", Zovodazarize::controlHighlightColor(), QColor(0xEB, 0xEB, 0xEB)},
        {"buttonTitleColor", Zovodazarize::buttonTitleColor(), QColor(0x73, 0x73, 0x73)},
        {"lightGreyColor", Zovodazarize::lightGreyColor(), QColor(0xEC, 0xEC, 0xEC)},
        {"teamRowNamesTextColor", Zovodazarize::teamRowNamesTextColor(),
         AssetColors::colorNamed("mojaveText", dark)},
        {"slate600", Zovodazarize::slate600(), AssetColors::colorNamed("Slate600", dark)},
        {"slate700", Zovodazarize::slate700(), AssetColors::colorNamed("Slate700", dark)},
        {"slate900", Zovodazarize::slate900(), AssetColors::colorNamed("Slate900", dark)},
        {"kivraRecordingHDColor", Zovodazarize::kivraRecordingHDColor(),
         QColor::fromRgbF(1.0f, 0.165f, 0.404f)},
        {"kivraRecordingGifColor", Zovodazarize::kivraRecordingGifColor(),
         QColor::fromRgbF(1.0f, 0.604f, 0.09f)},
        {"actionViewBackground", Zovodazarize::actionViewBackground(),
         withAlpha(QColor(0x76, 0x76, 0x80), 0.12f)},
        {"actionViewBackgroundHover", Zovodazarize::actionViewBackgroundHover(),
         withAlpha(QColor(0x76, 0x76, 0x80), 0.3f)},
        {"viewerBackgroundColor", Zovodazarize::viewerBackgroundColor(),
         dark ? QColor(0x41, 0x41, 0x41) : withAlpha(QColor(0xD9, 0xD9, 0xD9), 0.85f)},
        {"backgroundInfoColor", Zovodazarize::backgroundInfoColor(), QColor(0xEE, 0xF4, 0xFD)},
        {"darkBackgroundColor forced", Zovodazarize::darkBackgroundColor(true),
         QColor::fromRgbF(0.22f, 0.271f, 0.353f)},
        {"darkBackgroundColor", Zovodazarize::darkBackgroundColor(),
         dark ? QColor::fromRgbF(0.22f, 0.271f, 0.353f) : SystemColors::controlBackgroundColor()},
        {"grayBackgroundColor", Zovodazarize::grayBackgroundColor(), QColor(0xDD, 0xE2, 0xE7)},
        {"dropThumbnailBorderColor", Zovodazarize::dropThumbnailBorderColor(),
         QColor::fromRgbF(0.96889f, 0.96889f, 0.96889f)},
    };
    for (const auto& row : colours)
        EXPECT_TRUE(sameColor(row.value, row.expected)) << row.name;
}

TEST(AppearanceTable, GradientAndShadowAreNewEachCall)
{
    QLinearGradient gradient = Zovodazarize::controlGradient();
    // Stops the test here if the count is wrong, because first() and last() below need a stop to
    // return.
    ASSERT_EQ(gradient.stops().size(), 2);
    EXPECT_TRUE(sameColor(gradient.stops().first().second, QColor(0xFE, 0xFE, 0xFE)));
    EXPECT_TRUE(sameColor(gradient.stops().last().second, QColor(0xF1, 0xF1, 0xF1)));
    // Changing one answer leaves the next one as the table says.
    gradient.setColorAt(0, Qt::red);
    EXPECT_TRUE(sameColor(Zovodazarize::controlGradient().stops().first().second, QColor(0xFE, 0xFE, 0xFE)));

    ShadowStyle shadow = Zovodazarize::bottomControlShadow();
    EXPECT_TRUE(sameColor(shadow.color, withAlpha(Qt::black, 0.45f)));
    EXPECT_EQ(shadow.offset, QPointF(0, -0.5));
    EXPECT_DOUBLE_EQ(shadow.blurRadius, 0.4);
    // The same check as for the gradient: the local copy is spoiled, and a second call must still
    // return black at 0.45 alpha.
    shadow.color = Qt::red;
    EXPECT_TRUE(sameColor(Zovodazarize::bottomControlShadow().color, withAlpha(Qt::black, 0.45f)));

    ButtonStyleAttributes style = Zovodazarize::secondaryButtonDefaultStateAttributes();
    // Button styles are containers looked up by key, so a shared instance would let one button's
    // change leak into others. The title is overwritten with red, and a new call must still give
    // 0x43, 0x51, 0x68.
    style[VeskButtonTitleColorPropertyKey] = Qt::red;
    EXPECT_TRUE(
        sameColor(Zovodazarize::secondaryButtonDefaultStateAttributes()[VeskButtonTitleColorPropertyKey],
                  QColor(0x43, 0x51, 0x68)));
}

// The values index the name array in expectedFont, so the order here and the order there must
// change together.
enum Face
{
    Light,
    Regular,
    Medium,
    Bold
};

// Builds the font through the same VeskFonts lookup that the attributes are compared against. The
// table thus proves which face and size were chosen; whether a name leads to the right face is
// left to the last test.
QFont expectedFont(Face face, qreal size)
{
    static const char* names[] = {"SFUIText-Light", "SFUIText-Regular", "SFUIText-Medium", "SFUIText-Bold"};
    return VeskFonts::fontNamed(QString::fromLatin1(names[face]), size);
}

TEST(AppearanceTable, TextAttributes)
{
    // The text and blue colours are asked of Zovodazarize itself, so rows using them check only
    // that the right colour was picked. Their values are checked in the Colours test. Muted, green
    // and red are literals and are checked here as well.
    const QColor text = Zovodazarize::textColor();
    const QColor muted(0x98, 0x9F, 0xA9);
    const QColor white(Qt::white);
    const QColor translucentWhite = withAlpha(Qt::white, 0.7f);
    const QColor blue = Zovodazarize::blueColor();
    const QColor green(0x00, 0xB3, 0x83);
    const QColor red(0xDC, 0x31, 0x62);
    const ParagraphStyle centred{TextAlignment::Center, 0, 0};
    // Means that no paragraph style may be set at all. An empty optional is not equal to one
    // holding a style, so a default style in its place would fail the row.
    const std::optional<ParagraphStyle> none;

    const struct
    {
        const char* name;
        TextAttributes value;
        // Take the face from what the function returns, not from its name: whiteMediumLabel
        // expects Light, lightLabelAttributes expects Medium, and both functions with AlignLeft in
        // their names expect centred text.
        Face face;
        qreal size;
        // Left empty where the attributes must carry no colour, as for buttonFontAttributes, which
        // sets only a font and a paragraph style.
        std::optional<QColor> color;
        // Where a function takes a second argument, it must arrive as the second member of the
        // style: 15 and 4.5 give a 15 point font and {Center, 4.5, 0}.
        std::optional<ParagraphStyle> paragraph;
        // Defaults to no underline, so rows can leave it out and still have its absence checked.
        // Only blueLinkColorMediumFontWithSize gives a value, 1.
        std::optional<int> underline = std::nullopt;
    } rows[] = {
        {"tooltipLabelAttributes", Zovodazarize::tooltipLabelAttributes(), Light, 7, text,
         ParagraphStyle{TextAlignment::Center, 1, 11}},
        {"titleLabelAttributes", Zovodazarize::titleLabelAttributes(), Medium, 16, text, none},
        {"infoLabelAttributes", Zovodazarize::infoLabelAttributes(), Light, 13, text, none},
        {"normalMediumLabel", Zovodazarize::normalMediumLabel(), Medium, 13, text, none},
        {"whiteMediumLabel", Zovodazarize::whiteMediumLabel(), Light, 13, white, none},
        {"lightLabelAttributes", Zovodazarize::lightLabelAttributes(), Medium, 11, muted, centred},
        {"placeholderAttributes", Zovodazarize::placeholderAttributes(), Light, 14, muted, none},
        {"textFieldAttributes", Zovodazarize::textFieldAttributes(), Medium, 14, text, none},
        {"buttonFontAttributes", Zovodazarize::buttonFontAttributes(), Medium, 12, std::nullopt, centred},
        {"defaultLabelCenterAlignWithFontSize", Zovodazarize::defaultLabelCenterAlignWithFontSize(9), Medium,
         9, text, centred},
        {"mediumLabelCenterAlignWithFontSize", Zovodazarize::mediumLabelCenterAlignWithFontSize(10), Medium,
         10, muted, centred},
        {"boldWhiteLabelCenterAlignWithFontSize", Zovodazarize::boldWhiteLabelCenterAlignWithFontSize(18),
         Bold, 18, white, centred},
        {"lightWhiteLabelCenterAlignWithFontSize", Zovodazarize::lightWhiteLabelCenterAlignWithFontSize(17),
         Light, 17, white, centred},
        {"regularWhiteLabelCenterAlignLeftWithFontSize",
         Zovodazarize::regularWhiteLabelCenterAlignLeftWithFontSize(12, 3), Regular, 12, translucentWhite,
         ParagraphStyle{TextAlignment::Center, 3, 0}},
        {"mediumWhiteLabelCenterAlignLeftWithFontSize",
         Zovodazarize::mediumWhiteLabelCenterAlignLeftWithFontSize(15, 4.5), Medium, 15, translucentWhite,
         ParagraphStyle{TextAlignment::Center, 4.5, 0}},
        {"defaultColorBoldFontWithSize", Zovodazarize::defaultColorBoldFontWithSize(11), Bold, 11, text,
         none},
        {"defaultColorMediumFontWithSize", Zovodazarize::defaultColorMediumFontWithSize(11), Medium, 11, text,
         none},
        {"defaultColorRegularFontWithSize", Zovodazarize::defaultColorRegularFontWithSize(11), Regular, 11,
         text, none},
        {"defaultColorLightFontWithSize", Zovodazarize::defaultColorLightFontWithSize(11), Light, 11, text,
         none},
        {"textColorRegularFontWithSize", Zovodazarize::textColorRegularFontWithSize(21), Regular, 21, text,
         none},
        {"mutedColorLightFontWithSize", Zovodazarize::mutedColorLightFontWithSize(8), Light, 8, muted, none},
        {"textMutedColorRegularFontWithSize", Zovodazarize::textMutedColorRegularFontWithSize(8), Regular, 8,
         muted, none},
        {"teamRowNameColorMediumFontWithSize", Zovodazarize::teamRowNameColorMediumFontWithSize(13), Medium,
         13, Zovodazarize::teamRowNamesTextColor(), none},
        {"blueColorLightFontWithSize", Zovodazarize::blueColorLightFontWithSize(13), Light, 13, blue, none},
        {"blueColorRegularFontWithSize", Zovodazarize::blueColorRegularFontWithSize(13), Regular, 13, blue,
         none},
        {"blueColorMediumFontWithSize", Zovodazarize::blueColorMediumFontWithSize(13), Medium, 13, blue,
         none},
        {"blueColorBoldFontWithSize", Zovodazarize::blueColorBoldFontWithSize(13), Bold, 13, blue, none},
        {"blueLinkColorMediumFontWithSize", Zovodazarize::blueLinkColorMediumFontWithSize(13), Medium, 13,
         blue, none, 1},
        {"greenColorLightFontWithSize", Zovodazarize::greenColorLightFontWithSize(12), Light, 12, green,
         none},
        {"greenColorMediumFontWithSize", Zovodazarize::greenColorMediumFontWithSize(12), Medium, 12, green,
         none},
        {"redColorMediumFontWithSize", Zovodazarize::redColorMediumFontWithSize(11), Medium, 11, red,
         centred},
        {"redColorBoldFontWithSize", Zovodazarize::redColorBoldFontWithSize(11), Bold, 11, red, none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Needs to be an ASSERT, since the lines below dereference the font. A failure ends the
        // whole test, so the rows after it go unchecked.
        ASSERT_TRUE(row.value.font.has_value());
        const QFont expected = expectedFont(row.face, row.size);
        EXPECT_EQ(row.value.font->family(), expected.family());
        // The weight is what tells the faces apart: all four belong to the Roboto family, so the
        // family check alone would accept Light in place of Bold.
        EXPECT_EQ(row.value.font->weight(), expected.weight());
        EXPECT_DOUBLE_EQ(row.value.font->pointSizeF(), row.size);
        // Both sides must have a colour or both must lack one. Once this holds, testing row.color
        // is enough before dereferencing the two.
        ASSERT_EQ(row.value.foregroundColor.has_value(), row.color.has_value());
        if (row.color) {
            EXPECT_TRUE(sameColor(*row.value.foregroundColor, *row.color));
        }
        // Compares the optionals themselves, so a style that is present on one side only fails
        // without any dereference.
        EXPECT_EQ(row.value.paragraphStyle, row.paragraph);
        EXPECT_EQ(row.value.underlineStyle, row.underline);
    }
}

TEST(AppearanceTable, ButtonStyles)
{
    const QColor text = Zovodazarize::textColor();
    const QColor blue = Zovodazarize::blueColor();
    // Takes red, green and blue packed into one number: 0x435168 is the same colour as
    // QColor(0x43, 0x51, 0x68), which the test of new instances expects for the secondary button's
    // title.
    const auto rgb = [](qint64 value) { return NSColorFromRGB(value); };
    // The columns run title, background, border. Swapping two of them still compiles, as all three
    // are QColor. Pressed rows often differ from the default in one column only: the primary
    // button keeps its blue background and its border, and just the title goes from 0xFFFFFF to
    // 0xF2F5F7.
    const struct
    {
        const char* name;
        ButtonStyleAttributes value;
        QColor title;
        QColor background;
        QColor border;
    } rows[] = {
        {"primaryButtonDefaultStateAttributes", Zovodazarize::primaryButtonDefaultStateAttributes(),
         rgb(0xFFFFFF), blue, rgb(0xCED6DD)},
        {"primaryButtonPressedtStateAttributes", Zovodazarize::primaryButtonPressedtStateAttributes(),
         rgb(0xF2F5F7), blue, rgb(0xCED6DD)},
        {"secondaryButtonDefaultStateAttributes", Zovodazarize::secondaryButtonDefaultStateAttributes(),
         rgb(0x435168), rgb(0xFFFFFF), rgb(0xDEE5EA)},
        {"secondaryButtonPressedtStateAttributes", Zovodazarize::secondaryButtonPressedtStateAttributes(),
         rgb(0x435168), rgb(0xEEF2F5), rgb(0xDEE5EA)},
        {"alternateSecondaryButtonDefaultStateAttributes",
         Zovodazarize::alternateSecondaryButtonDefaultStateAttributes(), rgb(0xFFFFFF), rgb(0x49515D),
         rgb(0x49515D)},
        {"alternateSecondaryButtonPressedtStateAttributes",
         Zovodazarize::alternateSecondaryButtonPressedtStateAttributes(), rgb(0xFFFFFF), rgb(0x313A49),
         rgb(0x313A49)},
        {"alternateSecondaryButtonDisabledStateAttributes",
         Zovodazarize::alternateSecondaryButtonDisabledStateAttributes(), rgb(0x8A94A1), rgb(0x324053),
         rgb(0x313A49)},
        {"redButtonDefaultStateAttributes", Zovodazarize::redButtonDefaultStateAttributes(), rgb(0xFFFFFF),
         rgb(0xB82E5B), rgb(0xB82E5B)},
        {"redButtonPressedStateAttributes", Zovodazarize::redButtonPressedStateAttributes(), rgb(0xFFFFFF),
         rgb(0x8C2F54), rgb(0x8C2F54)},
        {"redButtonDisabledStateAttributes", Zovodazarize::redButtonDisabledStateAttributes(), rgb(0x9A8F9E),
         rgb(0x423149), rgb(0x423149)},
        {"whiteBlueTextDefaultStateAttributes", Zovodazarize::whiteBlueTextDefaultStateAttributes(),
         rgb(0x3273CE), rgb(0xFFFFFF), rgb(0x3273CE)},
        {"whiteBlueTextPressedStateAttributes", Zovodazarize::whiteBlueTextPressedStateAttributes(),
         rgb(0x3273CE), rgb(0xF2F5F7), rgb(0x3273CE)},
        {"greenButtonDefaultStateAttributes", Zovodazarize::greenButtonDefaultStateAttributes(),
         rgb(0xFFFFFF), rgb(0x007F5D), rgb(0x006B4F)},
        {"greenButtonPressedStateAttributes", Zovodazarize::greenButtonPressedStateAttributes(),
         rgb(0xFFFFFF), rgb(0x006B4F), rgb(0x006B4F)},
        {"actionButtonDefaultStateAttributes", Zovodazarize::actionButtonDefaultStateAttributes(),
         rgb(0xFFFFFF), rgb(0xEC9600), rgb(0xEC9600)},
        {"actionButtonPressedtStateAttributes", Zovodazarize::actionButtonPressedtStateAttributes(),
         rgb(0xFFFFFF), rgb(0xF39A00), rgb(0xF39A00)},
        {"googleButtonDefaultStateAttributes", Zovodazarize::googleButtonDefaultStateAttributes(),
         rgb(0x757575), rgb(0xFFFFFF), rgb(0xA6A6A6)},
        {"googleButtonPressedStateAttributes", Zovodazarize::googleButtonPressedStateAttributes(),
         rgb(0x6D6D6D), rgb(0xEEEEEE), rgb(0xD4D4D4)},
        {"googleButtonDisabledStateAttributes", Zovodazarize::googleButtonDisabledStateAttributes(),
         rgb(0x7B7B7B), rgb(0xCDCDCD), rgb(0xCDCDCD)},
        {"popUpButtonCellDefaultStateAttributes", Zovodazarize::popUpButtonCellDefaultStateAttributes(), text,
         SystemColors::textBackgroundColor(), text},
        {"popUpButtonCellPressedStateAttributes", Zovodazarize::popUpButtonCellPressedStateAttributes(), text,
         rgb(0xF2F5F7), text},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Requires exactly these three keys, so an extra one fails as well as a missing one. The
        // list comparison also depends on order, and the names are in alphabetical order here; a
        // new key has to be added in its sorted place.
        EXPECT_EQ(row.value.keys(),
                  (QStringList{"VeskButtonBackgroundPropertyKey", "VeskButtonBorderColorPropertyKey",
                               "VeskButtonTitleColorPropertyKey"}));
        // A missing key makes value() return a default, invalid colour, which sameColor rejects,
        // so absence shows up here too.
        EXPECT_TRUE(sameColor(row.value.value("VeskButtonTitleColorPropertyKey"), row.title));
        EXPECT_TRUE(sameColor(row.value.value("VeskButtonBackgroundPropertyKey"), row.background));
        EXPECT_TRUE(sameColor(row.value.value("VeskButtonBorderColorPropertyKey"), row.border));
    }
}

// The four faces are Roboto's; another name, or a face that cannot be had,
// is the application font at the asked size, never a missing font.
TEST(AppearanceTable, FontsAreRobotoFacesOrTheApplicationFont)
{
    const struct
    {
        const char* name;
        QFont::Weight weight;
    } faces[] = {{"SFUIText-Light", QFont::Light},
                 {"SFUIText-Regular", QFont::Normal},
                 {"SFUIText-Medium", QFont::Medium},
                 {"SFUIText-Bold", QFont::Bold}};
    for (const auto& face : faces) {
        SCOPED_TRACE(face.name);
        // Checked before the font is built, because fontNamed answers with the application font
        // when a face is missing. Without this stop, the checks below would report a wrong family
        // or weight instead of the missing package.
        ASSERT_TRUE(VeskFonts::hasFace(face.name)) << "fonts-roboto-unhinted is not installed";
        const QFont font = VeskFonts::fontNamed(face.name, 13);
        EXPECT_EQ(font.family(), "Roboto");
        EXPECT_EQ(font.weight(), face.weight);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 13);
        // QFont::family only repeats the name that was asked for. QFontInfo reports the font the
        // system actually matched, so this catches a silent substitution.
        EXPECT_EQ(QFontInfo(font).family(), "Roboto");
    }

    // The name shares the prefix of the four known faces but is not one of them, which shows that
    // the whole name has to match. The requested 9 points must survive the fallback rather than
    // give way to the application font's own size.
    EXPECT_FALSE(VeskFonts::hasFace("SFUIText-Heavy"));
    const QFont fallback = VeskFonts::fontNamed("SFUIText-Heavy", 9);
    EXPECT_EQ(fallback.family(), QGuiApplication::font().family());
    EXPECT_DOUBLE_EQ(fallback.pointSizeF(), 9);
}

} // namespace
