#pragma once

#include <QColor>

// Colours written as 24-bit integers 0xRRGGBB. Bits above the low 24 are
// ignored; each channel is its byte divided by 255.
class RWLegacyMacros
{
public:
    RWLegacyMacros() = default;

    // Opaque colour of the value.
    static QColor NSColorFromRGB(qint64 rgbValue);
    // The same with the given alpha (0..1).
    static QColor NSColorFromRGBA(qint64 rgbValue, qreal alphaValue);
};

// The same two as plain functions.
QColor NSColorFromRGB(qint64 rgbValue);
QColor NSColorFromRGBA(qint64 rgbValue, qreal alphaValue);
