/*
 * Holds the application's look in one place: font names, sizes, colours, text attributes and the
 * colour sets of button states. Small helpers build the compound values: attributes joins a face,
 * a size, a colour and an optional paragraph style, and buttonStyle files three colours under
 * their property keys. Values are built anew at each call, so one that a caller has kept does not
 * follow a later change of dark mode. The functions at the end pass on to Appearance, the screen
 * and TaskbarPresence.
 */
#include "foundation/ui/style/Zovodazarize.h"

#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/RWLegacyMacros.h"
#include "foundation/ui/style/SystemColors.h"
#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/windows/TaskbarPresence.h"
#include "platform/desktop/Appearance.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// The one scroller style the two column width functions single out; any other number takes their
// narrower width.
constexpr int kOverlayScrollerStyle = 1;

enum class Face
{
    Light,
    Regular,
    Medium,
    Bold
};

// Goes through the face's name to VeskFonts, so a face that cannot be found comes out as the
// application font at the same size. Bold leaves the switch for the last return, which would also
// catch a face added to the enum but not listed here.
QFont fontOf(Face face, qreal size)
{
    switch (face) {
    case Face::Light:
        return VeskFonts::fontNamed(Zovodazarize::defaultLightFontName(), size);
    case Face::Regular:
        return VeskFonts::fontNamed(Zovodazarize::defaultRegularFontName(), size);
    case Face::Medium:
        return VeskFonts::fontNamed(Zovodazarize::defaultMediumFontName(), size);
    case Face::Bold:
        break;
    }
    return VeskFonts::fontNamed(Zovodazarize::defaultBoldFontName(), size);
}

// The order is alignment, line spacing, maximum line height. The last two are both plain numbers,
// so swapping them would compile unnoticed.
ParagraphStyle centred(qreal lineSpacing = 0, qreal maximumLineHeight = 0)
{
    return ParagraphStyle{TextAlignment::Center, lineSpacing, maximumLineHeight};
}

// An empty colour or paragraph style is stored as empty, not replaced by a default, which leaves
// that choice to the code using the attributes.
TextAttributes attributes(Face face, qreal size, std::optional<QColor> color,
                          std::optional<ParagraphStyle> paragraph = std::nullopt)
{
    TextAttributes result;
    result.font = fontOf(face, size);
    result.foregroundColor = std::move(color);
    result.paragraphStyle = paragraph;
    return result;
}

// Every button state below is built here, directly or through the overload that follows, so each
// set holds title, background and border together. All three are of one type: keep the order, as a
// swap would compile.
ButtonStyleAttributes buttonStyle(const QColor& title, const QColor& background, const QColor& border)
{
    return ButtonStyleAttributes{{VeskButtonTitleColorPropertyKey, title},
                                 {VeskButtonBackgroundPropertyKey, background},
                                 {VeskButtonBorderColorPropertyKey, border}};
}

// Takes 0xRRGGBB numbers, and plain integer literals select this overload. A set that mixes in a
// named colour, such as the primary one, converts its numbers itself and calls the overload above.
ButtonStyleAttributes buttonStyle(qint64 title, qint64 background, qint64 border)
{
    return buttonStyle(NSColorFromRGB(title), NSColorFromRGB(background), NSColorFromRGB(border));
}

} // namespace

// Fonts

QString Zovodazarize::defaultLightFontName()
{
    // These names are keys into the table of VeskFonts and must match it letter for letter; an
    // unknown name quietly gives the application font.
    return QStringLiteral("SFUIText-Light");
}

QString Zovodazarize::defaultRegularFontName()
{
    return QStringLiteral("SFUIText-Regular");
}

QString Zovodazarize::defaultMediumFontName()
{
    return QStringLiteral("SFUIText-Medium");
}

QString Zovodazarize::defaultBoldFontName()
{
    return QStringLiteral("SFUIText-Bold");
}

// The same name as defaultMediumFontName but written out again, so changing that one does not
// change the annotation font.
QString Zovodazarize::annotationFont()
{
    return QStringLiteral("SFUIText-Medium");
}

