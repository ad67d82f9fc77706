/*
 * Checks that values written under string keys come back with the same type and value, and that
 * mismatched, malformed or oversized input is turned down. Good data goes from Sample through
 * KeyedArchiver to bytes and back through KeyedUnarchiver, while bad data is built by rawArchive,
 * which skips the archiver's typed encoders and so can hold fields they would not write. Refusal
 * shows up in two places: unarchive returns no value, or a typed getter returns nothing and leaves
 * failed() set on the reader. As that mark stays set, the tests use a new reader per case or check
 * the harmless getter first.
 */
#include "annotate/archive/ArchiveBudget.h"
#include "annotate/archive/ArchivedColor.h"
#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/archive/PropertyListReader.h"
#include "annotate/archive/PropertyListWriter.h"
#include "annotate/graphics/Image.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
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
    // Runs when the object is archived, not when it is constructed, so whatever the callable
    // captured by reference must still be alive then. It must not be empty: calling an empty
    // std::function throws.
    std::function<void(KeyedArchiver&)> m_encode;
    QString m_name;
};

// Archive data whose root object has exactly these raw plist fields.
QByteArray rawArchive(QVariantMap fields, const QString& className = QStringLiteral("Sample"))
{
    // Inserted last, so className replaces a "$class" that the caller may have put in fields.
    fields.insert(QStringLiteral("$class"), className);
    return PropertyListWriter::write(QVariantMap{{QStringLiteral("$archiver"), KeyedArchiver::archiverName},
                                                 {QStringLiteral("$version"), KeyedArchiver::archiveVersion},
                                                 {QStringLiteral("$top"), fields}});
}

// The list of accepted class names handed to the reader. It is checked for the root and again for
// nested objects, which is why decodeObject and decodeObjects take it too.
const QStringList sampleOnly = {QStringLiteral("Sample")};

} // namespace

