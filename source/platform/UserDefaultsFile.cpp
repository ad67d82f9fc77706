#include "UserDefaultsFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QTimeZone>

#include <cmath>

namespace {
const QString kDateTag = QStringLiteral("$date");
const QString kDataTag = QStringLiteral("$data");

QString isoMillisUtc(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

void writeString(QByteArray& out, const QString& text)
{
    // QJsonDocument knows how to escape; an array of one string is cut down to it.
    QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out += wrapped.mid(1, wrapped.size() - 2);
}

void writeValue(QByteArray& out, const QVariant& value, int depth);

void writeIndent(QByteArray& out, int depth)
{
    out += '\n';
    out += QByteArray(depth * 2, ' ');
}

void writeObject(QByteArray& out, const QVariantMap& map, int depth)
{
    if (map.isEmpty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            out += ',';
        first = false;
        writeIndent(out, depth + 1);
        writeString(out, it.key());
        out += ": ";
        writeValue(out, it.value(), depth + 1);
    }
    writeIndent(out, depth);
    out += '}';
}

void writeValue(QByteArray& out, const QVariant& value, int depth)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            out += "0.0";
            return;
        }
        QByteArray text = QByteArray::number(d, 'g', 17);
        if (!text.contains('.') && !text.contains('e') && !text.contains('E'))
            text += ".0";
        out += text;
        return;
    }
    case QMetaType::QString:
        writeString(out, value.toString());
        return;
    case QMetaType::QDateTime:
        writeObject(out, QVariantMap{{kDateTag, isoMillisUtc(value.toDateTime())}}, depth);
        return;
    case QMetaType::QByteArray:
        writeObject(out, QVariantMap{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}}, depth);
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        out += '[';
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                out += ", ";
            writeValue(out, list.at(i), depth + 1);
        }
        out += ']';
        return;
    }
    case QMetaType::QVariantMap:
        writeObject(out, value.toMap(), depth);
        return;
    default:
        out += "null";
        return;
    }
}

std::optional<QVariant> readValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return QVariant(value.toBool());
    case QJsonValue::Double: {
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return QVariant(v.toLongLong());
        return QVariant(value.toDouble());
    }
    case QJsonValue::String:
        return QVariant(value.toString());
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : value.toArray()) {
            auto read = readValue(item);
            if (!read)
                return std::nullopt;
            list << *read;
        }
        return QVariant(list);
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDateTag)) {
            const QDateTime date = QDateTime::fromString(object.value(kDateTag).toString(), Qt::ISODateWithMs);
            if (!date.isValid())
                return std::nullopt;
            return QVariant(date.toUTC());
        }
        if (object.size() == 1 && object.contains(kDataTag)) {
            const auto decoded = QByteArray::fromBase64Encoding(object.value(kDataTag).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            return QVariant(*decoded);
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto read = readValue(it.value());
            if (!read)
                return std::nullopt;
            map.insert(it.key(), *read);
        }
        return QVariant(map);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    }
    return std::nullopt;
}
} // namespace

QByteArray UserDefaultsFile::encode(const QVariantMap& values)
{
    QByteArray out;
    writeObject(out, values, 0);
    out += '\n';
    return out;
}

std::optional<QVariantMap> UserDefaultsFile::decode(const QByteArray& bytes, QString* problem)
{
    auto fail = [problem](const QString& why) -> std::optional<QVariantMap> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (bytes.trimmed().isEmpty())
        return fail(QStringLiteral("the file is empty"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return fail(QStringLiteral("the file does not hold one JSON object"));
    QVariantMap values;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto read = readValue(it.value());
        if (!read)
            return fail(QStringLiteral("the value of \"%1\" has no known shape").arg(it.key()));
        values.insert(it.key(), *read);
    }
    return values;
}

UserDefaultsFile::LoadResult UserDefaultsFile::load(const QString& path)
{
    LoadResult result;
    QFile file(path);
    if (!file.exists()) {
        result.status = Status::Missing;
        return result;
    }
    QString problem;
    std::optional<QVariantMap> values;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        values = decode(file.readAll(), &problem);
        file.close();
    }
    if (values) {
        result.status = Status::Loaded;
        result.values = *values;
        return result;
    }
    result.status = Status::Damaged;
    result.problem = problem;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + QStringLiteral("-%1").arg(n);
    if (QFile::rename(path, aside))
        result.movedAsidePath = aside;
    return result;
}

bool UserDefaultsFile::save(const QString& path, const QVariantMap& values)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encode(values);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QVariant UserDefaultsFile::normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toUTC());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            const QVariant n = normalized(item);
            if (!n.isValid())
                return {};
            list << n;
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            const QVariant n = normalized(it.value());
            if (!n.isValid())
                return {};
            map.insert(it.key(), n);
        }
        return QVariant(map);
    }
    default:
        return {};
    }
}