// Sizes, radii and alphas

qreal Zovodazarize::minimalWindowHeight()
{
    return 390;
}

qreal Zovodazarize::defaultWindowHeight()
{
    return 400;
}

qreal Zovodazarize::favoritesWindowHeight()
{
    return 530;
}

// ViewStyle rounds modals with and without a border by this value, so a change reaches both.
qreal Zovodazarize::modalCornerRadius()
{
    return 5;
}

qreal Zovodazarize::mainWindowCornerRadius()
{
    return 8;
}

// The default radius of ViewStyle's rounded corners. textFieldCornerRadius also holds 4 but is a
// value of its own, so the two can be changed apart.
qreal Zovodazarize::viewCornerRadius()
{
    return 4;
}

qreal Zovodazarize::textFieldCornerRadius()
{
    return 4;
}

qreal Zovodazarize::buttonCornerRadius()
{
    return 3;
}

qreal Zovodazarize::dropThumbnailCornerRadius()
{
    return 10;
}

qreal Zovodazarize::dropThumbnailBorderWidth()
{
    return 1;
}

// An opacity for the button as a whole, so title, fill and border fade together, whereas the
// disabled sets further down name a colour for each part.
qreal Zovodazarize::disabledButtonAlpha()
{
    return 0.35;
}

// An overlay scroller floats over the content and takes no width from it, so the column can be 7
// wider: 391 against 384.
qreal Zovodazarize::dropsTableColumnWidthForScrollerStyle(int scrollerStyle)
{
    return scrollerStyle == kOverlayScrollerStyle ? 391 : 384;
}

// The same choice, but 15 lies between the two widths here, so the numbers cannot be derived from
// those of the drops table.
qreal Zovodazarize::otherTableColumnWidthForScrollerStyle(int scrollerStyle)
{
    return scrollerStyle == kOverlayScrollerStyle ? 385 : 370;
}

// Colours

QColor Zovodazarize::textColor()
{
    return SystemColors::textColor();
}

// A fixed grey that does not depend on dark mode; the placeholder and muted text sets take it from
// here.
QColor Zovodazarize::textMutedColor()
{
    return NSColorFromRGB(0x989FA9);
}

// Looked up by name, so the name has to match an entry of AssetColors. The blue text sets and the
// fill of both primary button states follow this colour.
QColor Zovodazarize::blueColor()
{
    return AssetColors::colorNamed(QStringLiteral("blueColor"));
}

QColor Zovodazarize::greenColor()
{
    return NSColorFromRGB(0x00B383);
}

QColor Zovodazarize::redColor()
{
    return NSColorFromRGB(0xDC3162);
}

// Near to greenColor but a separate value. The green text sets use greenColor, and the green
// button fills have darker numbers of their own.
QColor Zovodazarize::controlsGreenColor()
{
    return NSColorFromRGB(0x00BD8E);
}

QColor Zovodazarize::controlsGrayColor()
{
    return NSColorFromRGB(0x49515D);
}

// Repeats the number of controlsGrayColor, so a change to one has to be made in the other as well.
QColor Zovodazarize::controlsGrayColorWithAlpha(qreal alpha)
{
    return NSColorFromRGBA(0x49515D, alpha);
}

QColor Zovodazarize::controlSelectedBackgroundColor()
{
    return SystemColors::systemBlueColor();
}

QColor Zovodazarize::controlHighlightColor()
{
    return NSColorFromRGB(0xEBEBEB);
}

QColor Zovodazarize::buttonTitleColor()
{
    return NSColorFromRGB(0x737373);
}

QColor Zovodazarize::lightGreyColor()
{
    return NSColorFromRGB(0xECECEC);
}

QColor Zovodazarize::teamRowNamesTextColor()
{
    return AssetColors::colorNamed(QStringLiteral("mojaveText"));
}

QColor Zovodazarize::slate600()
{
    return AssetColors::colorNamed(QStringLiteral("Slate600"));
}

