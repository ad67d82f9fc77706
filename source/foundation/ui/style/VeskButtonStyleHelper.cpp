/*
 * Styles buttons, builds ready-made ones and handles their titles and images. The named styles all
 * go through applyStyle, which needs a VeskButton that already carries a VeskDefaultButtonCell, as
 * defaultCellButton makes it. Titles go through applyTitle and end in the palette; images are
 * looked up by name in the bundled resources and set by setImages. Hovering is left to
 * ButtonHoverFader, while the alpha for enabled and disabled buttons is set here.
 */
#include "foundation/ui/style/VeskButtonStyleHelper.h"

#include "foundation/ui/cells/VeskDefaultButtonCell.h"
#include "foundation/ui/cells/VeskUpperTitleButtonCel.h"
#include "foundation/ui/controls/VeskTitleBarButton.h"
#include "foundation/ui/style/ButtonHoverFader.h"
#include "foundation/ui/style/SystemColors.h"
#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QAbstractButton>
#include <QFile>
#include <QPainter>

namespace {

void applyStyle(QAbstractButton* button, int style)
{
    auto* vesk = qobject_cast<VeskButton*>(button);
    auto* cell = vesk ? dynamic_cast<VeskDefaultButtonCell*>(vesk->cell()) : nullptr;
    // Any other button, a null one included, is left untouched without notice, so the cell must be
    // set before a style is chosen.
    if (!cell)
        return;
    cell->setVeskButtonStyle(style);
    // This also puts the alpha at 1.0. Call setButtonEnabled(button, false) after choosing a
    // style, or the dimming is lost.
    VeskButtonStyleHelper::setHover(button);
    button->update();
}

void applyTitle(QAbstractButton* button, const QString& title, const QColor& color, const QFont& font)
{
    if (!button)
        return;
    button->setText(title);
    button->setFont(font);
    VeskButtonStyleHelper::setAttributedTitleWithColor(button, color);
}

QImage tinted(QImage image, const QColor& color)
{
    // The painter needs an alpha channel for the composition below, which the source format may
    // lack.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceAtop keeps the image's own alpha, so the colour lands only where the icon has pixels
    // and the shape survives repeated tinting. An opaque colour replaces the old one fully; a
    // translucent one lets some of it through.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // The painter works in logical units: an image of 40 by 40 pixels at a ratio of 2 is covered
    // by a rectangle of 20 by 20.
    painter.fillRect(QRectF(QPointF(), QSizeF(image.size()) / image.devicePixelRatio()), color);
    painter.end();
    return image;
}

QImage buttonImage(const QAbstractButton* button)
{
    const QIcon icon = button->icon();
    if (icon.isNull())
        return {};
    const QList<QSize> sizes = icon.availableSizes();
    // The last size listed is used. An icon that lists none is rendered at the button's icon size.
    const QSize size = sizes.isEmpty() ? button->iconSize() : sizes.constLast();
    return icon.pixmap(size).toImage();
}

void setImages(QAbstractButton* button, const QString& name)
{
    const QImage image = VeskButtonStyleHelper::bundleImageNamed(name);
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    // A missing image clears the icon but keeps the earlier icon size, so callers that size a
    // button from iconSize do not get an empty one.
    if (!image.isNull())
        button->setIconSize(image.size());
    if (auto* vesk = qobject_cast<VeskButton*>(button)) {
        // The pressed image is found by name: "play" looks for "play-Pressed". When there is none,
        // an empty icon removes the alternate left by an earlier image.
        const QImage pressed =
            VeskButtonStyleHelper::bundleImageNamed(QStringLiteral("%1-Pressed").arg(name));
        vesk->setAlternateIcon(pressed.isNull() ? QIcon() : QIcon(QPixmap::fromImage(pressed)));
    }
}

} // namespace

void VeskButtonStyleHelper::setVeskPrimaryStyle(QAbstractButton* button)
{
    applyStyle(button, VeskDefaultButtonCell::Primary);
}

void VeskButtonStyleHelper::setVeskSecondaryStyle(QAbstractButton* button)
{
    applyStyle(button, VeskDefaultButtonCell::Secondary);
}

void VeskButtonStyleHelper::setVeskAlternateSecondaryStyle(QAbstractButton* button)
{
    applyStyle(button, VeskDefaultButtonCell::AlternateSecondary);
}

void VeskButtonStyleHelper::setVeskRedStyle(QAbstractButton* button)
{
    applyStyle(button, VeskDefaultButtonCell::Red);
}

void VeskButtonStyleHelper::setVeskButtonWhiteBlueTextStyle(QAbstractButton* button)
{
    applyStyle(button, VeskDefaultButtonCell::WhiteBlueText);
}

void VeskButtonStyleHelper::setVeskButtonGreenStyle(QAbstractButton* button)
{
    applyStyle(button, VeskDefaultButtonCell::Green);
}

