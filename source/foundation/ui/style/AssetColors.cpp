/*
 * Resolves a colour name to one of two stored values and turns that into a QColor through
 * NSColorFromRGB. Lookups scan a constant table, and an unknown name ends in an invalid colour.
 */
#include "foundation/ui/style/AssetColors.h"

#include "foundation/ui/style/RWLegacyMacros.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <array>

namespace {

struct NamedColor
{
    const char* name;
    qint64 light;
    qint64 dark;
};

// The count is part of the type, so it has to change together with the rows.
constexpr std::array<NamedColor, 17> kNamedColors{{
    {"blueColor", 0x3273CE, 0x4A8BE8},
    {"mojaveText", 0x435168, 0xC9D1DC},
    {"Slate400", 0x8C98A9, 0x6E7B8E},
    {"Slate600", 0x5A6B82, 0x8C9AAE},
    {"Slate700", 0x435168, 0xA9B4C4},
    {"slate800", 0x2E3A4E, 0xD2D9E2},
    {"Slate900", 0x1F2A3A, 0xE6EBF1},
    {"KivraOrange", 0xEC9600, 0xF5A623},
    {"KivraPink", 0xFF2A67, 0xFF4D80},
    {"darkColor", 0x243044, 0x141B26},
    {"UpdateColor", 0x00B383, 0x00BD8E},
    {"stackBackColor", 0xF2F5F7, 0x2B3442},
    {"dividerColor", 0xDEE5EA, 0x3A4556},
    {"pauseBackground", 0x49515D, 0x5A6371},
    {"finishBackground", 0xDC3162, 0xE54B76},
    {"PellmarDark", 0xD9DCE2, 0x23262E},
    // Behind the security sheet's password box and, half transparent, its busy overlay.
    {"PasswordBack", 0xF7F9FA, 0x262D38},
}};

// The match is exact and case-sensitive: "slate800" is found, "Slate800" is not. The pointer leads
// into the constant table, so it stays valid and nobody frees it.
const NamedColor* find(const QString& name)
{
    for (const NamedColor& color : kNamedColors) {
        if (name == QLatin1String(color.name))
            return &color;
    }
    return nullptr;
}

} // namespace

QColor AssetColors::colorNamed(const QString& name)
{
    // Checked first so that an unknown name returns without asking for the appearance.
    if (!contains(name))
        return {};
    return colorNamed(name, Zovodazarize::isDarkMode());
}

QColor AssetColors::colorNamed(const QString& name, bool dark)
{
    const NamedColor* color = find(name);
    if (!color)
        return {};
    return NSColorFromRGB(dark ? color->dark : color->light);
}

bool AssetColors::contains(const QString& name)
{
    return find(name) != nullptr;
}
