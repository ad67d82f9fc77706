#pragma once

#include "foundation/ui/style/ButtonStyleAttributes.h"
#include "foundation/ui/style/ShadowStyle.h"
#include "foundation/ui/style/TextAttributes.h"

#include <QColor>
#include <QLinearGradient>
#include <QString>

class QScreen;

// The application's look in one place: font names, sizes, colours, text
// attributes and the colour sets of the button styles. Nothing is kept: every
// call builds a new value, so what depends on the appearance (dark or light)
// is worked out again each time.
//
// Besides values it answers whether the desktop is dark and whether a screen
// is high-density, and switches between a taskbar-less tray application and
// an ordinary one (setDockIconHidden). Main thread.
class Zovodazarize
{
public:
    Zovodazarize() = delete;

    // Fonts (names; VeskFonts turns a name into a font).
    static QString defaultLightFontName();
    static QString defaultRegularFontName();
    static QString defaultMediumFontName();
    static QString defaultBoldFontName();
    static QString annotationFont();

    // Sizes, radii and alphas.
    static qreal minimalWindowHeight();
    static qreal defaultWindowHeight();
    static qreal favoritesWindowHeight();
    static qreal modalCornerRadius();
    static qreal mainWindowCornerRadius();
    static qreal viewCornerRadius();
    static qreal textFieldCornerRadius();
    static qreal buttonCornerRadius();
    static qreal dropThumbnailCornerRadius();
    static qreal dropThumbnailBorderWidth();
    static qreal disabledButtonAlpha();
    // The overlay scroller style is 1.
    static qreal dropsTableColumnWidthForScrollerStyle(int scrollerStyle);
    static qreal otherTableColumnWidthForScrollerStyle(int scrollerStyle);

    // Colours.
    static QColor textColor();
    static QColor textMutedColor();
    static QColor blueColor();
    static QColor greenColor();
    static QColor redColor();
    static QColor controlsGreenColor();
    static QColor controlsGrayColor();
    static QColor controlsGrayColorWithAlpha(qreal alpha);
    static QColor controlSelectedBackgroundColor();
    static QColor controlHighlightColor();
    static QColor buttonTitleColor();
    static QColor lightGreyColor();
    static QColor teamRowNamesTextColor();
    static QColor slate600();
    static QColor slate700();
    static QColor slate900();
    static QColor kivraRecordingHDColor();
    static QColor kivraRecordingGifColor();
    static QColor actionViewBackground();
    static QColor actionViewBackgroundHover();
    static QColor viewerBackgroundColor();
    static QColor backgroundInfoColor();
    static QColor darkBackgroundColor(bool force);
    static QColor darkBackgroundColor();
    static QColor grayBackgroundColor();
    static QColor dropThumbnailBorderColor();

    // Other drawing values.
    static QLinearGradient controlGradient();
    static ShadowStyle bottomControlShadow();

    // Text attributes.
    static TextAttributes tooltipLabelAttributes();
    static TextAttributes titleLabelAttributes();
    static TextAttributes infoLabelAttributes();
    static TextAttributes normalMediumLabel();
    static TextAttributes whiteMediumLabel();
    static TextAttributes lightLabelAttributes();
    static TextAttributes placeholderAttributes();
    static TextAttributes textFieldAttributes();
    static TextAttributes buttonFontAttributes();
    static TextAttributes defaultLabelCenterAlignWithFontSize(qreal size);
    static TextAttributes mediumLabelCenterAlignWithFontSize(qreal size);
    static TextAttributes boldWhiteLabelCenterAlignWithFontSize(qreal size);
    static TextAttributes lightWhiteLabelCenterAlignWithFontSize(qreal size);
    static TextAttributes regularWhiteLabelCenterAlignLeftWithFontSize(qreal size, qreal lineSpacing);
    static TextAttributes mediumWhiteLabelCenterAlignLeftWithFontSize(qreal size, qreal lineSpacing);
    static TextAttributes defaultColorBoldFontWithSize(qreal size);
    static TextAttributes defaultColorMediumFontWithSize(qreal size);
    static TextAttributes defaultColorRegularFontWithSize(qreal size);
    static TextAttributes defaultColorLightFontWithSize(qreal size);
    static TextAttributes textColorRegularFontWithSize(qreal size);
    static TextAttributes mutedColorLightFontWithSize(qreal size);
    static TextAttributes textMutedColorRegularFontWithSize(qreal size);
    static TextAttributes teamRowNameColorMediumFontWithSize(qreal size);
    static TextAttributes blueColorLightFontWithSize(qreal size);
    static TextAttributes blueColorRegularFontWithSize(qreal size);
    static TextAttributes blueColorMediumFontWithSize(qreal size);
    static TextAttributes blueColorBoldFontWithSize(qreal size);
    static TextAttributes blueLinkColorMediumFontWithSize(qreal size);
    static TextAttributes greenColorLightFontWithSize(qreal size);
    static TextAttributes greenColorMediumFontWithSize(qreal size);
    static TextAttributes redColorMediumFontWithSize(qreal size);
    static TextAttributes redColorBoldFontWithSize(qreal size);

    // Button styles (title, background and border colours of one state).
    static ButtonStyleAttributes primaryButtonDefaultStateAttributes();
    static ButtonStyleAttributes primaryButtonPressedtStateAttributes();
    static ButtonStyleAttributes secondaryButtonDefaultStateAttributes();
    static ButtonStyleAttributes secondaryButtonPressedtStateAttributes();
    static ButtonStyleAttributes alternateSecondaryButtonDefaultStateAttributes();
    static ButtonStyleAttributes alternateSecondaryButtonPressedtStateAttributes();
    static ButtonStyleAttributes alternateSecondaryButtonDisabledStateAttributes();
    static ButtonStyleAttributes redButtonDefaultStateAttributes();
    static ButtonStyleAttributes redButtonPressedStateAttributes();
    static ButtonStyleAttributes redButtonDisabledStateAttributes();
    static ButtonStyleAttributes whiteBlueTextDefaultStateAttributes();
    static ButtonStyleAttributes whiteBlueTextPressedStateAttributes();
    static ButtonStyleAttributes greenButtonDefaultStateAttributes();
    static ButtonStyleAttributes greenButtonPressedStateAttributes();
    static ButtonStyleAttributes actionButtonDefaultStateAttributes();
    static ButtonStyleAttributes actionButtonPressedtStateAttributes();
    static ButtonStyleAttributes googleButtonDefaultStateAttributes();
    static ButtonStyleAttributes googleButtonPressedStateAttributes();
    static ButtonStyleAttributes googleButtonDisabledStateAttributes();
    static ButtonStyleAttributes popUpButtonCellDefaultStateAttributes();
    static ButtonStyleAttributes popUpButtonCellPressedStateAttributes();

    // The desktop's colour scheme is dark (the argument is not read).
    static bool isDarkMode();
    static bool isDarkMode(bool unused);
    // The screen (null: the primary screen) has a device pixel ratio of 2 or more.
    static bool isRetina(const QScreen* screen);
    // Hidden: Kivra keeps out of the taskbar (a tray-only "UI element"),
    // unless the taskbar-entry setting is on; the full-screen support's
    // suppression wins over both.
    static void setDockIconHidden(bool hidden);
};
