/*
 * Maps content types to labels and request words, and labels back to types by comparing against
 * rawValue itself, so the two directions cannot disagree.
 */
#include "mainwindow/request/ContentType.h"

QString ContentTypes::rawValue(ContentType type)
{
    switch (type) {
    case ContentType::video:
        return QStringLiteral("Video");
    case ContentType::file:
        return QStringLiteral("File");
    case ContentType::image:
        return QStringLiteral("Image");
    }
    // Reached only for a value outside the three enumerators, such as a cast integer; gives a null
    // string.
    return {};
}

QString ContentTypes::requestWord(ContentType type)
{
    switch (type) {
    case ContentType::video:
        return QStringLiteral("video");
    case ContentType::file:
        return QStringLiteral("file");
    case ContentType::image:
        return QStringLiteral("image");
    }
    return {};
}

std::optional<ContentType> ContentTypes::fromRawValue(const QString& raw)
{
    for (ContentType type : all) {
        if (rawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}
