/*
 * Picks six optional texts out of a nested settings map, going through textAt() for each, so one
 * bad entry leaves only its own property empty.
 */
#include "service/RequestContentDefaults.h"

#include <QVariantMap>

namespace {
// The text at "<kind>.<field>", when each step is a dictionary and the value a
// text that is not null.
std::optional<QString> textAt(const QVariantMap& settings, const QString& kind, const QString& field)
{
    // A missing key gives an invalid variant, which fails the type check just as null does. The
    // types are compared before converting because toString() would turn the number 5 into "5":
    // {"video": {"title": "Hi", "description": 5}} sets the video title only. An empty text counts
    // as a value.
    const QVariant group = settings.value(kind);
    if (group.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant value = group.toMap().value(field);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}
} // namespace

RequestContentDefaults RequestContentDefaults::initWithDictionary(const QVariant& settings)
{
    RequestContentDefaults defaults;
    if (settings.typeId() != QMetaType::QVariantMap)
        return defaults;
    const QVariantMap map = settings.toMap();
    const QString title = QStringLiteral("title");
    const QString description = QStringLiteral("description");
    defaults.m_videoTitle = textAt(map, QStringLiteral("video"), title);
    defaults.m_videoDescription = textAt(map, QStringLiteral("video"), description);
    defaults.m_fileTitle = textAt(map, QStringLiteral("file"), title);
    defaults.m_fileDescription = textAt(map, QStringLiteral("file"), description);
    defaults.m_imageTitle = textAt(map, QStringLiteral("image"), title);
    defaults.m_imageDescription = textAt(map, QStringLiteral("image"), description);
    return defaults;
}
