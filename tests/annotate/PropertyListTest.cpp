/*
 * Tests the binary property list writer and reader, first as a pair and then the reader alone on
 * damaged or costly input. Valid data comes from PropertyListWriter; what the writer would not
 * produce is put together byte by byte with handMade and trailer. The layout is an 8-byte header,
 * the objects, a table of their offsets, and a 32-byte trailer that says where to start.
 * Containers refer to their members by index into that table, which is what makes cycles, dangling
 * references and shared expansion possible.
 */
#include "annotate/archive/PropertyListReader.h"
#include "annotate/archive/PropertyListWriter.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QByteArray trailer(int offsetSize, int referenceSize, quint64 objects, quint64 top, quint64 table)
{
    // Six zero bytes, two size bytes and three 8-byte numbers with the high byte first make up the
    // 32 bytes.
    QByteArray bytes(6, '\0');
    bytes.append(static_cast<char>(offsetSize));
    bytes.append(static_cast<char>(referenceSize));
    for (quint64 value : {objects, top, table}) {
        for (int i = 7; i >= 0; --i)
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// A hand-made list: objects at the given offsets after the header.
QByteArray handMade(const QByteArray& objects, const QList<int>& offsets, quint64 top = 0)
{
    // The header takes 8 bytes and offsets count from the start of the file, so the first object
    // is at 8, not 0.
    QByteArray data("bplist00");
    data.append(objects);
    // Taken before the offsets are appended, since it must point at the start of the table.
    const quint64 table = static_cast<quint64>(data.size());
    for (int offset : offsets)
        data.append(static_cast<char>(offset));
    // Offsets and references are one byte each, so object positions and indexes must stay below
    // 256.
    data.append(trailer(1, 1, static_cast<quint64>(offsets.size()), top, table));
    return data;
}

} // namespace

TEST(PropertyListTest, ValuesComeBackWithTheirTypes)
{
    // Chosen to reach different encodings: 2^40 needs more than 32 bits, the accented text does
    // not fit ASCII, and 40 characters are too many for the count in the marker byte, which goes
    // up to 14. The data has an explicit length because its first byte is zero and would end a C
    // string.
    const QVariantMap root = {
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("small"), 7},
        {QStringLiteral("negative"), qint64(-5)},
        {QStringLiteral("large"), qint64(1) << 40},
        {QStringLiteral("float"), 1.5f},
        {QStringLiteral("double"), 1.0 / 3.0},
        {QStringLiteral("ascii"), QStringLiteral("hello")},
        {QStringLiteral("unicode"), QStringLiteral("h\u00e9llo \u2603")},
        {QStringLiteral("long"), QString(40, QLatin1Char('x'))},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), QVariantList{}}},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("inner"), 2.0}}},
    };
    const QByteArray data = PropertyListWriter::write(root);
    ASSERT_TRUE(data.startsWith("bplist00"));
    const auto read = PropertyListReader::read(data);
    ASSERT_TRUE(read.has_value());
    const QVariantMap map = read->toMap();
    // The type is checked apart from the value because toBool would also turn a stored integer
    // into true.
    EXPECT_EQ(map.value("yes").typeId(), QMetaType::Bool);
    EXPECT_TRUE(map.value("yes").toBool());
    EXPECT_FALSE(map.value("no").toBool());
    EXPECT_EQ(map.value("small").toLongLong(), 7);
    EXPECT_EQ(map.value("negative").toLongLong(), -5);
    EXPECT_EQ(map.value("large").toLongLong(), qint64(1) << 40);
    // 4-byte and 8-byte reals stay apart: the archive's typed keys rely on it.
    EXPECT_EQ(map.value("float").typeId(), QMetaType::Float);
    EXPECT_EQ(map.value("float").toFloat(), 1.5f);
    EXPECT_EQ(map.value("double").typeId(), QMetaType::Double);
    EXPECT_EQ(map.value("double").toDouble(), 1.0 / 3.0);
    EXPECT_EQ(map.value("ascii").toString(), "hello");
    EXPECT_EQ(map.value("unicode").toString(), QStringLiteral("h\u00e9llo \u2603"));
    EXPECT_EQ(map.value("long").toString(), QString(40, QLatin1Char('x')));
    EXPECT_EQ(map.value("data").toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(map.value("list").toList().size(), 3);
    EXPECT_EQ(map.value("list").toList().at(1).toString(), "two");
    EXPECT_EQ(map.value("map").toMap().value("inner").toDouble(), 2.0);
}

