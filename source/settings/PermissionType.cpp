/*
 * Converts permission types to and from their raw strings and numbers. The three functions share
 * one table whose order is that of the enum's numbers, so a new case needs its string at the same
 * position.
 */
#include "settings/PermissionType.h"

#include <QList>

namespace {
const QList<QString>& rawStrings()
{
    static const QList<QString> strings{QStringLiteral("screenRecording"), QStringLiteral("audio"),
                                        QStringLiteral("camera"),          QStringLiteral("automation"),
                                        QStringLiteral("gettingStarted"),  QStringLiteral("accessibility")};
    return strings;
}
} // namespace

QString rawString(PermissionType type)
{
    // A number outside the table answers an empty string.
    return rawStrings().value(int(type));
}

std::optional<PermissionType> permissionTypeFromString(const QString& raw)
{
    const qsizetype index = rawStrings().indexOf(raw);
    if (index < 0)
        return std::nullopt;
    return PermissionType(int(index));
}

std::optional<PermissionType> permissionTypeFromInt(int value)
{
    if (value < 0 || value >= rawStrings().size())
        return std::nullopt;
    return PermissionType(value);
}