QColor Zovodazarize::slate700()
{
    return AssetColors::colorNamed(QStringLiteral("Slate700"));
}

QColor Zovodazarize::slate900()
{
    return AssetColors::colorNamed(QStringLiteral("Slate900"));
}

QColor Zovodazarize::kivraRecordingHDColor()
{
    // Components run from 0 to 1: 0.165 is about 42 of 255 and 0.404 about 103.
    return QColor::fromRgbF(1.0f, 0.165f, 0.404f, 1.0f);
}

QColor Zovodazarize::kivraRecordingGifColor()
{
    return QColor::fromRgbF(1.0f, 0.604f, 0.09f, 1.0f);
}

QColor Zovodazarize::actionViewBackground()
{
    return NSColorFromRGBA(0x767680, 0.12);
}

// Shares its grey with actionViewBackground and only raises the opacity, from 0.12 to 0.3, so
// hovering strengthens the tint without shifting its hue.
QColor Zovodazarize::actionViewBackgroundHover()
{
    return NSColorFromRGBA(0x767680, 0.3);
}

QColor Zovodazarize::viewerBackgroundColor()
{
    if (isDarkMode())
        return NSColorFromRGB(0x414141);
    // Only the light colour is made translucent: at 0.85 some of what lies behind shows through,
    // so do not count on it to cover other content.
    QColor color = NSColorFromRGB(0xD9D9D9);
    color.setAlphaF(0.85f);
    return color;
}

QColor Zovodazarize::backgroundInfoColor()
{
    return NSColorFromRGB(0xEEF4FD);
}

QColor Zovodazarize::darkBackgroundColor(bool force)
{
    // With force the dark colour, about 56, 69, 90 of 255, is given whatever the mode, and the
    // mode is not even asked.
    if (force || isDarkMode())
        return QColor::fromRgbF(0.22f, 0.271f, 0.353f, 1.0f);
    return SystemColors::controlBackgroundColor();
}

QColor Zovodazarize::darkBackgroundColor()
{
    return darkBackgroundColor(false);
}

QColor Zovodazarize::grayBackgroundColor()
{
    return NSColorFromRGB(0xDDE2E7);
}

QColor Zovodazarize::dropThumbnailBorderColor()
{
    // One value for red, green and blue gives a neutral grey, here about 247 of 255.
    constexpr float grey = 0.96889f;
    return QColor::fromRgbF(grey, grey, grey, 1.0f);
}

// Other drawing values

QLinearGradient Zovodazarize::controlGradient()
{
    QLinearGradient gradient(0, 0, 0, 1);
    // Object mode stretches the unit line from 0 to 1 over the shape being filled, so the gradient
    // fits a control of any height. In Qt's default mode the whole change of colour would fall
    // within one unit at the top.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, NSColorFromRGB(0xFEFEFE));
    gradient.setColorAt(1, NSColorFromRGB(0xF1F1F1));
    return gradient;
}

ShadowStyle Zovodazarize::bottomControlShadow()
{
    QColor color = SystemColors::blackColor();
    // Lowering the alpha makes the shadow darken what it falls on instead of covering it with
    // solid black.
    color.setAlphaF(0.45f);
    return ShadowStyle{color, QPointF(0, -0.5), 0.4};
}

// Text attributes

TextAttributes Zovodazarize::tooltipLabelAttributes()
{
    // Line spacing 1 and a maximum line height of 11 for type of size 7; no other set here limits
    // the line height.
    return attributes(Face::Light, 7, textColor(), centred(1, 11));
}

TextAttributes Zovodazarize::titleLabelAttributes()
{
    return attributes(Face::Medium, 16, textColor());
}

TextAttributes Zovodazarize::infoLabelAttributes()
{
    return attributes(Face::Light, 13, textColor());
}

TextAttributes Zovodazarize::normalMediumLabel()
{
    return attributes(Face::Medium, 13, textColor());
}