TEST(PropertyListTest, ValuesWithoutAPropertyListFormAreNotWritten)
{
    QString error;
    EXPECT_TRUE(PropertyListWriter::write(QVariantList{QColor(Qt::red)}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // An invalid QVariant is refused as a root too, here without an error string being passed.
    EXPECT_TRUE(PropertyListWriter::write(QVariant()).isEmpty());
}

TEST(PropertyListTest, HostileInputIsRefused)
{
    const QByteArray good = PropertyListWriter::write(QVariantList{1, 2});
    // Shows that the untouched bytes are readable, so the refusals of the altered copies below
    // come from the changed byte.
    ASSERT_TRUE(PropertyListReader::read(good).has_value());

    QByteArray badTop = good;
    // The trailer ends with the object count, the top index and the table offset, 8 bytes each.
    // Size - 9 is therefore the low byte of the top index, and size - 1 below is the low byte of
    // the table offset. A list of two integers has three objects at most, so index 9 does not
    // exist.
    badTop[badTop.size() - 9] = 9; // top object past the objects

    QByteArray badTable = good;
    badTable[badTable.size() - 1] = static_cast<char>(0xF0); // offset table inside the trailer

    struct Case
    {
        const char* name;
        QByteArray data;
    };
    // In the handmade entries the high half of a marker byte is the type and the low half a count.
    // A1 00 is an array of one element, object 0, which is the array itself. D1 01 01 is a
    // dictionary whose key and value are both object 1, the integer 5 at offset 8 + 3 = 11. In 5F
    // 12 7F FF FF FF the count follows as a 4-byte integer and claims 2147483647 characters.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"other format", QByteArray("<?xml version=\"1.0\"?><plist></plist>").append(QByteArray(40, ' '))},
        {"truncated", good.left(good.size() - 5)},
        {"top past the objects", badTop},
        {"offset table out of range", badTable},
        // An array that holds itself.
        {"cycle", handMade(QByteArray("\xA1\x00", 2), {8})},
        // A dictionary whose key is a number.
        {"number key", handMade(QByteArray("\xD1\x01\x01\x10\x05", 5), {8, 11})},
        // A date, a UID and a set: types the archives never use.
        {"date", handMade(QByteArray("\x33", 1).append(QByteArray(8, '\0')), {8})},
        {"uid", handMade(QByteArray("\x80\x01", 2), {8})},
        {"set", handMade(QByteArray("\xC0", 1), {8})},
        // A string claiming more characters than the file holds.
        {"long count", handMade(QByteArray("\x5F\x12\x7F\xFF\xFF\xFF", 6), {8})},
        // An element reference past the objects.
        {"dangling reference", handMade(QByteArray("\xA1\x07", 2), {8})},
        // An offset pointing into the header.
        {"offset in header", handMade(QByteArray("\x09", 1), {2})},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a message left by an earlier case cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(PropertyListReader::read(c.data, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(PropertyListTest, SharedReferencesCannotBlowUpTheReader)
{
    // Each array holds the next one twice: 2^24 elements if expanded naively.
    QByteArray objects;
    QList<int> offsets;
    const int levels = 24;
    for (int i = 0; i < levels; ++i) {
        // Arrays take 3 bytes each, so the offsets are 8, 11, 14 and so on, and the final value
        // lands at 80, well within a one-byte offset.
        offsets.append(8 + objects.size());
        objects.append(static_cast<char>(0xA2));
        objects.append(static_cast<char>(i + 1));
        objects.append(static_cast<char>(i + 1));
    }
    offsets.append(8 + objects.size());
    // The marker for true, a plain value that ends the chain.
    objects.append(static_cast<char>(0x09));
    PropertyListReader::Limits limits;
    // Set above the 24 levels so that depth is not what refuses the list. The file stores just 25
    // objects, so the limit of 100000 can stop it only if shared objects are counted again each
    // time they are reached.
    limits.maximumDepth = 64;
    limits.maximumObjects = 100000;
    EXPECT_FALSE(PropertyListReader::read(handMade(objects, offsets), limits).has_value());
}

TEST(PropertyListTest, LimitsBoundStringsAndNesting)
{
    PropertyListReader::Limits limits;
    limits.maximumStringLength = 10;
    // The limit is inclusive: 10 characters pass and 11 do not.
    EXPECT_TRUE(PropertyListReader::read(PropertyListWriter::write(QString(10, 'a')), limits).has_value());
    EXPECT_FALSE(PropertyListReader::read(PropertyListWriter::write(QString(11, 'a')), limits).has_value());

    QVariant nested = 1;
    for (int i = 0; i < 40; ++i)
        nested = QVariantList{nested};
    // Passes no limits, so it is the default depth that must turn down 40 nested lists.
    EXPECT_FALSE(PropertyListReader::read(PropertyListWriter::write(nested)).has_value());
}
