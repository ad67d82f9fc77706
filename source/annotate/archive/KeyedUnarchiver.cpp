/*
 * Reads an archive in two stages: the property list is parsed whole into variants under fixed
 * limits and its envelope checked, then the typed getters pick values out of an object's map on
 * request. A getter that meets a wrong type or a broken bound returns nothing and records the
 * failure in the reader's state, so a decoder can call getters in a row and check failed() once at
 * the end. Nested objects become readers with a failure state of their own, while the budget
 * pointer is handed down to all of them.
 */
#include "annotate/archive/KeyedUnarchiver.h"

#include "annotate/archive/ArchiveBudget.h"
#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/PropertyListReader.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace {

const QString classKey = QStringLiteral("$class");
const QString typeKey = QStringLiteral("$type");

// Limits for the parse itself, applied before any class or key is looked at. Depth counts from the
// envelope at 0: "$top" is 1, an object in a root list 2, its point list 3, a point 4 and a
// coordinate 5, which leaves room for objects nested in objects up to 16.
PropertyListReader::Limits archiveLimits()
{
    PropertyListReader::Limits limits;
    limits.maximumBytes = KeyedUnarchiver::maximumArchiveBytes;
    limits.maximumStringLength = KeyedUnarchiver::maximumStringLength;
    limits.maximumDataLength = KeyedUnarchiver::maximumArchiveBytes;
    limits.maximumObjects = 4 * KeyedUnarchiver::maximumListCount;
    limits.maximumDepth = 16;
    return limits;
}

// Compares the stored type and does not ask whether the variant converts, because QVariant would
// also turn an integer or a numeric string into a double.
bool isReal(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// The limit itself is accepted, so 1000000.0 passes. NaN and the infinities fail the first test.
bool isCoordinate(double value)
{
    return std::isfinite(value) && std::abs(value) <= KeyedUnarchiver::coordinateLimit;
}

// The reals of a typed dictionary ("$type" `type` with exactly `names` besides).
std::optional<QList<double>> typedReals(const QVariant& value, const QString& type, const QStringList& names)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    // The extra one is "$type": a point needs exactly 3 keys, a rectangle 5. With the size fixed
    // here and each name looked up below, an unknown key cannot slip in. A missing name yields an
    // invalid variant, which isReal refuses.
    if (map.size() != names.size() + 1 || map.value(typeKey).typeId() != QMetaType::QString ||
        map.value(typeKey).toString() != type)
        return std::nullopt;
    QList<double> reals;
    for (const QString& name : names) {
        const QVariant component = map.value(name);
        if (!isReal(component) || !isCoordinate(component.toDouble()))
            return std::nullopt;
        // Appended in the order of `names`, which the callers rely on when they take the reals by
        // index.
        reals.append(component.toDouble());
    }
    return reals;
}

std::optional<QVariant> envelopeTop(const QByteArray& data, QString* error, ArchiveBudget* budget)
{
    // Tested before the parse, so an oversized archive costs nothing more than this comparison.
    if (data.size() > KeyedUnarchiver::maximumArchiveBytes) {
        if (error)
            *error = QStringLiteral("archive too large");
        return std::nullopt;
    }
    const auto root = PropertyListReader::read(data, archiveLimits(), error, budget);
    if (!root)
        return std::nullopt;
    // Converting before the type check does no harm: a variant that does not hold a map gives an
    // empty one, and the condition below refuses it.
    const QVariantMap envelope = root->toMap();
    // The envelope must have exactly these three entries. The version's type is compared as well
    // as its value, since toLongLong would also accept a real 1.0 or the string "1"; the property
    // list reader hands back integers as qint64, hence LongLong.
    if (root->typeId() != QMetaType::QVariantMap || envelope.size() != 3 ||
        envelope.value(QStringLiteral("$archiver")).toString() != KeyedArchiver::archiverName ||
        envelope.value(QStringLiteral("$version")).typeId() != QMetaType::LongLong ||
        envelope.value(QStringLiteral("$version")).toLongLong() != KeyedArchiver::archiveVersion ||
        !envelope.contains(QStringLiteral("$top"))) {
        if (error)
            *error = QStringLiteral("not one of our archives");
        return std::nullopt;
    }
    return envelope.value(QStringLiteral("$top"));
}

} // namespace