TextAttributes Zovodazarize::whiteMediumLabel()
{
    return attributes(Face::Light, 13, SystemColors::whiteColor());
}

TextAttributes Zovodazarize::lightLabelAttributes()
{
    return attributes(Face::Medium, 11, textMutedColor(), centred());
}

TextAttributes Zovodazarize::placeholderAttributes()
{
    return attributes(Face::Light, 14, textMutedColor());
}

TextAttributes Zovodazarize::textFieldAttributes()
{
    return attributes(Face::Medium, 14, textColor());
}

TextAttributes Zovodazarize::buttonFontAttributes()
{
    // The only text set without a colour: title colours change with the button's state and are
    // held by the button sets further down.
    return attributes(Face::Medium, 12, std::nullopt, centred());
}

TextAttributes Zovodazarize::defaultLabelCenterAlignWithFontSize(qreal size)
{
    return attributes(Face::Medium, size, textColor(), centred());
}

// Differs from defaultLabelCenterAlignWithFontSize only in its colour, the muted grey in place of
// textColor.
TextAttributes Zovodazarize::mediumLabelCenterAlignWithFontSize(qreal size)
{
    return attributes(Face::Medium, size, textMutedColor(), centred());
}

TextAttributes Zovodazarize::boldWhiteLabelCenterAlignWithFontSize(qreal size)
{
    return attributes(Face::Bold, size, SystemColors::whiteColor(), centred());
}

TextAttributes Zovodazarize::lightWhiteLabelCenterAlignWithFontSize(qreal size)
{
    return attributes(Face::Light, size, SystemColors::whiteColor(), centred());
}

TextAttributes Zovodazarize::regularWhiteLabelCenterAlignLeftWithFontSize(qreal size, qreal lineSpacing)
{
    QColor white = SystemColors::whiteColor();
    // At 0.7 the white lets some of the background through, which sets this text back from the
    // fully white labels above.
    white.setAlphaF(0.7f);
    return attributes(Face::Regular, size, white, centred(lineSpacing));
}

TextAttributes Zovodazarize::mediumWhiteLabelCenterAlignLeftWithFontSize(qreal size, qreal lineSpacing)
{
    QColor white = SystemColors::whiteColor();
    // The same 0.7 as in the regular variant, which differs only in its face; change both to keep
    // the pair alike.
    white.setAlphaF(0.7f);
    return attributes(Face::Medium, size, white, centred(lineSpacing));
}

// From here on the sets carry no paragraph style, so alignment is left to the code that shows the
// text; redColorMediumFontWithSize is the exception and is centred.
TextAttributes Zovodazarize::defaultColorBoldFontWithSize(qreal size)
{
    return attributes(Face::Bold, size, textColor());
}

TextAttributes Zovodazarize::defaultColorMediumFontWithSize(qreal size)
{
    return attributes(Face::Medium, size, textColor());
}

TextAttributes Zovodazarize::defaultColorRegularFontWithSize(qreal size)
{
    return attributes(Face::Regular, size, textColor());
}

TextAttributes Zovodazarize::defaultColorLightFontWithSize(qreal size)
{
    return attributes(Face::Light, size, textColor());
}

// Gives the same result as defaultColorRegularFontWithSize, so the two have to be changed together
// to stay alike.
TextAttributes Zovodazarize::textColorRegularFontWithSize(qreal size)
{
    return attributes(Face::Regular, size, textColor());
}

TextAttributes Zovodazarize::mutedColorLightFontWithSize(qreal size)
{
    return attributes(Face::Light, size, textMutedColor());
}

TextAttributes Zovodazarize::textMutedColorRegularFontWithSize(qreal size)
{
    return attributes(Face::Regular, size, textMutedColor());
}

// Has a colour function of its own, so team row names can be recoloured without touching the text
// sets built on textColor.
TextAttributes Zovodazarize::teamRowNameColorMediumFontWithSize(qreal size)
{
    return attributes(Face::Medium, size, teamRowNamesTextColor());
}

