/*
 * Turns objects into nested variant maps and wraps the result in an envelope that is written out
 * as a binary property list. An object fills a fresh archiver of its own through the typed encode
 * methods, and its finished map becomes a plain value in its parent's map, so nesting is recursion
 * through encodedObject. The encode methods store through one setter that guards the reserved
 * keys, and the class name is added past that guard.
 */
#include "annotate/archive/KeyedArchiver.h"

#include "annotate/archive/PropertyListWriter.h"

#include <QBuffer>

namespace {

const QString classKey = QStringLiteral("$class");
const QString typeKey = QStringLiteral("$type");

QByteArray archiveOf(const QVariant& top)
{
    const QVariantMap envelope = {
        {QStringLiteral("$archiver"), KeyedArchiver::archiverName},
        {QStringLiteral("$version"), KeyedArchiver::archiveVersion},
        {QStringLiteral("$top"), top},
    };
    return PropertyListWriter::write(envelope);
}

} // namespace

QByteArray KeyedArchiver::archivedData(const Archivable& root)
{
    return archiveOf(encodedObject(root));
}

QByteArray KeyedArchiver::archivedData(const QList<const Archivable*>& roots)
{
    QVariantList list;
    for (const Archivable* root : roots) {
        // Null entries are left out, so the archived list can be shorter than the one passed in
        // and later objects move up a place.
        if (root)
            list.append(encodedObject(*root));
    }
    return archiveOf(list);
}

QVariantMap KeyedArchiver::encodedObject(const Archivable& object)
{
    KeyedArchiver archiver;
    object.encodeWithArchiver(archiver);
    // Inserted straight into the map, because set() refuses keys that start with "$".
    archiver.m_fields.insert(classKey, object.archiveClassName());
    return archiver.m_fields;
}

QVariantMap KeyedArchiver::pointValue(const QPointF& point)
{
    return {{typeKey, QStringLiteral("point")},
            {QStringLiteral("x"), point.x()},
            {QStringLiteral("y"), point.y()}};
}

void KeyedArchiver::set(const QString& key, const QVariant& value)
{
    // A debug build stops here; a release build drops the value and carries on.
    Q_ASSERT_X(!key.startsWith(QLatin1Char('$')), "KeyedArchiver", "keys starting with $ are reserved");
    if (key.startsWith(QLatin1Char('$')))
        return;
    m_fields.insert(key, value);
}

void KeyedArchiver::encodeBool(const QString& key, bool value)
{
    set(key, value);
}
// The variant keeps the float type. Widening to double here would make decodeFloat refuse the
// value, as it accepts 4-byte reals alone.
void KeyedArchiver::encodeFloat(const QString& key, float value)
{
    set(key, value);
}
void KeyedArchiver::encodeDouble(const QString& key, double value)
{
    set(key, value);
}
void KeyedArchiver::encodeInteger(const QString& key, qint64 value)
{
    set(key, value);
}
void KeyedArchiver::encodeString(const QString& key, const QString& value)
{
    set(key, value);
}
void KeyedArchiver::encodeData(const QString& key, const QByteArray& value)
{
    set(key, value);
}

void KeyedArchiver::encodeImage(const QString& key, const QImage& value)
{
    // An absent key decodes to nothing without failing the reader, whereas empty data under the
    // key would fail decodeImage.
    if (value.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (value.save(&buffer, "PNG"))
        set(key, png);
}

void KeyedArchiver::encodePoint(const QString& key, const QPointF& value)
{
    set(key, pointValue(value));
}

void KeyedArchiver::encodeSize(const QString& key, const QSizeF& value)
{
    set(key, QVariantMap{{typeKey, QStringLiteral("size")},
                         {QStringLiteral("width"), value.width()},
                         {QStringLiteral("height"), value.height()}});
}

void KeyedArchiver::encodeRect(const QString& key, const QRectF& value)
{
    set(key, QVariantMap{{typeKey, QStringLiteral("rect")},
                         {QStringLiteral("x"), value.x()},
                         {QStringLiteral("y"), value.y()},
                         {QStringLiteral("width"), value.width()},
                         {QStringLiteral("height"), value.height()}});
}

// An empty list still writes its key with an empty array, so it reads back as an empty list and
// not as an absent key.
void KeyedArchiver::encodePoints(const QString& key, const QList<QPointF>& value)
{
    QVariantList list;
    list.reserve(value.size());
    for (const QPointF& point : value)
        list.append(pointValue(point));
    set(key, list);
}

void KeyedArchiver::encodeObject(const QString& key, const Archivable& value)
{
    set(key, encodedObject(value));
}

void KeyedArchiver::encodeObjects(const QString& key, const QList<const Archivable*>& value)
{
    QVariantList list;
    for (const Archivable* object : value) {
        if (object)
            list.append(encodedObject(*object));
    }
    set(key, list);
}