// The state is created by the member's initializer and held by shared pointer, so copies of a
// reader share one failure flag. A reader built here for a nested object starts with a new state:
// its failure does not show in the parent, and the decoder has to check the nested reader itself.
KeyedUnarchiver::KeyedUnarchiver(QString className, QVariantMap fields, ArchiveBudget* budget)
    : m_className(std::move(className)), m_fields(std::move(fields))
{
    m_state->budget = budget;
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::objectFromValue(const QVariant& value,
                                                                const QStringList& allowedClasses,
                                                                QString* error, ArchiveBudget* budget)
{
    const auto refuse = [error](const QString& reason) -> std::optional<KeyedUnarchiver> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (value.typeId() != QMetaType::QVariantMap)
        return refuse(QStringLiteral("not an object"));
    QVariantMap fields = value.toMap();
    // Taking the class out of the map lets the loop below treat whatever still starts with "$" as
    // an error. If the key is absent, take() gives an invalid variant and the type check refuses
    // it.
    const QVariant className = fields.take(classKey);
    if (className.typeId() != QMetaType::QString)
        return refuse(QStringLiteral("an object without a class"));
    // The name comes from the archive, so the message quotes no more than its first 64 characters.
    if (!allowedClasses.contains(className.toString()))
        return refuse(QStringLiteral("class \"%1\" is not accepted here").arg(className.toString().left(64)));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.key().startsWith(QLatin1Char('$')))
            return refuse(QStringLiteral("reserved key in an object"));
    }
    return KeyedUnarchiver(className.toString(), fields, budget);
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::unarchive(const QByteArray& data,
                                                          const QStringList& allowedClasses, QString* error,
                                                          ArchiveBudget* budget)
{
    const auto top = envelopeTop(data, error, budget);
    if (!top)
        return std::nullopt;
    return objectFromValue(*top, allowedClasses, error, budget);
}

// One refused element refuses the whole list. An empty list is a valid answer and differs from
// nothing.
std::optional<QList<KeyedUnarchiver>> KeyedUnarchiver::unarchiveList(const QByteArray& data,
                                                                     const QStringList& allowedClasses,
                                                                     QString* error, ArchiveBudget* budget)
{
    const auto top = envelopeTop(data, error, budget);
    if (!top)
        return std::nullopt;
    if (top->typeId() != QMetaType::QVariantList) {
        if (error)
            *error = QStringLiteral("the archive holds no list");
        return std::nullopt;
    }
    QList<KeyedUnarchiver> objects;
    for (const QVariant& element : top->toList()) {
        auto object = objectFromValue(element, allowedClasses, error, budget);
        if (!object)
            return std::nullopt;
        objects.append(std::move(*object));
    }
    return objects;
}

// Keeps the first reason, as later failures are often consequences of it. It can be const because
// the state lives behind a pointer; the const getters depend on that.
void KeyedUnarchiver::fail(const QString& reason) const
{
    if (!m_state->failed)
        m_state->reason = reason;
    m_state->failed = true;
}

// Separates the two ways of answering nothing: an absent key leaves the reader as it is, a value
// of another type fails it. Types must match exactly, without conversion.
std::optional<QVariant> KeyedUnarchiver::typed(const QString& key, int typeId, const char* typeName) const
{
    const auto it = m_fields.constFind(key);
    if (it == m_fields.constEnd())
        return std::nullopt;
    if (it->typeId() != typeId) {
        fail(QStringLiteral("\"%1\" of %2 is not a %3").arg(key, m_className, QLatin1String(typeName)));
        return std::nullopt;
    }
    return *it;
}

std::optional<bool> KeyedUnarchiver::decodeBool(const QString& key) const
{
    const auto value = typed(key, QMetaType::Bool, "bool");
    return value ? std::optional<bool>(value->toBool()) : std::nullopt;
}

// An 8-byte real is refused here, even if its value would fit a float.
std::optional<float> KeyedUnarchiver::decodeFloat(const QString& key) const
{
    const auto value = typed(key, QMetaType::Float, "4-byte real");
    if (!value)
        return std::nullopt;
    const float number = value->toFloat();
    if (!std::isfinite(number)) {
        fail(QStringLiteral("\"%1\" of %2 is not finite").arg(key, m_className));
        return std::nullopt;
    }
    return number;
}

