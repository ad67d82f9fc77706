#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Strict decoding of service answers into plain records: keys are matched as
// written, unknown keys are ignored, a required key that is missing, null or of
// the wrong type fails the whole answer, and an optional field is absent when
// its key is missing or null. The first failure is kept with the path of the
// failing key.
class JSONDecoding
{
public:
    enum class Failure
    {
        None,
        DataCorrupted,
        KeyNotFound,
        ValueNotFound,
        TypeMismatch
    };

    // Parses a body that must be one JSON object.
    static std::optional<QJsonObject> parseObject(const QByteArray& body, JSONDecoding& state);
    static std::optional<QJsonArray> parseArray(const QByteArray& body, JSONDecoding& state);

    bool failed() const { return m_failure != Failure::None; }
    Failure failure() const { return m_failure; }
    // e.g. "keyNotFound data.refresh_token: No value associated with key"
    QString description() const;

    void fail(Failure failure, const QString& path, const QString& message);

    std::optional<QJsonObject> requireObject(const QJsonObject& object, const QString& key,
                                             const QString& path);
    std::optional<QJsonObject> optionalObject(const QJsonObject& object, const QString& key,
                                              const QString& path);
    std::optional<QString> requireString(const QJsonObject& object, const QString& key, const QString& path);
    std::optional<QString> optionalString(const QJsonObject& object, const QString& key, const QString& path);
    std::optional<qint64> requireInteger(const QJsonObject& object, const QString& key, const QString& path);
    std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key, const QString& path);
    std::optional<double> requireNumber(const QJsonObject& object, const QString& key, const QString& path);
    std::optional<double> optionalNumber(const QJsonObject& object, const QString& key, const QString& path);
    std::optional<bool> requireBool(const QJsonObject& object, const QString& key, const QString& path);
    std::optional<bool> optionalBool(const QJsonObject& object, const QString& key, const QString& path);
    std::optional<QJsonArray> requireArray(const QJsonObject& object, const QString& key,
                                           const QString& path);
    std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key,
                                            const QString& path);
    std::optional<QStringList> optionalStringList(const QJsonObject& object, const QString& key,
                                                  const QString& path);

    static QString join(const QString& path, const QString& key);
    // A JSON number with a whole value within 64 bits.
    static std::optional<qint64> wholeNumber(const QJsonValue& value);
    // A list of texts held in a variant: a string list, or a list whose every
    // element is a string; anything else gives nothing.
    static std::optional<QStringList> textList(const QVariant& value);

private:
    std::optional<QJsonValue> present(const QJsonObject& object, const QString& key, const QString& path,
                                      bool required);

    Failure m_failure = Failure::None;
    QString m_path;
    QString m_message;
};
