/*
 * Converts a settings map to JSON text and back, and loads and replaces the file that holds it.
 * normalized() reduces values to the types the format can carry, encode() writes them with a
 * recursive writer, and decode() reads them with Reader, a recursive descent parser. Dates and
 * bytes have no JSON form, so they travel as objects with a single tag key. load() moves a file it
 * cannot read or parse out of the way, so that a later save() does not replace it once the move
 * has succeeded.
 */
#include "platform/UserDefaultsFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimeZone>

#include <cmath>

namespace {
const QString kDateTag = QStringLiteral("$date");
const QString kDataTag = QStringLiteral("$data");

// The time is converted to UTC first, so 12:00:00.500 at UTC+1 is written as 11:00:00.500Z and
// does not depend on the zone of the machine that reads it.
QString isoMillisUtc(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

void writeString(QByteArray& out, const QString& text)
{
    // QJsonDocument knows how to escape; an array of one string is cut down to it.
    QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // For the text hi the compact form is the six bytes ["hi"]; taking four bytes from index 1
    // leaves the quoted string.
    out += wrapped.mid(1, wrapped.size() - 2);
}

// Declared ahead because writeObject() and writeValue() call each other.
void writeValue(QByteArray& out, const QVariant& value, int depth);

void writeIndent(QByteArray& out, int depth)
{
    out += '\n';
    out += QByteArray(depth * 2, ' ');
}

// QVariantMap iterates in key order, so equal maps give the same text. Entries are indented one
// level deeper than the braces; an empty map stays on one line.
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
        // JSON has no form for infinity or NaN. The substitute keeps its fraction, so it is read
        // back as a real.
        if (!std::isfinite(d)) {
            out += "0.0";
            return;
        }
        // Seventeen significant digits restore a double exactly. The number 42.0 comes out as "42"
        // and gets ".0" appended, since the reader would otherwise return an integer; 1e+20 has an
        // exponent, which marks it as real already.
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
        // Written as a one-entry object, which tagged() turns back into a date on reading.
        writeObject(out, QVariantMap{{kDateTag, isoMillisUtc(value.toDateTime())}}, depth);
        return;
    case QMetaType::QByteArray:
        writeObject(out, QVariantMap{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}}, depth);
        return;
    // List items share a line, but a map among them still breaks into lines, indented by the depth
    // passed on here.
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
        // Reader refuses null, so one such value makes the whole file unreadable. Values must pass
        // normalized() before they are encoded.
        out += "null";
        return;
    }
}

// A small JSON reader of our own: Qt's parser files 42.0 as an integer, and the
// file keeps integers and reals apart by whether a number has a fraction.
class Reader
{
public:
    // Keeps a reference, not a copy: the bytes must outlive the reader.
    explicit Reader(const QByteArray& bytes) : m_text(bytes) {}

    // Accepts exactly one value with optional white space around it. The offset in the problem
    // text is where reading stopped, which can lie a little past the faulty character.
    std::optional<QVariant> document(QString* problem)
    {
        skipSpace();
        auto value = parseValue(0);
        skipSpace();
        if (value && m_pos != m_text.size())
            fail(QStringLiteral("unexpected text after the value"));
        // The error text decides, not value: the check for trailing text records an error while
        // value still holds a result.
        if (!m_error.isEmpty()) {
            if (problem)
                *problem = QStringLiteral("%1 at offset %2").arg(m_error).arg(m_pos);
            return std::nullopt;
        }
        return value;
    }

private:
    std::optional<QVariant> fail(const QString& why)
    {
        // The first error is kept, as it is nearest to the cause. The empty result lets callers
        // fail and return in one statement.
        if (m_error.isEmpty())
            m_error = why;
        return std::nullopt;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\t'))
            ++m_pos;
    }

    // Moves the position on a match and leaves it alone otherwise, so callers can try one word
    // after another. Near the end mid() returns fewer bytes, which then do not match.
    bool consume(const char* word)
    {
        const qsizetype len = qsizetype(qstrlen(word));
        if (m_text.mid(m_pos, len) != word)
            return false;
        m_pos += len;
        return true;
    }

