/*
 * Parses a binary property list into a tree of variants, treating each number in the data as a
 * claim to be checked before use. The trailer is read first and gives the offset table; from the
 * top object on, references lead through that table to markers, and arrays and dictionaries
 * recurse into their entries. Visits, depth and copied bytes are counted along the way against the
 * limits and the optional budget. The first failure stores its reason and unwinds the recursion
 * without a partial result.
 */
#include "annotate/archive/PropertyListReader.h"

#include "annotate/archive/ArchiveBudget.h"

#include <QList>
#include <QSet>
#include <QVariantMap>

#include <cstring>

namespace {

// With the one byte added in run(), the shortest input looked at is 8 + 32 + 1 = 41 bytes.
constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;

class Reader
{
public:
    Reader(const QByteArray& data, const PropertyListReader::Limits& limits, ArchiveBudget* budget)
        : m_data(data), m_limits(limits), m_budget(budget)
    {
    }

    std::optional<QVariant> run()
    {
        const qsizetype size = m_data.size();
        if (size > m_limits.maximumBytes)
            return fail(QStringLiteral("too large"));
        if (size < headerSize + trailerSize + 1 || !m_data.startsWith("bplist00"))
            return fail(QStringLiteral("not a binary property list"));
        const qsizetype trailer = size - trailerSize;
        // Positions within the 32-byte trailer: the offset size at 6, the reference size at 7,
        // then three 8-byte numbers at 8, 16 and 24.
        m_offsetSize = byteAt(trailer + 6);
        m_referenceSize = byteAt(trailer + 7);
        const quint64 objectCount = bigEndian(trailer + 8, 8);
        const quint64 top = bigEndian(trailer + 16, 8);
        const quint64 tableOffset = bigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            return fail(QStringLiteral("bad sizes in the trailer"));
        // `top` is an index into the objects, so it must lie below their count.
        if (objectCount == 0 || objectCount > static_cast<quint64>(m_limits.maximumObjects) ||
            top >= objectCount)
            return fail(QStringLiteral("bad object count"));
        // Dividing the room avoids an overflow that multiplying the count could cause. In a file
        // of 1000 bytes the trailer starts at 968; a table at 900 with 2-byte offsets has room for
        // (968 - 900) / 2 = 34 objects. The subtraction cannot wrap, as the test before it has
        // bounded tableOffset.
        if (tableOffset < static_cast<quint64>(headerSize) || tableOffset > static_cast<quint64>(trailer) ||
            objectCount > (static_cast<quint64>(trailer) - tableOffset) / static_cast<quint64>(m_offsetSize))
            return fail(QStringLiteral("bad offset table"));
        m_objectCount = objectCount;
        m_tableOffset = static_cast<qsizetype>(tableOffset);
        // Objects lie between the header and the offset table.
        m_objectsEnd = m_tableOffset;
        // Parsing follows references from the top object, so objects that nothing refers to are
        // not looked at.
        return object(top, 0);
    }

    QString error;

private:
    // Data and limits are held by reference and must outlive the Reader, which read() ensures by
    // keeping it a local.
    const QByteArray& m_data;
    const PropertyListReader::Limits& m_limits;
    ArchiveBudget* m_budget;
    int m_offsetSize = 0;
    int m_referenceSize = 0;
    quint64 m_objectCount = 0;
    qsizetype m_tableOffset = 0;
    qsizetype m_objectsEnd = 0;
    QSet<quint64> m_open; // containers being read: a reference back to one is a cycle
    QSet<quint64> m_read; // containers read once: a second reference to one is refused
    // Counts visits, not distinct objects: a number or string referenced ten times counts ten
    // times.
    qint64 m_visited = 0;
    // Bytes of string and data content copied so far, again counted per reference, so one long
    // string shared many times cannot grow the result without bound.
    qint64 m_produced = 0;

    // The first reason wins, because callers often fail again with a broader one: "truncated
    // count" from count() stays in place when object() goes on to report "bad data". Returning
    // nullopt_t lets any method with an optional result return this directly.
    std::nullopt_t fail(const QString& reason)
    {
        if (error.isEmpty())
            error = reason;
        return std::nullopt;
    }

    // The cast matters where char is signed: a marker such as 0xD0 would otherwise become
    // negative.
    int byteAt(qsizetype at) const { return static_cast<unsigned char>(m_data.at(at)); }

    // Does no range check of its own; the caller must have established that the bytes exist. The
    // bytes 0x01 0x02 give 258.
    quint64 bigEndian(qsizetype at, int bytes) const
    {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | static_cast<quint64>(byteAt(at + i));
        return value;
    }

