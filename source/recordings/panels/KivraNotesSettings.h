#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <optional>

// The notes window's stored settings: one JSON object under the user default
// "KivraNotesSettings" (a data value). "text", "fontName", "fontSize" and
// "opacity" are required; the four window keys are optional and written
// together. Anything missing, malformed or of the wrong type gives all the
// defaults, never a mix. Window coordinates are stored with the origin at the
// bottom left of the primary screen; frame() and setFrame() convert.
struct KivraNotesSettings
{
    static inline const QString DefaultsKey = QStringLiteral("KivraNotesSettings");
    static constexpr double MinimumOpacity = 0.5;
    static constexpr double MaximumOpacity = 1.0;

    QString text;
    QString fontName;
    double fontSize = 0;
    double opacity = 1.0;
    std::optional<double> windowX;
    std::optional<double> windowY;
    std::optional<double> windowWidth;
    std::optional<double> windowHeight;

    // Computed afresh: empty text, the large-title font, full opacity, half the
    // primary screen (1200 × 800 without one), no origin.
    static KivraNotesSettings defaults();
    // The decoded object, or nothing when it is not usable.
    static std::optional<KivraNotesSettings> decode(const QByteArray& json);
    QByteArray encode() const;

    // From the user defaults, or the defaults.
    static KivraNotesSettings load();
    void store() const;

    // The stored opacity kept within 0.5 to 1.0.
    double clampedOpacity() const;
    // A top-left frame (Qt coordinates) into the four window keys and back.
    void setFrame(const QRect& frame);
    bool hasOrigin() const { return windowX && windowY; }
    // The top-left origin of the stored frame (only when hasOrigin()).
    QPoint topLeft(int height) const;
};
