#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class JSONDecoding;

// The plan limits of one organisation. Recording lengths are seconds.
struct Limits
{
    qint64 daily_uploads = 0;
    qint64 gif_length = 0; // longest GIF recording
    qint64 max_upload_size = 0;
    qint64 max_video_length = 0; // longest screen or camera recording
    qint64 monthly_uploads = 0;
    qint64 storage = 0;

    // Every field is required; the first failure stays in the state.
    static std::optional<Limits> decode(const QJsonObject& object, JSONDecoding& state, const QString& path);
};
