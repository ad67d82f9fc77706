/*
 * Checks how colours are made from packed numbers, hex strings and lists of components, and how
 * they are written back as text. Most tests walk a table of inputs, many of them malformed, and
 * pin down exactly what each one yields: black, an invalid colour or a value with the extras
 * dropped. The last tests cover brightness and the lookup of named colours in both appearances.
 */
#include "foundation/ui/style/KivraColors.h"
#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/RWLegacyMacros.h"

#include <gtest/gtest.h>

namespace {

TEST(LegacyColours, ChannelsFromTheLow24Bits)
{
    // The bytes DC, 31 and 62 are 220, 49 and 98 for red, green and blue.
    const QColor color = NSColorFromRGB(0xDC3162);
    EXPECT_FLOAT_EQ(color.redF(), 220 / 255.0f);
    EXPECT_FLOAT_EQ(color.greenF(), 49 / 255.0f);
    EXPECT_FLOAT_EQ(color.blueF(), 98 / 255.0f);
    EXPECT_FLOAT_EQ(color.alphaF(), 1.0f);
    // Adding 1 << 24 sets a bit just above the three channels, and the colour must not change.
    EXPECT_EQ(NSColorFromRGB(0xDC3162 + (qint64(1) << 24)), color);
    EXPECT_EQ(RWLegacyMacros::NSColorFromRGB(0xDC3162), color);

    const QColor translucent = RWLegacyMacros::NSColorFromRGBA(0xDC3162, 0.4);
    // rgb() reports the colour as opaque, so this compares the three channels without the alpha.
    EXPECT_EQ(translucent.rgb(), color.rgb());
    EXPECT_NEAR(translucent.alphaF(), 0.4, 1e-4);
    EXPECT_EQ(NSColorFromRGBA(0xDC3162, 0.4), translucent);
}

TEST(ColourText, HexStrings)
{
    // In "#12G456" reading stops at G, leaving 0x12, which lands in blue. "#1000000FF" needs more
    // than 32 bits: it is held at the largest number, whose low 24 bits are white, where wrapping
    // round would have given blue.
    const struct
    {
        const char* text;
        QRgb expected;
    } rows[] = {
        {"#00B383", 0xFF00B383}, {"X00B383", 0xFF00B383},    // the first character is skipped whatever it is
        {"#dc3162", 0xFFDC3162}, {"#", 0xFF000000},          // no digits: black
        {"", 0xFF000000},        {"#zz1234", 0xFF000000},    // stops at the first non-digit
        {"#12G456", 0xFF000012}, {"#1000000FF", 0xFFFFFFFF}, // too large: the largest number
    };
    for (const auto& row : rows)
        EXPECT_EQ(KivraColors::colorFromHexString(row.text).rgba(), row.expected) << row.text;
}

TEST(ColourText, StringRepresentationRoundTrips)
{
    const QColor white = QColor::fromRgbF(1, 1, 1, 1);
    const QString text = KivraColors::stringRepresentation(white);
    EXPECT_EQ(text, "1.000000 1.000000 1.000000 1.000000");
    EXPECT_EQ(KivraColors::colorFromString(text, QColor::Rgb), white);

    const QColor translucent(64, 128, 191, 128);
    // These are 64, 128, 191 and 128 divided by 255. Six decimals are finer than QColor's 16-bit
    // channels, with steps of about 0.000015, so reading the text back gives an equal colour.
    EXPECT_EQ(KivraColors::stringRepresentation(translucent), "0.250980 0.501961 0.749020 0.501961");
    EXPECT_EQ(KivraColors::colorFromString(KivraColors::stringRepresentation(translucent), QColor::Rgb),
              translucent);

    const QColor cmyk = QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f, 1.0f);
    // Four spaces mean five numbers: the four inks and alpha.
    EXPECT_EQ(KivraColors::stringRepresentation(cmyk).count(u' '), 4);
    EXPECT_EQ(KivraColors::colorFromString(KivraColors::stringRepresentation(cmyk), QColor::Cmyk), cmyk);
}