    // Subtracts from the end where adding `bytes` to `at` could overflow.
    bool fits(qsizetype at, qint64 bytes) const
    {
        return at >= 0 && bytes >= 0 && bytes <= m_objectsEnd - at;
    }

    // The count of a collection, string or data marker at `at`; moves `at` past it.
    std::optional<qint64> count(qsizetype& at, int low)
    {
        ++at;
        // A low nibble below 15 is the count itself; 15 says that an integer object with the count
        // follows. The bytes 0x5F 0x10 0x14 announce a string of 20 characters, and `at` ends up
        // three bytes further on.
        if (low != 0x0F)
            return low;
        if (!fits(at, 1))
            return fail(QStringLiteral("truncated count"));
        const int marker = byteAt(at);
        if ((marker & 0xF0) != 0x10)
            return fail(QStringLiteral("bad count"));
        // The nibble is an exponent: 0 to 3 give 1, 2, 4 or 8 bytes, and larger ones are refused
        // on the next line.
        const int bytes = 1 << (marker & 0x0F);
        if (bytes > 8 || !fits(at + 1, bytes))
            return fail(QStringLiteral("bad count"));
        const quint64 value = bigEndian(at + 1, bytes);
        at += 1 + bytes;
        // A counted item takes at least one byte, so a larger count cannot be true. The bound also
        // keeps the cast below and the doubling done by callers from overflowing.
        if (value > static_cast<quint64>(m_objectsEnd))
            return fail(QStringLiteral("count past the end"));
        return static_cast<qint64>(value);
    }

    // Checking the index here keeps the later table lookup inside the range that run() verified.
    std::optional<quint64> reference(qsizetype at)
    {
        const quint64 value = bigEndian(at, m_referenceSize);
        if (value >= m_objectCount)
            return fail(QStringLiteral("reference past the objects"));
        return value;
    }

    std::optional<QVariant> object(quint64 index, int depth)
    {
        if (depth > m_limits.maximumDepth)
            return fail(QStringLiteral("nested too deeply"));
        // Keys count too: an archived point costs seven visits, for its dictionary, three keys and
        // three values.
        if (++m_visited > m_limits.maximumObjects)
            return fail(QStringLiteral("too many objects"));
        if (m_budget && !m_budget->spendValues(1))
            return fail(m_budget->reason());
        const quint64 offset =
            bigEndian(m_tableOffset + static_cast<qsizetype>(index) * m_offsetSize, m_offsetSize);
        // An offset may not point into the header, the offset table or the trailer.
        if (offset < static_cast<quint64>(headerSize) || offset >= static_cast<quint64>(m_objectsEnd))
            return fail(QStringLiteral("object offset out of range"));
        qsizetype at = static_cast<qsizetype>(offset);
        const int marker = byteAt(at);
        const int high = marker & 0xF0;
        const int low = marker & 0x0F;
        switch (high) {
        case 0x00:
            if (marker == 0x08)
                return QVariant(false);
            if (marker == 0x09)
                return QVariant(true);
            return fail(QStringLiteral("unsupported value"));
        case 0x10: {
            if (low > 3 || !fits(at + 1, 1 << low))
                return fail(QStringLiteral("bad integer"));
            const int bytes = 1 << low;
            // Shorter integers are filled up with zeros, so 0x10 0xFF is 255; eight bytes are
            // taken as two's complement, so eight times 0xFF is -1.
            const quint64 raw = bigEndian(at + 1, bytes);
            return QVariant(static_cast<qint64>(raw));
        }
        case 0x20:
            if (low == 2 && fits(at + 1, 4)) {
                // The bits are assembled as an integer and then copied into the real. A 4-byte
                // real stays a float, so that callers can tell the two widths apart.
                const auto bits = static_cast<quint32>(bigEndian(at + 1, 4));
                float value = 0;
                std::memcpy(&value, &bits, sizeof value);
                return QVariant(value);
            }
            if (low == 3 && fits(at + 1, 8)) {
                const quint64 bits = bigEndian(at + 1, 8);
                double value = 0;
                std::memcpy(&value, &bits, sizeof value);
                return QVariant(value);
            }
            return fail(QStringLiteral("bad real"));
        case 0x40: {
            const auto length = count(at, low);
            if (!length || *length > m_limits.maximumDataLength || !fits(at, *length))
                return fail(QStringLiteral("bad data"));
            // Charged before the copy is made, so content over the limit is not allocated.
            if (!produce(*length))
                return std::nullopt;
            return QVariant(m_data.mid(at, *length));
        }
        case 0x50: {
            const auto length = count(at, low);
            if (!length || *length > m_limits.maximumStringLength || !fits(at, *length))
                return fail(QStringLiteral("bad string"));
            if (!produce(*length))
                return std::nullopt;
            const QByteArray bytes = m_data.mid(at, *length);
            for (const char c : bytes) {
                if (static_cast<unsigned char>(c) > 0x7F)
                    return fail(QStringLiteral("bad ASCII string"));
            }
            return QVariant(QString::fromLatin1(bytes));
        }
        case 0x60: {
            const auto length = count(at, low);
            // The length counts UTF-16 units of two bytes each: a length of 3 needs 6 bytes.
            if (!length || *length > m_limits.maximumStringLength || !fits(at, *length * 2))
                return fail(QStringLiteral("bad string"));
            if (!produce(*length * 2))
                return std::nullopt;
            QString text(static_cast<qsizetype>(*length), Qt::Uninitialized);
            for (qint64 i = 0; i < *length; ++i)
                text[i] = QChar(static_cast<char16_t>(bigEndian(at + 2 * i, 2)));
            return QVariant(text);
        }
        case 0xA0:
        case 0xD0:
            return container(index, at, high, low, depth);
        default:
            return fail(QStringLiteral("unsupported value"));
        }
    }

