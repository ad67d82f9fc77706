#include "annotate/archive/ArchivedColor.h"
#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/archive/PropertyListReader.h"
#include "annotate/archive/PropertyListWriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <functional>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// An object whose keys the test chooses.
class Sample : public Archivable
{
public:
    explicit Sample(std::function<void(KeyedArchiver&)> encode, QString name = QStringLiteral("Sample"))
        : m_encode(std::move(encode)), m_name(std::move(name))
    {
    }
    QString archiveClassName() const override { return m_name; }
    void encodeWithArchiver(KeyedArchiver& archiver) const override { m_encode(archiver); }

private:
    std::function<void(KeyedArchiver&)> m_encode;
    QString m_name;
};

// Archive data whose root object has exactly these raw plist fields.
QByteArray rawArchive(QVariantMap fields, const QString& className = QStringLiteral("Sample"))
{
    fields.insert(QStringLiteral("$class"), className);
    return PropertyListWriter::write(QVariantMap{{QStringLiteral("$archiver"), KeyedArchiver::archiverName},
                                                 {QStringLiteral("$version"), KeyedArchiver::archiveVersion},
                                                 {QStringLiteral("$top"), fields}});
}

const QStringList sampleOnly = {QStringLiteral("Sample")};

} // namespace

TEST(KeyedArchiveTest, EveryTypedKeyRoundTrips)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 255));
    const Sample inner([](KeyedArchiver& a) { a.encodeInteger("n", 1); });
    const Sample sample([&](KeyedArchiver& a) {
        a.encodeBool("bool", true);
        a.encodeFloat("float", 2.5f);
        a.encodeDouble("double", 0.1);
        a.encodeInteger("integer", -42);
        a.encodeString("string", QStringLiteral("text"));
        a.encodeData("data", QByteArray("abc"));
        a.encodeImage("image", image);
        a.encodePoint("point", QPointF(1.5, -2));
        a.encodeSize("size", QSizeF(3, 4));
        a.encodeRect("rect", QRectF(1, 2, 3, 4));
        a.encodePoints("points", {QPointF(0, 0), QPointF(5, 6)});
        a.encodeObject("object", inner);
        a.encodeObjects("objects", {&inner, &inner});
    });
    const auto read = KeyedUnarchiver::unarchive(KeyedArchiver::archivedData(sample), sampleOnly);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->className(), "Sample");
    EXPECT_EQ(read->decodeBool("bool"), true);
    EXPECT_EQ(read->decodeFloat("float"), 2.5f);
    EXPECT_EQ(read->decodeDouble("double"), 0.1);
    EXPECT_EQ(read->decodeInteger("integer"), -42);
    EXPECT_EQ(read->decodeString("string"), QStringLiteral("text"));
    EXPECT_EQ(read->decodeData("data"), QByteArray("abc"));
    const auto decodedImage = read->decodeImage("image");
    ASSERT_TRUE(decodedImage.has_value());
    EXPECT_EQ(decodedImage->size(), QSize(3, 2));
    EXPECT_EQ(decodedImage->pixelColor(1, 1), QColor(10, 20, 30, 255));
    EXPECT_EQ(read->decodePoint("point"), QPointF(1.5, -2));
    EXPECT_EQ(read->decodeSize("size"), QSizeF(3, 4));
    EXPECT_EQ(read->decodeRect("rect"), QRectF(1, 2, 3, 4));
    EXPECT_EQ(read->decodePoints("points"), (QList<QPointF>{QPointF(0, 0), QPointF(5, 6)}));
    const auto object = read->decodeObject("object", sampleOnly);
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->decodeInteger("n"), 1);
    const auto objects = read->decodeObjects("objects", sampleOnly);
    ASSERT_TRUE(objects.has_value());
    EXPECT_EQ(objects->size(), 2);
    // Absent keys answer nothing without failing.
    EXPECT_FALSE(read->decodeBool("absent").has_value());
    EXPECT_FALSE(read->failed());
}