// The colour is made from as many numbers as the space has components: fewer
// give no colour instead of reading past what was given, more than ten give
// none either, and the rest up to ten are ignored.
TEST(ColourText, ColourFromComponentText)
{
    // Splitting at single spaces makes "0.5  1 1" four pieces, 0.5, an empty one, 1 and 1. The
    // empty piece counts as 0, so the text still has enough numbers for RGB with alpha.
    const struct
    {
        const char* text;
        QColor::Spec space;
        QColor expected; // invalid: no colour
    } rows[] = {
        {"0.5 0.25 1 1", QColor::Rgb, QColor::fromRgbF(0.5f, 0.25f, 1, 1)},
        {"0.5 0.25 1", QColor::Rgb, QColor()}, // no alpha
        {"1", QColor::Rgb, QColor()},
        {"", QColor::Rgb, QColor()},
        {"0.1 0.2 0.3 0.4", QColor::Cmyk, QColor()}, // CMYK needs five
        {"0.1 0.2 0.3 0.4 1", QColor::Cmyk, QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f, 1)},
        {"0.5 0.25 1 1 9 9 9 9 9 9", QColor::Rgb, QColor::fromRgbF(0.5f, 0.25f, 1, 1)}, // ten: extras ignored
        {"0.5 0.25 1 1 9 9 9 9 9 9 9", QColor::Rgb, QColor()},                          // eleven
        {"red 0.5 blue 1", QColor::Rgb, QColor::fromRgbF(0, 0.5f, 0, 1)},               // words count 0
        {"0.5  1 1", QColor::Rgb, QColor::fromRgbF(0.5f, 0, 1, 1)}, // split at single spaces
        {"1 1 1 1", QColor::Invalid, QColor()},
    };
    for (const auto& row : rows) {
        const QColor color = KivraColors::colorFromString(row.text, row.space);
        EXPECT_EQ(color.isValid(), row.expected.isValid()) << row.text;
        if (row.expected.isValid()) {
            // rgba64 compares 16 bits per channel, so a small error that 8-bit values would hide
            // still fails.
            EXPECT_EQ(color.rgba64(), row.expected.rgba64()) << row.text;
        }
    }
}

TEST(ColourText, LumaAndLightness)
{
    // The primaries show the weights 0.2126, 0.7152 and 0.0722, and yellow is the sum of the first
    // two, 0.9278. A luma of 0.5 is not yet light while 0.7152 is, so the limit lies between them.
    // White given as CMYK must count the same as in RGB.
    const struct
    {
        const char* name;
        QColor color;
        double luma;
        bool light;
    } rows[] = {
        {"yellow", QColor::fromRgbF(1, 1, 0), 0.9278, true},
        {"green", QColor::fromRgbF(0, 1, 0), 0.7152, true},
        {"red", QColor::fromRgbF(1, 0, 0), 0.2126, false},
        {"blue", QColor::fromRgbF(0, 0, 1), 0.0722, false},
        {"mid grey", QColor::fromRgbF(0.5f, 0.5f, 0.5f), 0.5, false},
        {"white as CMYK", QColor::fromCmykF(0, 0, 0, 0), 1.0, true},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(KivraColors::luma(row.color), row.luma, 1e-4) << row.name;
        EXPECT_EQ(KivraColors::isLight(row.color), row.light) << row.name;
    }
}

TEST(ColourText, NamedColoursExistInBothAppearances)
{
    const QColor named[] = {KivraColors::kivraOrange(),     KivraColors::kivraPink(),
                            KivraColors::darkColor(),       KivraColors::updateColor(),
                            KivraColors::stackBackColor(),  KivraColors::dividerColor(),
                            KivraColors::pauseBackground(), KivraColors::finishBackground()};
    for (const QColor& color : named)
        EXPECT_TRUE(color.isValid());
    // The second argument selects the appearance, and a name has to resolve in both.
    for (const char* name : {"KivraOrange", "KivraPink", "darkColor", "UpdateColor", "stackBackColor",
                             "dividerColor", "pauseBackground", "finishBackground", "blueColor", "mojaveText",
                             "Slate600", "Slate700", "Slate900", "PasswordBack"}) {
        EXPECT_TRUE(AssetColors::colorNamed(name, false).isValid()) << name;
        EXPECT_TRUE(AssetColors::colorNamed(name, true).isValid()) << name;
    }
    // An unknown name gives an invalid colour, which is what makes the validity checks above able
    // to catch a missing entry.
    EXPECT_FALSE(AssetColors::colorNamed("noSuchColor").isValid());
}

} // namespace
