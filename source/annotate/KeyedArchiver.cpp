/*
 * Collects an object's values in a map of named fields. An Archivable writes itself through the
 * encode methods into an archiver of its own; encodedObject then adds the class name, and
 * encodeObject nests the finished map under a key of the parent. The archivedData functions return
 * empty data.
 */
#include "KeyedArchiver.h"

QByteArray KeyedArchiver::archivedData(const Archivable& root)
{
    Q_UNUSED(root);
    return {};
}

QByteArray KeyedArchiver::archivedData(const QList<const Archivable*>& roots)
{
    Q_UNUSED(roots);
    return {};
}

void KeyedArchiver::set(const QString& key, const QVariant& value)
{
    // A key written twice keeps the last value.
    m_fields.insert(key, value);
}
void KeyedArchiver::encodeBool(const QString& key, bool value)
{
    set(key, value);
}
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
    Q_UNUSED(key);
    Q_UNUSED(value);
}
void KeyedArchiver::encodePoint(const QString& key, const QPointF& value)
{
    set(key, pointValue(value));
}
void KeyedArchiver::encodeSize(const QString& key, const QSizeF& value)
{
    Q_UNUSED(key);
    Q_UNUSED(value);
}
void KeyedArchiver::encodeRect(const QString& key, const QRectF& value)
{
    Q_UNUSED(key);
    Q_UNUSED(value);
}
void KeyedArchiver::encodePoints(const QString& key, const QList<QPointF>& value)
{
    Q_UNUSED(key);
    Q_UNUSED(value);
}
void KeyedArchiver::encodeObject(const QString& key, const Archivable& value)
{
    set(key, encodedObject(value));
}
void KeyedArchiver::encodeObjects(const QString& key, const QList<const Archivable*>& value)
{
    Q_UNUSED(key);
    Q_UNUSED(value);
}

QVariantMap KeyedArchiver::encodedObject(const Archivable& object)
{
    // A fresh archiver for each object, so a nested object may use the same keys as its parent
    // without overwriting them.
    KeyedArchiver archiver;
    object.encodeWithArchiver(archiver);
    // Added after the object has written its fields, so the class name wins over a field of the
    // same key.
    archiver.m_fields.insert(QStringLiteral("$class"), object.archiveClassName());
    return archiver.m_fields;
}

QVariantMap KeyedArchiver::pointValue(const QPointF& point)
{
    // The "$type" entry tells a point from a nested object, which carries "$class": (3, 4.5)
    // becomes type "point" with x 3 and y 4.5.
    return {{QStringLiteral("$type"), QStringLiteral("point")},
            {QStringLiteral("x"), point.x()},
            {QStringLiteral("y"), point.y()}};
}
