/*
 * Writes a shortcut as compact JSON and reads it back, checking each number before it is narrowed.
 * A missing or unfit value makes fromData() give nothing rather than a half-filled shortcut.
 */
#include "foundation/Shortcut.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {
// These names are part of the stored data: changing one makes shortcuts saved earlier unreadable.
const QString kKeyCode = QStringLiteral("keyCode");
const QString kModifierFlags = QStringLiteral("modifierFlags");

// A JSON number that is a whole number within [0, max]; nothing otherwise.
std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Checked before the cast, since converting a double beyond the range of qint64 is undefined.
    // 4.0 passes; 4.5 and -1 do not.
    if (!std::isfinite(number) || number < 0 || number > double(max) || std::floor(number) != number)
        return std::nullopt;
    return qint64(number);
}
} // namespace

QByteArray Shortcut::toData() const
{
    // The flags are widened because QJsonValue has no constructor for quint32 and the call would
    // be ambiguous.
    const QJsonObject object{{kKeyCode, m_keyCode}, {kModifierFlags, qint64(m_modifierFlags)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Shortcut> Shortcut::fromData(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto keyCode = wholeNumber(object.value(kKeyCode), std::numeric_limits<int>::max());
    const auto flags = wholeNumber(object.value(kModifierFlags), std::numeric_limits<quint32>::max());
    if (!keyCode || !flags)
        return std::nullopt;
    return Shortcut(int(*keyCode), quint32(*flags));
}
