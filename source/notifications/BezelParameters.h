#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

// Where a bezel notice sits on the screen.
enum class BezelLocation
{
    normal, // centred horizontally, its bottom 140 points above the screen's bottom
    center, // centred on the screen
};

// The panel's size and layout.
enum class BezelSize
{
    normal,    // 200 x 200
    rectangle, // 380 x 140, icon left of the message
};

// How long a bezel notice stays before it hides itself.
struct BezelTimeToLive
{
    // ("forever" is a Qt macro, hence forEver.)
    enum class Kind
    {
        exactly,
        shortTime,
        longTime,
        forEver
    };
    Kind kind = Kind::shortTime;
    double exactSeconds = 0;

    static BezelTimeToLive exactly(double seconds) { return {Kind::exactly, seconds}; }
    static BezelTimeToLive shortTime() { return {Kind::shortTime, 0}; }
    static BezelTimeToLive longTime() { return {Kind::longTime, 0}; }
    static BezelTimeToLive forEver() { return {Kind::forEver, 0}; }
    // 2.0 s short, 6.0 s long, infinity forEver.
    double seconds() const;
};

// Everything a bezel notice shows and how it behaves. The defaults are the
// standard values; recordingPaused gives the notice of a paused recording.
struct BezelParameters
{
    QString messageText;
    QString messageSubtitle; // empty: none
    QImage icon;             // null: none
    BezelLocation location = BezelLocation::center;
    BezelSize size = BezelSize::rectangle;
    BezelTimeToLive timeToLive = BezelTimeToLive::shortTime();
    double fadeInAnimationDuration = 0.15;
    double fadeOutAnimationDuration = 0.0;
    double cornerRadius = 5;
    QColor backgroundTint = QColor::fromRgbF(1, 1, 1, 1);
    double messageLabelBaselineOffsetFromBottomOfBezel = 20;
    QFont messageLabelFont = defaultMessageFont();
    QColor messageLabelColor = defaultTextColor();
    QFont messageSubtitleFont = defaultSubtitleFont();
    QColor messageSubtitleColor = defaultTextColor();

    // 200 x 200 or 380 x 140.
    static QSizeF sizeOf(BezelSize size);
    QSizeF panelSize() const { return sizeOf(size); }

    // System font 24 points medium; 14 points regular.
    static QFont defaultMessageFont();
    static QFont defaultSubtitleFont();
    // RGB 13, 15, 26 at alpha 0.8.
    static QColor defaultTextColor();
    // A colour from 0xRRGGBB, alpha 1.
    static QColor colorFromInteger(quint32 rgb);

    // "Recording paused": centred rectangle for 3.0 s, white text on dark
    // desktops and black otherwise, with the pause image.
    static BezelParameters recordingPaused(bool darkMode);
    // The pause image of that notice, drawn for the appearance.
    static QImage recordingPausedImage(bool darkMode);
};
