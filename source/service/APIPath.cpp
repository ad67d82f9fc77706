/*
 * Encodes identifiers as single path segments and joins them into endpoint paths; a refused
 * segment makes the whole path come back as nothing.
 */
#include "service/APIPath.h"

#include <QUrl>

std::optional<QString> APIPath::segment(const QString& value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        return std::nullopt;
    // A slash is encoded too, so "a/b" becomes "a%2Fb" and adds no path level.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

std::optional<QString> APIPath::join(const QString& prefix, const QString& value, const QString& rest)
{
    const auto encoded = segment(value);
    if (!encoded)
        return std::nullopt;
    return prefix + *encoded + rest;
}

std::optional<QString> APIPath::itemOrCollection(bool isCollection, const QString& slug)
{
    return join(isCollection ? QStringLiteral("/api/v4/collections/") : QStringLiteral("/api/v4/items/"),
                slug);
}
