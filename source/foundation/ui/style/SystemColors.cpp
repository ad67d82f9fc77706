/*
 * Returns hard-coded colours, choosing between a light and a dark value by asking isDarkMode at
 * the time of the call. A colour already returned does not change, so callers ask again when the
 * appearance does. White and black are the same in both modes.
 */
#include "foundation/ui/style/SystemColors.h"

#include "foundation/ui/style/RWLegacyMacros.h"
#include "foundation/ui/style/Zovodazarize.h"

namespace {

QColor pick(qint64 light, qint64 dark, qreal darkAlpha = 1.0)
{
    // darkAlpha touches the dark value only: text is opaque black in light mode and white at 0.85
    // in dark mode.
    return Zovodazarize::isDarkMode() ? NSColorFromRGBA(dark, darkAlpha) : NSColorFromRGB(light);
}

} // namespace

QColor SystemColors::textColor()
{
    return pick(0x000000, 0xFFFFFF, 0.85);
}

QColor SystemColors::systemBlueColor()
{
    return pick(0x1F6FE5, 0x3D8BF7);
}

QColor SystemColors::linkColor()
{
    return pick(0x1A5FC8, 0x4A9BFF);
}

QColor SystemColors::controlBackgroundColor()
{
    return pick(0xFFFFFF, 0x1E1E1E);
}

QColor SystemColors::textBackgroundColor()
{
    return pick(0xFFFFFF, 0x1E1E1E);
}

QColor SystemColors::whiteColor()
{
    return QColor::fromRgbF(1, 1, 1, 1);
}

QColor SystemColors::blackColor()
{
    return QColor::fromRgbF(0, 0, 0, 1);
}
