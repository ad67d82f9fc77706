#pragma once

// How readable a button's title is on its face, measured on the button as
// drawn: the face is the most common colour inside its outline, the title the
// pixel furthest from it in contrast.

#include <QColor>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace ButtonLegibility {

// Relative luminance and contrast ratio as the web's accessibility rules
// define them.
inline double luminance(const QColor& colour)
{
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Legibility
{
    QColor background;
    QColor title;
    double ratio = 0;
    int titlePixels = 0;
    int titleLeft = -1; // first and last column of the title
    int titleRight = -1;
};

// What a user sees of a button: its face as the most common colour inside
// the outline, its title as the pixel furthest from that in contrast.
inline Legibility legibility(const QImage& image)
{
    QHash<QRgb, int> counts;
    const QRect inside = image.rect().adjusted(4, 4, -4, -4);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000];
    }
    Legibility result;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            result.background = QColor(it.key());
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(QColor(it.key()), result.background);
        if (ratio > result.ratio) {
            result.ratio = ratio;
            result.title = QColor(it.key());
        }
        if (ratio >= 2.0)
            result.titlePixels += it.value();
    }
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (contrast(QColor(image.pixel(x, y)), result.background) < 2.0)
                continue;
            result.titleLeft = result.titleLeft < 0 ? x : std::min(result.titleLeft, x);
            result.titleRight = std::max(result.titleRight, x);
        }
    }
    return result;
}

} // namespace ButtonLegibility
