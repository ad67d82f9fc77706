/*
 * Splits a 0xRRGGBB integer into channels to build a QColor; the opaque variant and the plain
 * functions all end in the class's NSColorFromRGBA.
 */
#include "foundation/ui/style/RWLegacyMacros.h"

#include <algorithm>

QColor RWLegacyMacros::NSColorFromRGB(qint64 rgbValue)
{
    return NSColorFromRGBA(rgbValue, 1.0);
}

QColor RWLegacyMacros::NSColorFromRGBA(qint64 rgbValue, qreal alphaValue)
{
    // Shifts of 16, 8 and 0 bring each byte to the bottom: 0xDEE5EA gives 222, 229 and 234, so red
    // is 222 / 255, about 0.87.
    const auto channel = [rgbValue](int shift) { return ((rgbValue >> shift) & 0xFF) / 255.0; };
    return QColor::fromRgbF(channel(16), channel(8), channel(0), std::clamp(alphaValue, 0.0, 1.0));
}

QColor NSColorFromRGB(qint64 rgbValue)
{
    return RWLegacyMacros::NSColorFromRGB(rgbValue);
}

QColor NSColorFromRGBA(qint64 rgbValue, qreal alphaValue)
{
    return RWLegacyMacros::NSColorFromRGBA(rgbValue, alphaValue);
}