    std::optional<QVariant> parseValue(int depth)
    {
        // Bounds the recursion, and with it the stack that a deeply nested file can use. The
        // outermost value has depth 0, so depth 64 is still read and 65 fails.
        if (depth > 64)
            return fail(QStringLiteral("nested too deeply"));
        if (m_pos >= m_text.size())
            return fail(QStringLiteral("unexpected end of file"));
        const char c = m_text[m_pos];
        if (c == '{')
            return parseObject(depth);
        if (c == '[')
            return parseArray(depth);
        if (c == '"') {
            auto text = parseString();
            return text ? std::optional<QVariant>(QVariant(*text)) : std::nullopt;
        }
        if (consume("true"))
            return QVariant(true);
        if (consume("false"))
            return QVariant(false);
        // A null anywhere fails the whole document instead of dropping one key.
        if (consume("null"))
            return fail(QStringLiteral("null has no stored form"));
        return parseNumber();
    }

    // The scan takes any run of number characters and leaves it to the conversion to judge it, so
    // "1-2" is collected whole and then refused. 42 becomes a LongLong, while 42.0 and 1e3 become
    // a Double. Text that does not start a number gives an empty run, which fails as well.
    std::optional<QVariant> parseNumber()
    {
        const qsizetype start = m_pos;
        bool isReal = false;
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c >= '0' && c <= '9') {
                ++m_pos;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || (c == '-' && m_pos > start)) {
                isReal = true;
                ++m_pos;
            } else {
                break;
            }
        }
        const QByteArray text = m_text.mid(start, m_pos - start);
        bool ok = false;
        if (!isReal) {
            const qint64 integer = text.toLongLong(&ok);
            if (ok)
                return QVariant(integer);
        }
        // Also reached by whole numbers too large for 64 bits, which are kept as reals.
        const double real = text.toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("not a JSON value"));
        return QVariant(real);
    }

    // Expects the position to be on the opening quote, which it skips without looking. Plain bytes
    // gather in utf8 and are decoded together, because a character may span several bytes and
    // would be broken if they were decoded singly.
    std::optional<QString> parseString()
    {
        ++m_pos; // opening quote
        QByteArray utf8;
        QString out;
        auto flush = [&] {
            out += QString::fromUtf8(utf8);
            utf8.clear();
        };
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                flush();
                return out;
            }
            // Where char is signed, bytes from 0x80 up are negative; without the cast they would
            // count as control characters.
            if (uchar(c) < 0x20) {
                fail(QStringLiteral("control character in a string"));
                return std::nullopt;
            }
            if (c != '\\') {
                utf8 += c;
                continue;
            }
            if (m_pos >= m_text.size())
                break;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"':
                utf8 += '"';
                break;
            case '\\':
                utf8 += '\\';
                break;
            case '/':
                utf8 += '/';
                break;
            case 'b':
                utf8 += '\b';
                break;
            case 'f':
                utf8 += '\f';
                break;
            case 'n':
                utf8 += '\n';
                break;
            case 'r':
                utf8 += '\r';
                break;
            case 't':
                utf8 += '\t';
                break;
            case 'u': {
                bool ok = false;
                const ushort unit = m_text.mid(m_pos, 4).toUShort(&ok, 16);
                // Near the end of the text mid() may return fewer than four digits that still
                // convert, so the length is checked too.
                if (!ok || m_text.mid(m_pos, 4).size() != 4) {
                    fail(QStringLiteral("bad \\u escape"));
                    return std::nullopt;
                }
                m_pos += 4;
                // Bytes gathered so far must be decoded first to keep the text in order.
                flush();
                out += QChar(unit);
                break;
            }
            default:
                fail(QStringLiteral("bad escape"));
                return std::nullopt;
            }
        }
        fail(QStringLiteral("unterminated string"));
        return std::nullopt;
    }

    std::optional<QVariant> parseArray(int depth)
    {
        ++m_pos;
        QVariantList list;
        skipSpace();
        if (consume("]"))
            return QVariant(list);
        while (true) {
            skipSpace();
            // After a comma a value is required, so "[1,]" fails here on the closing bracket.
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            list << *value;
            skipSpace();
            if (consume("]"))
                return QVariant(list);
            if (!consume(","))
                return fail(QStringLiteral("expected , or ]"));
        }
    }

    std::optional<QVariant> parseObject(int depth)
    {
        ++m_pos;
        QVariantMap map;
        skipSpace();
        if (!consume("}")) {
            while (true) {
                skipSpace();
                // parseString() skips its first character unseen, so the quote is checked here.
                // This also refuses a comma before the closing brace.
                if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                    return fail(QStringLiteral("expected a key"));
                auto key = parseString();
                if (!key)
                    return std::nullopt;
                skipSpace();
                if (!consume(":"))
                    return fail(QStringLiteral("expected :"));
                skipSpace();
                auto value = parseValue(depth + 1);
                if (!value)
                    return std::nullopt;
                // When a key occurs twice, the later value replaces the earlier one.
                map.insert(*key, *value);
                skipSpace();
                if (consume("}"))
                    break;
                if (!consume(","))
                    return fail(QStringLiteral("expected , or }"));
            }
        }
        return tagged(map);
    }

    // {"$date": ...} and {"$data": ...} stand for a date and for bytes.
    std::optional<QVariant> tagged(const QVariantMap& map)
    {
        // A tag counts only when it is the sole key; a map with "$date" and another entry stays an
        // ordinary map.
        if (map.size() != 1)
            return QVariant(map);
        if (map.contains(kDateTag)) {
            const QVariant text = map.value(kDateTag);
            const QDateTime date = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
            // toString() would also convert a number, so the type is tested as well: {"$date": 5}
            // is refused.
            if (text.typeId() != QMetaType::QString || !date.isValid())
                return fail(QStringLiteral("bad date"));
            return QVariant(date.toUTC());
        }
        if (map.contains(kDataTag)) {
            const QVariant text = map.value(kDataTag);
            // With this option a foreign character makes decoding fail; by default it would be
            // skipped and yield altered bytes.
            const auto decoded = QByteArray::fromBase64Encoding(text.toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (text.typeId() != QMetaType::QString || !decoded)
                return fail(QStringLiteral("bad data"));
            return QVariant(*decoded);
        }
        return QVariant(map);
    }

    const QByteArray& m_text;
    qsizetype m_pos = 0;
    QString m_error;
};
} // namespace