    bool produce(qint64 bytes)
    {
        m_produced += bytes;
        if (m_produced > m_limits.maximumBytes) {
            fail(QStringLiteral("too much content"));
            return false;
        }
        if (m_budget && !m_budget->spendBytes(bytes)) {
            fail(m_budget->reason());
            return false;
        }
        return true;
    }

    std::optional<QVariant> container(quint64 index, qsizetype at, int high, int low, int depth)
    {
        const auto entries = count(at, low);
        if (!entries)
            return std::nullopt;
        const qint64 references = high == 0xD0 ? *entries * 2 : *entries;
        // Passed before the list reserves its memory, so a false count cannot reserve more entries
        // than the data has references for.
        if (references > m_limits.maximumObjects || !fits(at, references * m_referenceSize))
            return fail(QStringLiteral("bad collection"));
        // A collection still being read is in m_read as well, so this test has to come first for a
        // cycle to be reported as one.
        if (m_open.contains(index))
            return fail(QStringLiteral("a collection contains itself"));
        // Read again for every reference, a shared collection multiplies the
        // work with each level of sharing; the writer never shares one.
        if (m_read.contains(index))
            return fail(QStringLiteral("a collection is referenced twice"));
        m_open.insert(index);
        m_read.insert(index);
        std::optional<QVariant> result;
        if (high == 0xA0) {
            QVariantList list;
            list.reserve(*entries);
            bool ok = true;
            for (qint64 i = 0; i < *entries && ok; ++i) {
                const auto ref = reference(at + i * m_referenceSize);
                const auto element = ref ? object(*ref, depth + 1) : std::nullopt;
                ok = element.has_value();
                if (ok)
                    list.append(*element);
            }
            if (ok)
                result = QVariant(list);
        } else {
            QVariantMap map;
            bool ok = true;
            for (qint64 i = 0; i < *entries && ok; ++i) {
                const auto keyRef = reference(at + i * m_referenceSize);
                // A dictionary stores all its key references and then all its value references.
                // With 2 entries and 1-byte references, the keys are at `at` and `at + 1`, the
                // values at `at + 2` and `at + 3`.
                const auto valueRef = reference(at + (*entries + i) * m_referenceSize);
                const auto key = keyRef ? object(*keyRef, depth + 1) : std::nullopt;
                if (key && key->typeId() != QMetaType::QString) {
                    fail(QStringLiteral("a dictionary key is not a string"));
                    ok = false;
                    break;
                }
                const auto value = (key && valueRef) ? object(*valueRef, depth + 1) : std::nullopt;
                ok = key.has_value() && value.has_value();
                if (ok) {
                    // insert() would silently replace the earlier value, so a repeated key is
                    // refused.
                    if (map.contains(key->toString())) {
                        fail(QStringLiteral("a dictionary key appears twice"));
                        ok = false;
                    } else {
                        map.insert(key->toString(), *value);
                    }
                }
            }
            if (ok)
                result = QVariant(map);
        }
        // The loops above end through `ok` or break and not by returning, so the collection is
        // closed again on failure too.
        m_open.remove(index);
        return result;
    }
};

} // namespace

std::optional<QVariant> PropertyListReader::read(const QByteArray& data, QString* error)
{
    return read(data, Limits{}, error);
}

std::optional<QVariant> PropertyListReader::read(const QByteArray& data, const Limits& limits, QString* error,
                                                 ArchiveBudget* budget)
{
    Reader reader(data, limits, budget);
    auto result = reader.run();
    // The caller's string is written on failure alone; after a success it keeps what it held.
    if (!result && error)
        *error = reader.error.isEmpty() ? QStringLiteral("unreadable") : reader.error;
    return result;
}
