/*
 * Turns the notes window's state into one JSON object in the user defaults and back. load() passes
 * the stored bytes through decode() and falls back to defaults() when a check fails, while store()
 * writes what encode() builds. The position goes through setFrame() and topLeft(), which mirror
 * the vertical axis against the primary screen's height, so both must see the same height for a
 * frame to come back where it was.
 */
#include "recordings/panels/KivraNotesSettings.h"

#include "platform/UserDefaults.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
const QString textKey = QStringLiteral("text");
const QString fontNameKey = QStringLiteral("fontName");
const QString fontSizeKey = QStringLiteral("fontSize");
const QString opacityKey = QStringLiteral("opacity");
const QString windowXKey = QStringLiteral("windowX");
const QString windowYKey = QStringLiteral("windowY");
const QString windowWidthKey = QStringLiteral("windowWidth");
const QString windowHeightKey = QStringLiteral("windowHeight");

// The font of large titles: the desktop's title font at 26 points.
QFont largeTitleFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setPointSizeF(26);
    return font;
}

// Height of the primary screen, which the stored bottom-left origin refers to.
int primaryHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

// An optional number: absent or null is absent; any other non-number spoils the whole.
bool readOptional(const QJsonObject& object, const QString& key, std::optional<double>& out)
{
    // An absent key leaves out untouched, so the caller's field stays empty and reads as not
    // stored.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}
} // namespace

KivraNotesSettings KivraNotesSettings::defaults()
{
    KivraNotesSettings settings;
    const QFont font = largeTitleFont();
    settings.fontName = font.family();
    settings.fontSize = font.pointSizeF();
    settings.opacity = 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // On a 1920 × 1080 primary screen this gives 960 × 540. The origin stays unset, so hasOrigin()
    // is false.
    settings.windowWidth = screen ? screen->geometry().width() * 0.5 : 1200.0;
    settings.windowHeight = screen ? screen->geometry().height() * 0.5 : 800.0;
    return settings;
}

std::optional<KivraNotesSettings> KivraNotesSettings::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue text = object.value(textKey);
    const QJsonValue fontName = object.value(fontNameKey);
    const QJsonValue fontSize = object.value(fontSizeKey);
    const QJsonValue opacity = object.value(opacityKey);
    if (!text.isString() || !fontName.isString() || !fontSize.isDouble() || !opacity.isDouble())
        return std::nullopt;
    KivraNotesSettings settings;
    settings.text = text.toString();
    settings.fontName = fontName.toString();
    settings.fontSize = fontSize.toDouble();
    settings.opacity = opacity.toDouble();
    if (!readOptional(object, windowXKey, settings.windowX) ||
        !readOptional(object, windowYKey, settings.windowY) ||
        !readOptional(object, windowWidthKey, settings.windowWidth) ||
        !readOptional(object, windowHeightKey, settings.windowHeight))
        return std::nullopt;
    return settings;
}

QByteArray KivraNotesSettings::encode() const
{
    QJsonObject object{
        {textKey, text}, {fontNameKey, fontName}, {fontSizeKey, fontSize}, {opacityKey, opacity}};
    // All four or none: with only windowX set, no window key is written.
    if (windowX && windowY && windowWidth && windowHeight) {
        object.insert(windowXKey, *windowX);
        object.insert(windowYKey, *windowY);
        object.insert(windowWidthKey, *windowWidth);
        object.insert(windowHeightKey, *windowHeight);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

KivraNotesSettings KivraNotesSettings::load()
{
    const QVariant stored = UserDefaults::standard().objectForKey(DefaultsKey);
    // Written as data; a string holding the same JSON is read alike.
    const QByteArray data =
        stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
    if (const std::optional<KivraNotesSettings> settings = decode(data))
        return *settings;
    return defaults();
}

void KivraNotesSettings::store() const
{
    UserDefaults::standard().setData(DefaultsKey, encode());
}

double KivraNotesSettings::clampedOpacity() const
{
    // std::clamp compares with <, which is false for NaN, so NaN would come out unchanged.
    // Ordinary values are cut to the range: 0.2 gives 0.5.
    if (std::isnan(opacity))
        return MaximumOpacity;
    return std::clamp(opacity, MinimumOpacity, MaximumOpacity);
}

void KivraNotesSettings::setFrame(const QRect& frame)
{
    windowX = frame.x();
    // The distance from the screen's bottom to the frame's lower edge: with a screen height of
    // 1080, a frame at y 100 and 300 high gives 1080 - 400 = 680. The sum is used because
    // QRect::bottom() is one less.
    windowY = primaryHeight() - (frame.y() + frame.height());
    windowWidth = frame.width();
    windowHeight = frame.height();
}

QPoint KivraNotesSettings::topLeft(int height) const
{
    // Undoes setFrame(): 1080 - 680 - 300 gives 100 again. An unset coordinate counts as 0, hence
    // the need for hasOrigin().
    return QPoint(qRound(windowX.value_or(0)), qRound(primaryHeight() - windowY.value_or(0) - height));
}