TextAttributes Zovodazarize::blueColorLightFontWithSize(qreal size)
{
    return attributes(Face::Light, size, blueColor());
}

TextAttributes Zovodazarize::blueColorRegularFontWithSize(qreal size)
{
    return attributes(Face::Regular, size, blueColor());
}

TextAttributes Zovodazarize::blueColorMediumFontWithSize(qreal size)
{
    return attributes(Face::Medium, size, blueColor());
}

TextAttributes Zovodazarize::blueColorBoldFontWithSize(qreal size)
{
    return attributes(Face::Bold, size, blueColor());
}

TextAttributes Zovodazarize::blueLinkColorMediumFontWithSize(qreal size)
{
    TextAttributes result = attributes(Face::Medium, size, blueColor());
    // Added afterwards because attributes takes no underline; no other set here has one.
    result.underlineStyle = TextAttributes::UnderlineStyleSingle;
    return result;
}

TextAttributes Zovodazarize::greenColorLightFontWithSize(qreal size)
{
    return attributes(Face::Light, size, greenColor());
}

TextAttributes Zovodazarize::greenColorMediumFontWithSize(qreal size)
{
    return attributes(Face::Medium, size, greenColor());
}

TextAttributes Zovodazarize::redColorMediumFontWithSize(qreal size)
{
    return attributes(Face::Medium, size, redColor(), centred());
}

TextAttributes Zovodazarize::redColorBoldFontWithSize(qreal size)
{
    return attributes(Face::Bold, size, redColor());
}

// Button styles. Every state keeps its title at a luminance contrast of at
// least 3 to its fill, also at the hover fade (alpha 0.8) over a light window:
// the green fills and the titles of the two dark disabled sets are darker or
// lighter than a plain reading of the palette would give for that reason.

ButtonStyleAttributes Zovodazarize::primaryButtonDefaultStateAttributes()
{
    return buttonStyle(NSColorFromRGB(0xFFFFFF), blueColor(), NSColorFromRGB(0xCED6DD));
}

// The fill stays the same while pressed; only the title goes from FFFFFF to the slightly darker
// F2F5F7.
ButtonStyleAttributes Zovodazarize::primaryButtonPressedtStateAttributes()
{
    return buttonStyle(NSColorFromRGB(0xF2F5F7), blueColor(), NSColorFromRGB(0xCED6DD));
}

ButtonStyleAttributes Zovodazarize::secondaryButtonDefaultStateAttributes()
{
    return buttonStyle(0x435168, 0xFFFFFF, 0xDEE5EA);
}

// Only the fill changes on a press, from FFFFFF to EEF2F5; title and border keep the numbers of
// the default state.
ButtonStyleAttributes Zovodazarize::secondaryButtonPressedtStateAttributes()
{
    return buttonStyle(0x435168, 0xEEF2F5, 0xDEE5EA);
}

// Border and fill share one colour, so the button shows as a solid shape without an outline;
// change the two together, here and in the pressed state.
ButtonStyleAttributes Zovodazarize::alternateSecondaryButtonDefaultStateAttributes()
{
    return buttonStyle(0xFFFFFF, 0x49515D, 0x49515D);
}

ButtonStyleAttributes Zovodazarize::alternateSecondaryButtonPressedtStateAttributes()
{
    return buttonStyle(0xFFFFFF, 0x313A49, 0x313A49);
}

ButtonStyleAttributes Zovodazarize::alternateSecondaryButtonDisabledStateAttributes()
{
    // The title is dimmed from white but still has a contrast of about 3.4 to this fill, so check
    // the ratio again when either number changes.
    return buttonStyle(0x8A94A1, 0x324053, 0x313A49);
}

// A darker red than redColor, which the red text sets use, so changing that function does not
// recolour this button.
ButtonStyleAttributes Zovodazarize::redButtonDefaultStateAttributes()
{
    return buttonStyle(0xFFFFFF, 0xB82E5B, 0xB82E5B);
}

