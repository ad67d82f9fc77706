/*
 * Decodes the plan limits by walking a table that pairs each JSON key with the member it fills, so
 * one loop treats all the fields alike. The first missing or unusable value ends the decoding.
 */
#include "service/Limits.h"

#include "foundation/JSONDecoding.h"
#include "foundation/JSONRecordFields.h"

std::optional<Limits> Limits::decode(const QJsonObject& object, JSONDecoding& state, const QString& path)
{
    Limits limits;
    // A new limit needs a row here as well as its member; without the row the member would stay 0.
    const struct
    {
        const char* key;
        qint64 Limits::*field;
    } fields[] = {
        {"daily_uploads", &Limits::daily_uploads},     {"gif_length", &Limits::gif_length},
        {"max_upload_size", &Limits::max_upload_size}, {"max_video_length", &Limits::max_video_length},
        {"monthly_uploads", &Limits::monthly_uploads}, {"storage", &Limits::storage},
    };
    for (const auto& field : fields) {
        const auto value =
            JSONRecordFields::requireInteger(state, object, QString::fromLatin1(field.key), path);
        if (!value)
            return std::nullopt;
        limits.*field.field = *value;
    }
    return limits;
}