TEST(KeyedArchiveTest, AKeyOfAnotherTypeFailsTheReader)
{
    struct Case
    {
        const char* name;
        QVariant stored;
        std::function<bool(const KeyedUnarchiver&)> decode;
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto point = [](QVariant x, QVariant y) {
        return QVariantMap{{"$type", "point"}, {"x", x}, {"y", y}};
    };
    const Case cases[] = {
        {"bool as integer", 1, [](const auto& u) { return u.decodeBool("k").has_value(); }},
        {"float as double", 1.5, [](const auto& u) { return u.decodeFloat("k").has_value(); }},
        {"float NaN", std::numeric_limits<float>::quiet_NaN(),
         [](const auto& u) { return u.decodeFloat("k").has_value(); }},
        {"string as data", QByteArray("x"), [](const auto& u) { return u.decodeString("k").has_value(); }},
        {"data as string", QString("x"), [](const auto& u) { return u.decodeData("k").has_value(); }},
        {"huge string", QString(KeyedUnarchiver::maximumStringLength + 1, 'x'),
         [](const auto& u) { return u.decodeString("k").has_value(); }},
        {"point NaN", point(nan, 0.0), [](const auto& u) { return u.decodePoint("k").has_value(); }},
        {"point out of bounds", point(0.0, 1.0e9),
         [](const auto& u) { return u.decodePoint("k").has_value(); }},
        {"point of integers", point(1, 2), [](const auto& u) { return u.decodePoint("k").has_value(); }},
        {"point with an extra key", QVariantMap{{"$type", "point"}, {"x", 1.0}, {"y", 2.0}, {"z", 3.0}},
         [](const auto& u) { return u.decodePoint("k").has_value(); }},
        {"size as point", point(1.0, 2.0), [](const auto& u) { return u.decodeSize("k").has_value(); }},
        {"points with a bad entry", QVariantList{point(1.0, 2.0), 7},
         [](const auto& u) { return u.decodePoints("k").has_value(); }},
        {"image that is not PNG", QByteArray("not an image"),
         [](const auto& u) { return u.decodeImage("k").has_value(); }},
        {"object of another class", QVariantMap{{"$class", "Stranger"}},
         [](const auto& u) { return u.decodeObject("k", sampleOnly).has_value(); }},
    };
    for (const Case& c : cases) {
        // Refused by the reader (a string past the bound already is), or by the
        // typed getter, which then marks the reader failed.
        const auto read = KeyedUnarchiver::unarchive(rawArchive({{"k", c.stored}}), sampleOnly);
        const bool refused = !read || (!c.decode(*read) && read->failed());
        EXPECT_TRUE(refused) << c.name;
    }
}

TEST(KeyedArchiveTest, ImagesOfUnboundedSizeAreRefusedBeforeDecoding)
{
    // A valid PNG header announcing 30000 x 30000 pixels, with no pixel data.
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    // The IHDR width and height sit at bytes 16 to 23.
    const auto putBigEndian = [&png](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
    };
    putBigEndian(16, 30000);
    putBigEndian(20, 30000);
    // The chunk's CRC over its type and data (bytes 12 to 28) stays valid.
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    putBigEndian(29, ~crc);
    {
        QBuffer check(&png);
        check.open(QIODevice::ReadOnly);
        ASSERT_EQ(QImageReader(&check, "PNG").size(), QSize(30000, 30000));
    }
    const auto read = KeyedUnarchiver::unarchive(rawArchive({{"k", png}}), sampleOnly);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->decodeImage("k").has_value());
    EXPECT_TRUE(read->failed());
}

TEST(KeyedArchiveTest, OnlyOurArchivesOfAcceptedClassesAreRead)
{
    const QByteArray sample = rawArchive({});
    EXPECT_TRUE(KeyedUnarchiver::unarchive(sample, sampleOnly).has_value());
    EXPECT_FALSE(KeyedUnarchiver::unarchive(sample, {QStringLiteral("Other")}).has_value());
    EXPECT_FALSE(
        KeyedUnarchiver::unarchive(rawArchive({}, QStringLiteral("Stranger")), sampleOnly).has_value());

    const auto envelope = [](QVariant archiver, QVariant version) {
        return PropertyListWriter::write(QVariantMap{
            {"$archiver", archiver}, {"$version", version}, {"$top", QVariantMap{{"$class", "Sample"}}}});
    };
    EXPECT_FALSE(KeyedUnarchiver::unarchive(envelope("NSKeyedArchiver", 1), sampleOnly).has_value());
    EXPECT_FALSE(
        KeyedUnarchiver::unarchive(envelope(KeyedArchiver::archiverName, 2), sampleOnly).has_value());
    EXPECT_FALSE(KeyedUnarchiver::unarchive(QByteArray("garbage"), sampleOnly).has_value());
    // Reserved keys inside an object.
    EXPECT_FALSE(KeyedUnarchiver::unarchive(rawArchive({{"$ref", 1}}), sampleOnly).has_value());
    // A list root is read only as a list.
    const Sample one([](KeyedArchiver&) {});
    const QByteArray list = KeyedArchiver::archivedData(QList<const Archivable*>{&one, &one});
    EXPECT_FALSE(KeyedUnarchiver::unarchive(list, sampleOnly).has_value());
    const auto objects = KeyedUnarchiver::unarchiveList(list, sampleOnly);
    ASSERT_TRUE(objects.has_value());
    EXPECT_EQ(objects->size(), 2);
}

TEST(KeyedArchiveTest, ColoursRoundTripAndOtherArchivesAreNoColour)
{
    const QColor pink = QColor::fromRgbF(1.0f, 97.0f / 255.0f, 145.0f / 255.0f, 0.5f);
    const auto back = ArchivedColor::unarchive(ArchivedColor::archive(pink));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->rgba64(), pink.rgba64());
    EXPECT_FALSE(ArchivedColor::unarchive(rawArchive({})).has_value());
    EXPECT_FALSE(ArchivedColor::unarchive(QByteArray("red")).has_value());
    EXPECT_FALSE(ArchivedColor::unarchive(
                     rawArchive({{"red", 2.0}, {"green", 0.0}, {"blue", 0.0}, {"alpha", 1.0}}, "Color"))
                     .has_value());
}
