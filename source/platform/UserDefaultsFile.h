#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The on-disk form of the user defaults: one JSON object from key to value.
// Booleans, integers (no fraction), reals (always with a fraction), strings,
// arrays and objects are plain JSON; a date is {"$date": "<ISO-8601, ms, UTC>"}
// and data is {"$data": "<base64>"}. In memory the values are bool, qint64,
// double, QString, QDateTime, QByteArray, QVariantList and QVariantMap.
class UserDefaultsFile
{
public:
    enum class Status
    {
        Loaded,
        Missing,
        Damaged
    };
    struct LoadResult
    {
        Status status = Status::Missing;
        QVariantMap values;
        QString problem;        // why a damaged file was not read
        QString movedAsidePath; // where a damaged file was kept
    };

    // Reads the file. A damaged file (empty, truncated, not one JSON object, or
    // holding a value of no known shape) is renamed aside, never deleted.
    static LoadResult load(const QString& path);
    // Writes atomically; false when the file could not be written.
    static bool save(const QString& path, const QVariantMap& values);

    static QByteArray encode(const QVariantMap& values);
    static std::optional<QVariantMap> decode(const QByteArray& bytes, QString* problem = nullptr);

    // Brings a value into the in-memory form above (int to qint64, QStringList to
    // a list, dates to UTC). Invalid when the value has no stored form.
    static QVariant normalized(const QVariant& value);
};