ButtonStyleAttributes Zovodazarize::redButtonPressedStateAttributes()
{
    return buttonStyle(0xFFFFFF, 0x8C2F54, 0x8C2F54);
}

ButtonStyleAttributes Zovodazarize::redButtonDisabledStateAttributes()
{
    // The contrast of title to fill is about 3.8 here.
    return buttonStyle(0x9A8F9E, 0x423149, 0x423149);
}

// The blue is written out and not taken from blueColor, so it has to be changed here and in the
// pressed state by hand.
ButtonStyleAttributes Zovodazarize::whiteBlueTextDefaultStateAttributes()
{
    return buttonStyle(0x3273CE, 0xFFFFFF, 0x3273CE);
}

ButtonStyleAttributes Zovodazarize::whiteBlueTextPressedStateAttributes()
{
    return buttonStyle(0x3273CE, 0xF2F5F7, 0x3273CE);
}

ButtonStyleAttributes Zovodazarize::greenButtonDefaultStateAttributes()
{
    // White on this fill has a contrast of about 5.0. Faded to 0.8 over white, the fill lightens
    // to about 33997D and the contrast drops to about 3.5, still above 3. With greenColor as the
    // fill it would be about 2.7 even without the fade.
    return buttonStyle(0xFFFFFF, 0x007F5D, 0x006B4F);
}

ButtonStyleAttributes Zovodazarize::greenButtonPressedStateAttributes()
{
    // The fill takes on the border's colour while pressed, so the outline visible in the default
    // state merges into it.
    return buttonStyle(0xFFFFFF, 0x006B4F, 0x006B4F);
}

ButtonStyleAttributes Zovodazarize::actionButtonDefaultStateAttributes()
{
    return buttonStyle(0xFFFFFF, 0xEC9600, 0xEC9600);
}

ButtonStyleAttributes Zovodazarize::actionButtonPressedtStateAttributes()
{
    return buttonStyle(0xFFFFFF, 0xF39A00, 0xF39A00);
}

ButtonStyleAttributes Zovodazarize::googleButtonDefaultStateAttributes()
{
    return buttonStyle(0x757575, 0xFFFFFF, 0xA6A6A6);
}

// The one pressed state here in which title, fill and border all differ from the default.
ButtonStyleAttributes Zovodazarize::googleButtonPressedStateAttributes()
{
    return buttonStyle(0x6D6D6D, 0xEEEEEE, 0xD4D4D4);
}

ButtonStyleAttributes Zovodazarize::googleButtonDisabledStateAttributes()
{
    // Border and fill are equal, so the outline of the enabled states disappears.
    return buttonStyle(0x7B7B7B, 0xCDCDCD, 0xCDCDCD);
}

ButtonStyleAttributes Zovodazarize::popUpButtonCellDefaultStateAttributes()
{
    // Title and border share textColor, so recolouring text recolours the frame of the button with
    // it.
    return buttonStyle(textColor(), SystemColors::textBackgroundColor(), textColor());
}

ButtonStyleAttributes Zovodazarize::popUpButtonCellPressedStateAttributes()
{
    return buttonStyle(textColor(), NSColorFromRGB(0xF2F5F7), textColor());
}

// Queries and the one action

bool Zovodazarize::isDarkMode()
{
    return isDarkMode(false);
}

// The argument has no effect on the answer; the overload without one passes false only to reach
// this function.
bool Zovodazarize::isDarkMode(bool unused)
{
    (void)unused;
    return Appearance::shared().isDarkMode();
}

// A null screen means the primary one, and with no screen at all the answer is false. The scale
// has to reach 2: a screen at 1.5 does not count, one at 2 or 3 does.
bool Zovodazarize::isRetina(const QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const float scale = std::max(1.0f, static_cast<float>(screen->devicePixelRatio()));
    return scale >= 2.0f;
}

// Hands the wish to the shared TaskbarPresence and remembers nothing here.
void Zovodazarize::setDockIconHidden(bool hidden)
{
    TaskbarPresence::shared().setDockIconHidden(hidden);
}
