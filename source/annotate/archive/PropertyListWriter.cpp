/*
 * Turns a QVariant tree into a binary property list in two passes. The first flattens the tree,
 * depth first, into a list of nodes that name each other by index. The second encodes the nodes in
 * that order, noting where each one starts, then appends the offset table and the trailer. Two
 * passes are needed because the width of a reference depends on how many nodes there are. An
 * unsupported value ends the flattening with an error, and then nothing is encoded.
 */
#include "annotate/archive/PropertyListWriter.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <cstring>
#include <limits>

namespace {

enum class Kind
{
    Bool,
    Integer,
    Float,
    Double,
    String,
    Data,
    Array,
    Dictionary
};

// One object of the file. Containers leave `value` empty and use only `references`; the other
// kinds do the reverse.
struct Node
{
    Kind kind = Kind::Bool;
    QVariant value;
    QList<qint64> references; // arrays: elements; dictionaries: keys then values
};

// Collects the nodes of one write. A node's index is its object number in the file, so nodes are
// appended and never moved or removed.
class Flattener
{
public:
    QList<Node> nodes;
    QString error;

    // Answers the index of the value's node, or -1 on failure. Once an error is set, further calls
    // return at once. The containers above may then hold -1 among their references, which is never
    // encoded because write() checks the error first.
    qint64 add(const QVariant& value)
    {
        if (!error.isEmpty())
            return -1;
        switch (value.typeId()) {
        case QMetaType::Bool:
            return push({Kind::Bool, value, {}});
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::SChar:
            return push({Kind::Integer, value.toLongLong(), {}});
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Integers are kept as qint64, so 9223372036854775807 is the largest unsigned value
            // taken; one more would turn negative.
            if (value.toULongLong() > static_cast<quint64>(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("integer too large"));
            return push({Kind::Integer, value.toLongLong(), {}});
        case QMetaType::Float:
            return push({Kind::Float, value, {}});
        case QMetaType::Double:
            return push({Kind::Double, value, {}});
        case QMetaType::QString:
            return addString(value.toString());
        case QMetaType::QByteArray:
            return push({Kind::Data, value, {}});
        case QMetaType::QStringList: {
            QVariantList list;
            for (const QString& text : value.toStringList())
                list.append(text);
            return addArray(list);
        }
        case QMetaType::QVariantList:
            return addArray(value.toList());
        case QMetaType::QVariantMap:
            return addDictionary(value.toMap());
        // Going through a sorted map fixes the key order in the file, as the iteration order of a
        // QHash can differ between runs.
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            QVariantMap map;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
            return addDictionary(map);
        }
        default:
            return fail(
                QStringLiteral("a value of type %1 has no property-list form")
                    .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "none")));
        }
    }

private:
    QHash<QString, qint64> m_strings;

    qint64 fail(const QString& reason)
    {
        if (error.isEmpty())
            error = reason;
        return -1;
    }

    qint64 push(Node node)
    {
        nodes.append(std::move(node));
        return nodes.size() - 1;
    }

    // Keys and string values share one table: a key "a" and a value "a" become the same node.
    qint64 addString(const QString& text)
    {
        const auto known = m_strings.constFind(text);
        if (known != m_strings.constEnd())
            return *known;
        const qint64 index = push({Kind::String, text, {}});
        m_strings.insert(text, index);
        return index;
    }

    qint64 addArray(const QVariantList& list)
    {
        // Pushed before its elements, so a root container gets index 0. The references are stored
        // through the index afterwards, because adding elements can reallocate `nodes` and would
        // leave a C++ reference to this entry dangling.
        const qint64 index = push({Kind::Array, {}, {}});
        QList<qint64> references;
        references.reserve(list.size());
        for (const QVariant& element : list)
            references.append(add(element));
        nodes[index].references = references;
        return index;
    }

    qint64 addDictionary(const QVariantMap& map)
    {
        const qint64 index = push({Kind::Dictionary, {}, {}});
        QList<qint64> keys;
        QList<qint64> values;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            keys.append(addString(it.key()));
            values.append(add(it.value()));
        }
        // With n entries, the key at position i belongs to the value at position n + i.
        nodes[index].references = keys + values;
        return index;
    }
};