VeskButton* VeskButtonStyleHelper::defaultCellButton(const QString& title, QWidget* parent)
{
    auto* button = new VeskButton(title, parent);
    // The cell comes first so that the style setters can find it; no style is chosen here. Without
    // a parent, the caller owns the button.
    button->setCell(std::make_unique<VeskDefaultButtonCell>());
    if (const std::optional<QFont> font = Zovodazarize::buttonFontAttributes().font)
        button->setFont(*font);
    button->setMinimumHeight(MinimumCellButtonHeight);
    return button;
}

void VeskButtonStyleHelper::setHover(QAbstractButton* button)
{
    // install does its work once, so calling this for every button costs little. The filter covers
    // all push buttons, not just this one.
    ButtonHoverFader::install();
    WidgetAlpha::setAlpha(button, 1.0);
}

void VeskButtonStyleHelper::mouseEntered(QAbstractButton* button)
{
    ButtonHoverFader::mouseEntered(button);
}

void VeskButtonStyleHelper::mouseExited(QAbstractButton* button)
{
    ButtonHoverFader::mouseExited(button);
}

void VeskButtonStyleHelper::setButtonEnabled(QAbstractButton* button, bool enabled)
{
    if (!button)
        return;
    button->setEnabled(enabled);
    // The fader skips disabled buttons, so the dimmed alpha set here stays while the mouse passes
    // over.
    WidgetAlpha::setAlpha(button, enabled ? 1.0 : Zovodazarize::disabledButtonAlpha());
}

void VeskButtonStyleHelper::setOrigin(QAbstractButton* button, const QPoint& origin)
{
    if (button)
        button->move(origin);
}

void VeskButtonStyleHelper::setVeskImageNamed(QAbstractButton* button, const QString& name)
{
    if (button)
        setImages(button, name);
}

VeskTitleBarButton* VeskButtonStyleHelper::toolbarButtonWithImage(const QString& name)
{
    auto* button = new VeskTitleBarButton();
    button->setCell(std::make_unique<ButtonCell>());
    setImages(button, name);
    // The geometry is read from the icon size, so this has to follow setImages. The button has no
    // parent yet, and the caller takes it over.
    button->setGeometry(QRect(QPoint(), button->iconSize()));
    setHover(button);
    button->setFlat(true);
    return button;
}

// Builds an image button much like toolbarButtonWithImage, but with the other cell and without
// setHover, so it does not install the hover filter by itself.
VeskButton* VeskButtonStyleHelper::defaultButtonWithImageNamed(const QString& name)
{
    auto* button = new VeskButton();
    button->setCell(std::make_unique<VeskUpperTitleButtonCel>());
    button->setFlat(true);
    setImages(button, name);
    button->setGeometry(QRect(QPoint(), button->iconSize()));
    return button;
}

void VeskButtonStyleHelper::setTitleWithColor(QAbstractButton* button, const QString& title,
                                              const QColor& color, qreal fontSize)
{
    // Differs from setTitleButtonWithColor only in the typeface, medium here and light there.
    applyTitle(button, title, color, VeskFonts::fontNamed(Zovodazarize::defaultMediumFontName(), fontSize));
}

void VeskButtonStyleHelper::setTitleButtonWithColor(QAbstractButton* button, const QString& title,
                                                    const QColor& color, qreal fontSize)
{
    applyTitle(button, title, color, VeskFonts::fontNamed(Zovodazarize::defaultLightFontName(), fontSize));
}

void VeskButtonStyleHelper::setAttributedTitleWithColor(QAbstractButton* button, const QColor& color)
{
    if (!button)
        return;
    QPalette palette = button->palette();
    // All three groups get the colour, so a disabled button keeps its title colour and is told
    // apart by its alpha. The font is left alone, unlike in ButtonTitleColor.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::ButtonText, color);
    button->setPalette(palette);
}

void VeskButtonStyleHelper::changeImageColorToHover(QAbstractButton* button, bool hover)
{
    if (!button || button->icon().isNull())
        return;
    // The colours are asked for at each call and so follow the current appearance. The tinted
    // picture replaces the button's icon, while a pressed image is not touched.
    const QColor color = hover ? SystemColors::linkColor() : SystemColors::textColor();
    button->setIcon(QIcon(QPixmap::fromImage(tinted(buttonImage(button), color))));
}

QImage VeskButtonStyleHelper::getTintedImage(const QAbstractButton* button,
                                             const std::optional<QColor>& color)
{
    if (!button)
        return {};
    const QImage image = buttonImage(button);
    // Without a colour the icon's picture is returned as it is. The button keeps its icon in
    // either case; only the returned copy is tinted.
    if (image.isNull() || !color)
        return image;
    return tinted(image, *color);
}

QImage VeskButtonStyleHelper::bundleImageNamed(const QString& name)
{
    // PNG is tried before SVG, so "close" gives ":/foundation/images/close.png" when both exist.
    // With neither, the null image tells callers there is none.
    for (const char* suffix : {".png", ".svg"}) {
        const QString path = QStringLiteral(":/foundation/images/%1%2").arg(name, QLatin1String(suffix));
        if (QFile::exists(path))
            return QImage(path);
    }
    return {};
}
