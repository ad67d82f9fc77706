/*
 * Converts colours to and from text, measures their lightness and looks up the application's named
 * colours. Hex text is gathered digit by digit into an integer that NSColorFromRGB turns into a
 * colour. Component text is written by stringRepresentation and read back by colorFromString; it
 * does not record the colour space, so the caller has to remember the space and pass the same one.
 * Named colours are fetched from AssetColors on each call and not kept here.
 */
#include "foundation/ui/style/KivraColors.h"

#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/RWLegacyMacros.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The number a text starts with, as a float; 0 when it starts with none.
float leadingNumber(const QString& part)
{
    // The match is anchored at the start and ignores what follows the number: "0.5abc" gives 0.5,
    // "abc" gives 0.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(part);
    if (!match.hasMatch())
        return 0.0f;
    bool ok = false;
    const float value = QLocale::c().toFloat(match.captured(0).trimmed(), &ok);
    return ok ? value : 0.0f;
}

qreal unit(float value)
{
    return std::clamp(static_cast<qreal>(value), 0.0, 1.0);
}

} // namespace

QColor KivraColors::colorFromHexString(const QString& hexString)
{
    quint64 value = 0;
    // "#FF8000" becomes 0xFF8000: red 255, green 128, blue 0. Short forms are not widened, so
    // "#FFF" is 0x000FFF and its red is 0.
    for (qsizetype i = 1; i < hexString.size(); ++i) {
        const int digit = hexDigit(hexString.at(i));
        if (digit < 0)
            break;
        // The cap keeps long input from overflowing; once reached it stays, and its low 24 bits
        // are white. Eight digits still fit, but NSColorFromRGB then ignores the first two.
        value = std::min<quint64>(value * 16 + quint64(digit), 0xFFFFFFFFu);
    }
    return NSColorFromRGB(static_cast<qint64>(value));
}

QString KivraColors::stringRepresentation(const QColor& color)
{
    std::vector<float> components;
    switch (color.spec()) {
    case QColor::Cmyk:
        components = {color.cyanF(), color.magentaF(), color.yellowF(), color.blackF()};
        break;
    case QColor::Hsv:
        // Qt reports a hue of -1 for greys, which have none; 0 is written so that the number stays
        // within 0..1.
        components = {std::max(0.0f, color.hsvHueF()), color.hsvSaturationF(), color.valueF()};
        break;
    case QColor::Hsl:
        components = {std::max(0.0f, color.hslHueF()), color.hslSaturationF(), color.lightnessF()};
        break;
    case QColor::Invalid:
        return {};
    default:
        components = {color.redF(), color.greenF(), color.blueF()};
        break;
    }
    components.push_back(color.alphaF());
    QStringList parts;
    for (const float component : components)
        parts << QString::asprintf("%f", double(component));
    return parts.join(u' ');
}

int KivraColors::componentCount(QColor::Spec colorSpace)
{
    switch (colorSpace) {
    case QColor::Invalid:
        return 0;
    case QColor::Cmyk:
        return 5;
    default:
        return 4;
    }
}

QColor KivraColors::colorFromString(const QString& text, QColor::Spec colorSpace)
{
    // Empty parts are kept, so a double space adds a component that reads as 0 and shifts the ones
    // after it.
    const QStringList parts = text.split(u' ');
    const int needed = componentCount(colorSpace);
    if (parts.size() > MaximumComponentCount || needed == 0 || parts.size() < needed)
        return {};
    std::vector<float> c;
    for (int i = 0; i < needed; ++i)
        c.push_back(leadingNumber(parts.at(i)));
    switch (colorSpace) {
    case QColor::Cmyk:
        return QColor::fromCmykF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]), unit(c[4]));
    case QColor::Hsv:
        return QColor::fromHsvF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
    case QColor::Hsl:
        return QColor::fromHslF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
    case QColor::ExtendedRgb:
        // Extended RGB may hold channels outside 0..1, so only the alpha is clamped.
        return QColor::fromRgbF(c[0], c[1], c[2], unit(c[3]));
    default:
        return QColor::fromRgbF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
    }
}

qreal KivraColors::luma(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // The weights add up to 1, so black gives 0 and white 1. Pure green gives 0.7152 and counts as
    // light; pure red, at 0.2126, does not.
    return 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
}

bool KivraColors::isLight(const QColor& color)
{
    return luma(color) >= 0.6;
}

QColor KivraColors::kivraOrange()
{
    return AssetColors::colorNamed(QStringLiteral("KivraOrange"));
}

QColor KivraColors::kivraPink()
{
    return AssetColors::colorNamed(QStringLiteral("KivraPink"));
}

QColor KivraColors::darkColor()
{
    return AssetColors::colorNamed(QStringLiteral("darkColor"));
}

QColor KivraColors::updateColor()
{
    return AssetColors::colorNamed(QStringLiteral("UpdateColor"));
}

QColor KivraColors::stackBackColor()
{
    return AssetColors::colorNamed(QStringLiteral("stackBackColor"));
}

QColor KivraColors::dividerColor()
{
    return AssetColors::colorNamed(QStringLiteral("dividerColor"));
}

QColor KivraColors::pauseBackground()
{
    return AssetColors::colorNamed(QStringLiteral("pauseBackground"));
}

QColor KivraColors::finishBackground()
{
    return AssetColors::colorNamed(QStringLiteral("finishBackground"));
}