int bytesFor(quint64 value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFULL)
        return 4;
    return 8;
}

void appendBigEndian(QByteArray& out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int log2Bytes(int bytes)
{
    return bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
}

void appendInteger(QByteArray& out, qint64 value)
{
    // Negative numbers take all 8 bytes, as the shorter forms are read as unsigned. 255 becomes 10
    // FF and 256 becomes 11 01 00.
    const int bytes = value < 0 ? 8 : bytesFor(static_cast<quint64>(value));
    out.append(static_cast<char>(0x10 | log2Bytes(bytes)));
    appendBigEndian(out, static_cast<quint64>(value), bytes);
}

// Counts up to 14 fit in the low half of the marker; 15 there announces an integer object holding
// the count. A 14-letter ASCII string starts with 5E, a 15-letter one with 5F 10 0F.
void appendMarker(QByteArray& out, int type, qint64 count)
{
    if (count < 15) {
        out.append(static_cast<char>(type | static_cast<int>(count)));
    } else {
        out.append(static_cast<char>(type | 0x0F));
        appendInteger(out, count);
    }
}

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

} // namespace

QByteArray PropertyListWriter::write(const QVariant& root, QString* error)
{
    Flattener flattener;
    flattener.add(root);
    if (!flattener.error.isEmpty()) {
        if (error)
            *error = flattener.error;
        return {};
    }

    const auto& nodes = flattener.nodes;
    const int referenceSize = bytesFor(static_cast<quint64>(nodes.size()));
    QByteArray out("bplist00");
    QList<quint64> offsets;
    offsets.reserve(nodes.size());
    for (const Node& node : nodes) {
        offsets.append(static_cast<quint64>(out.size()));
        switch (node.kind) {
        case Kind::Bool:
            out.append(static_cast<char>(node.value.toBool() ? 0x09 : 0x08));
            break;
        case Kind::Integer:
            appendInteger(out, node.value.toLongLong());
            break;
        case Kind::Float: {
            const float value = node.value.toFloat();
            quint32 bits = 0;
            // Copies the bit pattern, not the numeric value: 1.0f is written as 22 3F 80 00 00.
            std::memcpy(&bits, &value, sizeof bits);
            out.append(static_cast<char>(0x22));
            appendBigEndian(out, bits, 4);
            break;
        }
        case Kind::Double: {
            const double value = node.value.toDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            out.append(static_cast<char>(0x23));
            appendBigEndian(out, bits, 8);
            break;
        }
        case Kind::String: {
            const QString text = node.value.toString();
            if (isAscii(text)) {
                appendMarker(out, 0x50, text.size());
                out.append(text.toLatin1());
            } else {
                // The count is in UTF-16 units, not bytes, so a surrogate pair counts as two.
                appendMarker(out, 0x60, text.size());
                for (const QChar c : text)
                    appendBigEndian(out, c.unicode(), 2);
            }
            break;
        }
        case Kind::Data: {
            const QByteArray data = node.value.toByteArray();
            appendMarker(out, 0x40, data.size());
            out.append(data);
            break;
        }
        case Kind::Array:
            appendMarker(out, 0xA0, node.references.size());
            for (const qint64 reference : node.references)
                appendBigEndian(out, static_cast<quint64>(reference), referenceSize);
            break;
        case Kind::Dictionary:
            // The count is of entries, while twice as many references follow.
            appendMarker(out, 0xD0, node.references.size() / 2);
            for (const qint64 reference : node.references)
                appendBigEndian(out, static_cast<quint64>(reference), referenceSize);
            break;
        }
    }

    const quint64 offsetTableOffset = static_cast<quint64>(out.size());
    // The table starts after every object, so a width that holds its offset holds all the offsets
    // in it.
    const int offsetSize = bytesFor(offsetTableOffset);
    for (const quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // The trailer is always 32 bytes: 6 zeros, the two widths, then three 8-byte numbers for the
    // object count, the root's index and the table's offset.
    out.append(QByteArray(6, '\0'));
    out.append(static_cast<char>(offsetSize));
    out.append(static_cast<char>(referenceSize));
    appendBigEndian(out, static_cast<quint64>(nodes.size()), 8);
    // The root is the first value added, so its index is 0.
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, offsetTableOffset, 8);
    return out;
}
