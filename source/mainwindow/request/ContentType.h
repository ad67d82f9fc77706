#pragma once

#include <QString>

#include <array>
#include <optional>

// The kind of content a request link asks for, in the order of the form's
// segments. The raw value is the segment's label; the request word (the case
// name) is what the service gets as "content_type".
enum class ContentType
{
    video,
    file,
    image,
};

namespace ContentTypes {
inline constexpr std::array<ContentType, 3> all{ContentType::video, ContentType::file, ContentType::image};
// "Video", "File", "Image".
QString rawValue(ContentType type);
// "video", "file", "image".
QString requestWord(ContentType type);
// Exactly one of the three raw values (letter case counts); nothing otherwise.
std::optional<ContentType> fromRawValue(const QString& raw);
} // namespace ContentTypes
