#pragma once

#include "annotate/archive/Archivable.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

// Writes our typed keyed archives. An archive is a binary property list
//   { "$archiver": "KivraKeyedArchive", "$version": 1, "$top": <root> }
// whose root is one object or an array of objects. An object is a dictionary
// whose "$class" names its class; each of its keys holds one typed value:
//   bool -> boolean, float -> 4-byte real, double -> 8-byte real, integer ->
//   integer, string, data, image -> PNG data, point / size / rect -> a dictionary
//   with "$type" "point" / "size" / "rect" and 8-byte reals, point list -> array
//   of points, object -> nested object, object list -> array of objects.
// Keys starting with "$" are reserved and refused. Objects are written by value:
// the tree has no shared references and no cycles.
class KeyedArchiver
{
public:
    static inline const QString archiverName = QStringLiteral("KivraKeyedArchive");
    static constexpr int archiveVersion = 1;

    // The archive of one object, or of a list of objects, as bplist data.
    static QByteArray archivedData(const Archivable& root);
    static QByteArray archivedData(const QList<const Archivable*>& roots);

    void encodeBool(const QString& key, bool value);
    void encodeFloat(const QString& key, float value);
    void encodeDouble(const QString& key, double value);
    void encodeInteger(const QString& key, qint64 value);
    void encodeString(const QString& key, const QString& value);
    void encodeData(const QString& key, const QByteArray& value);
    // PNG of the image; nothing is written for a null image or one that cannot be
    // encoded.
    void encodeImage(const QString& key, const QImage& value);
    void encodePoint(const QString& key, const QPointF& value);
    void encodeSize(const QString& key, const QSizeF& value);
    void encodeRect(const QString& key, const QRectF& value);
    void encodePoints(const QString& key, const QList<QPointF>& value);
    void encodeObject(const QString& key, const Archivable& value);
    void encodeObjects(const QString& key, const QList<const Archivable*>& value);

    // The object dictionary written so far (for one object: its "$class" and keys).
    static QVariantMap encodedObject(const Archivable& object);

    static QVariantMap pointValue(const QPointF& point);

private:
    void set(const QString& key, const QVariant& value);

    QVariantMap m_fields;
};