TEST(KeyedArchiveTest, EveryTypedKeyRoundTrips)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    // One opaque colour over the whole picture, so a single pixel checked after the PNG round trip
    // stands for the rest.
    image.fill(QColor(10, 20, 30, 255));
    const Sample inner([](KeyedArchiver& a) { a.encodeInteger("n", 1); });
    // Captures image and inner by reference. Both are locals that outlive the archivedData call
    // below, which is where this runs.
    const Sample sample([&](KeyedArchiver& a) {
        a.encodeBool("bool", true);
        a.encodeFloat("float", 2.5f);
        // 0.1 has no exact binary form, so the exact comparison after reading would fail if the
        // value had passed through a float on the way. 2.5f above is exact in both widths and
        // could not show that.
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
        // The same object is listed twice on purpose: the list must come back with two entries,
        // not be merged into one.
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
    // ASSERT rather than EXPECT, because the lines after it dereference the optional and must not
    // run when it is empty.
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
    // Also covers the getters above: had one of them marked the reader failed, the mark would
    // still be set here.
    EXPECT_FALSE(read->failed());
}

TEST(KeyedArchiveTest, AKeyOfAnotherTypeFailsTheReader)
{
    struct Case
    {
        const char* name;
        // A QVariant keeps the C++ type it was built from, and the writer chooses the stored form
        // by that type. Writing 1 instead of 1.0 in a case therefore changes what is tested.
        QVariant stored;
        // Tells whether the getter produced a value, so true means the bad value got through.
        std::function<bool(const KeyedUnarchiver&)> decode;
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Takes QVariants so that the caller picks the number type: point(1.0, 2.0) stores reals and
    // is well formed, while point(1, 2) stores integers and must be refused.
    const auto point = [](QVariant x, QVariant y) {
        return QVariantMap{{"$type", "point"}, {"x", x}, {"y", y}};
    };
    // Most entries differ from a valid value in one respect, so that the refusal can be put down
    // to it. The extra "z" case has good x and y, and the size case is a well-formed point whose
    // "$type" is wrong for decodeSize.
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
        // The order matters. An empty read must short-circuit before it is dereferenced, and
        // decode has to run before failed() is asked, since it is the getter that sets the mark. A
        // getter that returned nothing but left the reader unmarked would count as not refused.
        const bool refused = !read || (!c.decode(*read) && read->failed());
        EXPECT_TRUE(refused) << c.name;
    }
}

namespace {

// A PNG of that size in one colour.
QByteArray pngFilled(QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(colour);
    QByteArray png;
    // The buffer writes straight into png, so the array holds the encoded bytes once save returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// A valid PNG header announcing `declared` pixels, with no pixel data.
QByteArray pngDeclaring(QSize declared)
{
    // Starts from a real one-pixel PNG, so the signature, the chunk layout and the other IHDR
    // fields are valid, and just the size and its checksum need patching.
    QByteArray png = pngFilled(QSize(1, 1), Qt::red);
    // The IHDR width and height sit at bytes 16 to 23.
    const auto putBigEndian = [&png](int at, quint32 value) {
        // PNG stores numbers with the high byte first. For 30000, which is 0x7530, the four bytes
        // become 00 00 75 30.
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
    };
    putBigEndian(16, quint32(declared.width()));
    putBigEndian(20, quint32(declared.height()));
    // The chunk's CRC over its type and data (bytes 12 to 28) stays valid.
    quint32 crc = 0xFFFFFFFFu;
    // The standard PNG CRC-32, bit by bit: start with all ones, shift right, apply the polynomial
    // when the bit shifted out is 1, and invert at the end. The range is the 4 type bytes plus the
    // 13 data bytes, so 12 up to and including 28. The length field at 8 to 11 is not covered.
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The checksum follows the data directly, at bytes 29 to 32. It must be computed after the
    // size is patched, or a reader that checks it would reject the header as damaged and the size
    // would not be tested.
    putBigEndian(29, ~crc);
    return png;
}

} // namespace

TEST(KeyedArchiveTest, ImagesOfUnboundedSizeAreRefusedBeforeDecoding)
{
    // Over a side; within the sides but over the pixels; within both but over
    // what is left of the budget.
    const struct
    {
        QSize declared;
        // Pixels the budget still allows. The largest qint64 takes the budget out of play, which
        // leaves the reader's own limits to refuse the picture.
        qint64 budgetPixels;
    } cases[] = {
        {{30000, 30000}, std::numeric_limits<qint64>::max()},
        {{20000, 20000}, std::numeric_limits<qint64>::max()},
        {{12000, 9000}, std::numeric_limits<qint64>::max()},
        {{4000, 4000}, 1000 * 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 x %2").arg(c.declared.width()).arg(c.declared.height()).toStdString());
        const QByteArray png = pngDeclaring(c.declared);
        {
            QBuffer check;
            check.setData(png);
            check.open(QIODevice::ReadOnly);
            // Confirms that Qt accepts the patched header and reports the declared size. Without
            // this, a broken PNG could be refused for the wrong reason.
            ASSERT_EQ(QImageReader(&check, "PNG").size(), c.declared);
        }
        // Both getters must fail the reader here. For the optional one this sets an oversized
        // picture apart from bytes that are no PNG, which it leaves out without failing.
        for (const bool required : {true, false}) {
            // Made anew for each getter, so that the first attempt cannot use up pixels or leave a
            // state that affects the second.
            ArchiveBudget budget(1000, 1 << 20, c.budgetPixels);
            const auto read =
                KeyedUnarchiver::unarchive(rawArchive({{"k", png}}), sampleOnly, nullptr, &budget);
            // The archive itself opens: the picture is plain data at this stage, and its size is
            // judged when an image getter is called.
            ASSERT_TRUE(read.has_value());
            EXPECT_FALSE((required ? read->decodeImage("k") : read->decodeImageIfReadable("k")).has_value());
            EXPECT_TRUE(read->failed());
        }
        // A pasted or dropped image graphic declaring such a picture is no graphic at all.
        const auto image = KeyedUnarchiver::unarchive(
            rawArchive({{"imageData", png}}, QStringLiteral("Image")), {QStringLiteral("Image")});
        ASSERT_TRUE(image.has_value());
        // The reader above was not given the case's budget, so the 4000 x 4000 case, which is over
        // the limit just because of its budget of 1,000,000 pixels, is skipped.
        if (c.budgetPixels == std::numeric_limits<qint64>::max()) {
            EXPECT_EQ(Image::fromUnarchiver(*image), nullptr);
        }
    }
}

TEST(KeyedArchiveTest, AnImageGraphicOfTwentyThousandPixelsSquareIsRefusedFromItsHeader)
{
    // 50 KB of one-bit grey that would decode to 400 million pixels.
    QFile file(QStringLiteral(KIVRA_FUZZ_REGRESSIONS "/keyed_unarchiver/image-20000x20000.bplist"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Shows that a limit on the input's byte size would not catch this picture: the file is small
    // and the cost lies in decoding.
    ASSERT_LT(bytes.size(), 64 * 1024);
    const auto archive = KeyedUnarchiver::unarchive(bytes, {Image::archiveName});
    ASSERT_TRUE(archive.has_value());
    QElapsedTimer timer;
    // Started after the file is read and the archive parsed, so the one-second limit covers just
    // the step that could decode the picture.
    timer.start();
    EXPECT_EQ(Image::fromUnarchiver(*archive), nullptr);
    EXPECT_TRUE(archive->failed());
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(KeyedArchiveTest, AnOptionalImageThatIsNoPngIsLeftOutWithoutFailing)
{
    const auto read = KeyedUnarchiver::unarchive(rawArchive({{"k", QByteArray("not a png")}}), sampleOnly);
    ASSERT_TRUE(read.has_value());
    // Must come before decodeImage. The required getter marks the same reader failed, after which
    // the optional getter's check of failed() could no longer pass.
    EXPECT_FALSE(read->decodeImageIfReadable("k").has_value());
    EXPECT_FALSE(read->failed());
    EXPECT_FALSE(read->decodeImage("k").has_value());
    EXPECT_TRUE(read->failed());

    // The counterpart with a valid PNG: it shows that "imageData" is the key the graphic reads, so
    // a null result for this key in the size test is not just a misspelt field.
    const QByteArray png = pngFilled(QSize(3, 2), Qt::blue);
    const auto archive = KeyedUnarchiver::unarchive(rawArchive({{"imageData", png}}, QStringLiteral("Image")),
                                                    {QStringLiteral("Image")});
    ASSERT_TRUE(archive.has_value());
    const auto image = Image::fromUnarchiver(*archive);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image().size(), QSize(3, 2));
}

TEST(KeyedArchiveTest, OnlyOurArchivesOfAcceptedClassesAreRead)
{
    // The smallest archive that is accepted: the envelope and a class name, with no fields. The
    // refusals below vary one part of it at a time.
    const QByteArray sample = rawArchive({});
    EXPECT_TRUE(KeyedUnarchiver::unarchive(sample, sampleOnly).has_value());
    EXPECT_FALSE(KeyedUnarchiver::unarchive(sample, {QStringLiteral("Other")}).has_value());
    EXPECT_FALSE(
        KeyedUnarchiver::unarchive(rawArchive({}, QStringLiteral("Stranger")), sampleOnly).has_value());

    // Builds the envelope by hand because rawArchive always writes the correct archiver name and
    // version.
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
    // The list overload writes a different root form, even though its elements are of an accepted
    // class.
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
    // Compares 16 bits per channel. An alpha of 0.5 is about 32768 of 65535, while the nearest
    // 8-bit steps give 32639 and 32896, so storing the colour in 8 bits would be noticed.
    EXPECT_EQ(back->rgba64(), pink.rgba64());
    EXPECT_FALSE(ArchivedColor::unarchive(rawArchive({})).has_value());
    EXPECT_FALSE(ArchivedColor::unarchive(QByteArray("red")).has_value());
    // All four channels are present as reals, and just red, at 2.0, lies outside the usual range
    // of 0 to 1.
    EXPECT_FALSE(ArchivedColor::unarchive(
                     rawArchive({{"red", 2.0}, {"green", 0.0}, {"blue", 0.0}, {"alpha", 1.0}}, "Color"))
                     .has_value());
}