// Bypasses typed() because two stored types are welcome. The value must be finite, but
// coordinateLimit does not apply to it.
std::optional<double> KeyedUnarchiver::decodeDouble(const QString& key) const
{
    const auto it = m_fields.constFind(key);
    if (it == m_fields.constEnd())
        return std::nullopt;
    if (!isReal(*it) || !std::isfinite(it->toDouble())) {
        fail(QStringLiteral("\"%1\" of %2 is not a finite real").arg(key, m_className));
        return std::nullopt;
    }
    return it->toDouble();
}

std::optional<qint64> KeyedUnarchiver::decodeInteger(const QString& key) const
{
    const auto value = typed(key, QMetaType::LongLong, "integer");
    return value ? std::optional<qint64>(value->toLongLong()) : std::nullopt;
}

// Integers are converted first, exactly up to 2^53 in magnitude and rounded beyond. Anything else
// goes to decodeDouble, which also records the failure.
std::optional<double> KeyedUnarchiver::decodeNumber(const QString& key) const
{
    const auto it = m_fields.constFind(key);
    if (it == m_fields.constEnd())
        return std::nullopt;
    if (it->typeId() == QMetaType::LongLong)
        return static_cast<double>(it->toLongLong());
    return decodeDouble(key);
}

std::optional<QString> KeyedUnarchiver::decodeString(const QString& key) const
{
    const auto value = typed(key, QMetaType::QString, "string");
    if (!value)
        return std::nullopt;
    const QString text = value->toString();
    // size() counts UTF-16 code units, so a character outside the basic plane counts as two.
    if (text.size() > maximumStringLength) {
        fail(QStringLiteral("\"%1\" of %2 is too long").arg(key, m_className));
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArray> KeyedUnarchiver::decodeData(const QString& key) const
{
    const auto value = typed(key, QMetaType::QByteArray, "data");
    return value ? std::optional<QByteArray>(value->toByteArray()) : std::nullopt;
}

std::optional<QImage> KeyedUnarchiver::decodeImage(const QString& key) const
{
    return readImage(key, true);
}

std::optional<QImage> KeyedUnarchiver::decodeImageIfReadable(const QString& key) const
{
    return readImage(key, false);
}

// Reads the header, checks the declared size, charges the budget, and then decodes the pixels.
// `required` decides whether an unreadable header or failed decoding marks the reader failed; a
// size over the bounds or the budget does so in both modes.
std::optional<QImage> KeyedUnarchiver::readImage(const QString& key, bool required) const
{
    const auto data = decodeData(key);
    if (!data)
        return std::nullopt;
    // The buffer works on this array through a pointer, so it has to outlive both the buffer and
    // the image reader.
    QByteArray bytes = *data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // Keeps to the PNG handler named above; deciding from the content would let the bytes select
    // another image format.
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() && !required)
        return std::nullopt;
    // The size is the header's claim: it is judged before anything is allocated.
    if (!size.isValid() || size.width() > maximumImageSide || size.height() > maximumImageSide ||
        static_cast<qint64>(size.width()) * size.height() > maximumImagePixels) {
        // Both sides can be in range and the area still too large: 20000 by 5000 is exactly the
        // 100000000 pixels allowed, 20000 by 5001 is refused.
        fail(QStringLiteral("\"%1\" of %2 is not an image of a bounded size").arg(key, m_className));
        return std::nullopt;
    }
    // Charged from the header's size before decoding, and not given back if the decoding then
    // fails.
    if (m_state->budget && !m_state->budget->spendPixels(static_cast<qint64>(size.width()) * size.height())) {
        fail(QStringLiteral("\"%1\" of %2: %3").arg(key, m_className, m_state->budget->reason()));
        return std::nullopt;
    }
    QImage image = reader.read();
    // The bounds and the budget were applied to the declared size, so an image that comes out with
    // another size is not accepted.
    if (image.isNull() || image.size() != size) {
        if (required)
            fail(QStringLiteral("\"%1\" of %2 does not decode").arg(key, m_className));
        return std::nullopt;
    }
    return image;
}

// Static, so it has no reader to mark as failed; decodePoint and decodePoints report the failure
// with the key's name.
std::optional<QPointF> KeyedUnarchiver::pointFromValue(const QVariant& value)
{
    const auto reals = typedReals(value, QStringLiteral("point"), {QStringLiteral("x"), QStringLiteral("y")});
    return reals ? std::optional<QPointF>(QPointF(reals->at(0), reals->at(1))) : std::nullopt;
}

std::optional<QPointF> KeyedUnarchiver::decodePoint(const QString& key) const
{
    const auto it = m_fields.constFind(key);
    if (it == m_fields.constEnd())
        return std::nullopt;
    const auto point = pointFromValue(*it);
    if (!point)
        fail(QStringLiteral("\"%1\" of %2 is not a point within bounds").arg(key, m_className));
    return point;
}

// The bound is on the magnitude, so a negative width or height within it comes through, here and
// in decodeRect.
std::optional<QSizeF> KeyedUnarchiver::decodeSize(const QString& key) const
{
    const auto it = m_fields.constFind(key);
    if (it == m_fields.constEnd())
        return std::nullopt;
    const auto reals =
        typedReals(*it, QStringLiteral("size"), {QStringLiteral("width"), QStringLiteral("height")});
    if (!reals) {
        fail(QStringLiteral("\"%1\" of %2 is not a size within bounds").arg(key, m_className));
        return std::nullopt;
    }
    return QSizeF(reals->at(0), reals->at(1));
}

std::optional<QRectF> KeyedUnarchiver::decodeRect(const QString& key) const
{
    const auto it = m_fields.constFind(key);
    if (it == m_fields.constEnd())
        return std::nullopt;
    const auto reals = typedReals(
        *it, QStringLiteral("rect"),
        {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")});
    if (!reals) {
        fail(QStringLiteral("\"%1\" of %2 is not a rectangle within bounds").arg(key, m_className));
        return std::nullopt;
    }
    return QRectF(reals->at(0), reals->at(1), reals->at(2), reals->at(3));
}

std::optional<QList<QPointF>> KeyedUnarchiver::decodePoints(const QString& key, qsizetype maximumCount) const
{
    const auto value = typed(key, QMetaType::QVariantList, "list of points");
    if (!value)
        return std::nullopt;
    const QVariantList list = value->toList();
    QList<QPointF> points;
    // The smallest of three numbers: with 5000 entries and a maximumCount of 1000, 1000 points are
    // read and the other 4000 are not even checked. A bad entry among those read refuses the whole
    // list.
    const qsizetype count = std::min(list.size(), std::min(maximumCount, maximumListCount));
    points.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const auto point = pointFromValue(list.at(i));
        if (!point) {
            fail(QStringLiteral("entry %1 of \"%2\" of %3 is not a point within bounds")
                     .arg(i)
                     .arg(key, m_className));
            return std::nullopt;
        }
        points.append(*point);
    }
    return points;
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::decodeObject(const QString& key,
                                                             const QStringList& allowedClasses) const
{
    const auto it = m_fields.constFind(key);
    if (it == m_fields.constEnd())
        return std::nullopt;
    // objectFromValue writes its reason here and not into the reader, so that the key and class
    // can be put in front of it.
    QString reason;
    auto object = objectFromValue(*it, allowedClasses, &reason, m_state->budget);
    if (!object)
        fail(QStringLiteral("\"%1\" of %2: %3").arg(key, m_className, reason));
    return object;
}

// Stops at the first refused element and returns no partial list. The readers returned carry
// separate failure flags, so the decoder checks them one by one.
std::optional<QList<KeyedUnarchiver>> KeyedUnarchiver::decodeObjects(const QString& key,
                                                                     const QStringList& allowedClasses) const
{
    const auto value = typed(key, QMetaType::QVariantList, "list of objects");
    if (!value)
        return std::nullopt;
    QList<KeyedUnarchiver> objects;
    for (const QVariant& element : value->toList()) {
        QString reason;
        auto object = objectFromValue(element, allowedClasses, &reason, m_state->budget);
        if (!object) {
            fail(QStringLiteral("\"%1\" of %2: %3").arg(key, m_className, reason));
            return std::nullopt;
        }
        objects.append(std::move(*object));
    }
    return objects;
}