QByteArray UserDefaultsFile::encode(const QVariantMap& values)
{
    QByteArray out;
    writeObject(out, values, 0);
    out += '\n';
    return out;
}

// Text of nothing but white space is an error, not an empty map; a file without settings holds
// "{}". The outermost value must be an object, so a lone array or a tagged date at the top is
// refused too.
std::optional<QVariantMap> UserDefaultsFile::decode(const QByteArray& bytes, QString* problem)
{
    if (bytes.trimmed().isEmpty()) {
        if (problem)
            *problem = QStringLiteral("the file is empty");
        return std::nullopt;
    }
    Reader reader(bytes);
    const auto value = reader.document(problem);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QVariantMap) {
        if (problem)
            *problem = QStringLiteral("the file does not hold one JSON object");
        return std::nullopt;
    }
    return value->toMap();
}

// A missing file is an ordinary result without values. A file that exists but cannot be opened is
// handled like one that does not parse: both count as damaged and are moved aside.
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
    // If the name is taken, "-1", "-2" and so on are added until a free one is found, so earlier
    // copies are kept.
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + QStringLiteral("-%1").arg(n);
    // An empty movedAsidePath tells the caller that the rename failed and the file is still in its
    // place.
    if (QFile::rename(path, aside))
        result.movedAsidePath = aside;
    return result;
}

// QSaveFile writes to a temporary file and commit() renames it over the path, so a write that
// fails halfway leaves the previous settings intact.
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

// Reduces a value to the types Reader produces, so a setting has the same type before and after a
// trip through the file: an Int 7 becomes a LongLong, a Float a Double, a QStringList a
// QVariantList, and a date moves to UTC. An invalid result means the value cannot be stored.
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
            // One item that cannot be stored refuses the whole list, at whatever depth it sits;
            // dropping it silently would shift the items after it.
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
            // The same holds for maps: the caller gets a refusal, not a map with a key missing.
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
