#pragma once

#include <QColor>
#include <QString>

// Colours as text, and how light a colour is.
//
// - colorFromHexString: "#RRGGBB"; the first character is skipped whatever it
//   is, then hexadecimal digits are read as far as they go (none: black).
// - stringRepresentation / colorFromString: the colour's components in its own
//   order, alpha included, as "%f" numbers joined by single spaces, the way the
//   annotation editor keeps its colours.
// - luma (Rec. 709 weights) and isLight (luma 0.6 or more).
//
// The named colours are the application's own (AssetColors) and follow the
// desktop's appearance.
class KivraColors
{
public:
    // At most this many numbers make a colour.
    static constexpr int MaximumComponentCount = 10;

    static QColor colorFromHexString(const QString& hexString);
    static QString stringRepresentation(const QColor& color);
    // The colour in the given space from the numbers of the text, in order; a
    // word counts as 0. An invalid colour when there are fewer numbers than
    // the space has components (alpha included) or more than 10; numbers past
    // the space's count are ignored.
    static QColor colorFromString(const QString& text, QColor::Spec colorSpace);
    // How many numbers a colour of that space is written with (alpha included).
    static int componentCount(QColor::Spec colorSpace);
    static qreal luma(const QColor& color);
    static bool isLight(const QColor& color);

    static QColor kivraOrange();
    static QColor kivraPink();
    static QColor darkColor();
    static QColor updateColor();
    static QColor stackBackColor();
    static QColor dividerColor();
    static QColor pauseBackground();
    static QColor finishBackground();
};
