#include "annotate/archive/GraphicPasteboard.h"
#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/archive/PropertyListReader.h"
#include "annotate/archive/PropertyListWriter.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/Text.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

// Clipboard entries and archives whose work grows far past their size: shared
// collections read again for every reference, and many archives in one entry.
// The inputs under tests/fuzz/regressions were written by
// tests/fuzz/make-archive-inputs.py; the archive fuzz targets replay them too.

namespace {

class SharedArchiveTest : public KivraTest
{
};

QByteArray regressionInput(const char* name)
{
    QFile file(QStringLiteral(KIVRA_FUZZ_REGRESSIONS "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// A clipboard entry listing one archive `copies` times: the list refers to a
// single data object, so the entry stays small however large `copies` is.
QByteArray entryRepeating(const QByteArray& archive, int copies)
{
    QByteArray data("bplist00");
    const qsizetype list = data.size();
    data.append(static_cast<char>(0xAF));
    data.append(static_cast<char>(0x11)).append(bigEndian(static_cast<quint64>(copies), 2));
    for (int i = 0; i < copies; ++i)
        data.append(bigEndian(1, 2));
    const qsizetype blob = data.size();
    data.append(static_cast<char>(0x4F));
    data.append(static_cast<char>(0x12)).append(bigEndian(static_cast<quint64>(archive.size()), 4));
    data.append(archive);
    const qsizetype table = data.size();
    data.append(bigEndian(static_cast<quint64>(list), 4)).append(bigEndian(static_cast<quint64>(blob), 4));
    data.append(QByteArray(6, '\0')).append(char(4)).append(char(2));
    data.append(bigEndian(2, 8)).append(bigEndian(0, 8)).append(bigEndian(static_cast<quint64>(table), 8));
    return data;
}

} // namespace

TEST_F(SharedArchiveTest, SharedCollectionsAreRefusedAtOnce)
{
    // Seven levels of arrays, each pointing eight times at the next: 216 bytes
    // that once expanded to 2.4 million values, a third of a second each.
    const QByteArray archive = regressionInput("keyed_unarchiver/shared-arrays.bplist");
    ASSERT_EQ(archive.size(), 216);
    QString error;
    EXPECT_FALSE(KeyedUnarchiver::unarchive(archive, Graphic::archivedClassNames(), &error).has_value());
    EXPECT_EQ(error, "a collection is referenced twice");
    // Without the sharing it is a pen stroke that decodes, arrays and all: so
    // each copy of it in a clipboard entry once cost the whole expansion.
    const QByteArray unshared = PropertyListWriter::write(
        QVariantMap{{"$archiver", KeyedArchiver::archiverName},
                    {"$version", KeyedArchiver::archiveVersion},
                    {"$top", QVariantMap{{"$class", "Pen"},
                                         {"shared", QVariantList{QVariantList{QVariantMap{{"x", 1.0}}}}}}}});
    EXPECT_NE(Graphic::fromArchive(unshared), nullptr);

    // Shared values other than collections stay readable: the writer shares
    // every repeated string.
    EXPECT_TRUE(PropertyListReader::read(entryRepeating(QByteArray("x"), 3)).has_value());
}

TEST_F(SharedArchiveTest, AnEntryIsBoundedInAllItsArchivesTogether)
{
    Pen pen;
    QList<QPointF> points;
    for (int i = 0; i < 150; ++i)
        points.append(QPointF(i, i % 7));
    pen.setPoints(points);
    const QByteArray stroke = pen.archivedData();
    // Small enough that 10,000 copies stay within the bytes an entry may hold.
    ASSERT_LT(stroke.size() * 10000, KeyedUnarchiver::maximumArchiveBytes);
    ASSERT_EQ(GraphicPasteboard::graphicsFromEntry(entryRepeating(stroke, 20)).size(), 20u);

    // Text costs far more to make than its few values say: only the clock
    // bounds 10,000 of them (once 21 seconds on a release build).
    Text::registerArchiveClass();
    Text text;
    text.setContents(QStringLiteral(
        "A note of a hundred characters or so, typed by hand, as a user would put one on a picture."));
    const QByteArray note = text.archivedData();
    ASSERT_EQ(GraphicPasteboard::graphicsFromEntry(entryRepeating(note, 3)).size(), 3u);

    const QString overTime = QStringLiteral("decoding took longer than 750 ms");
    struct Case
    {
        const char* name;
        QByteArray entry;
        QStringList reasons;
    };
    const Case cases[] = {
        // The 216-byte archive 10,000 times: once about an hour on the main thread.
        {"shared arrays, 10,000 times",
         regressionInput("pasteboard/shared-arrays-10000.bplist"),
         {"graphic 0: a collection is referenced twice"}},
        // A plain stroke of 150 points 10,000 times: ten million values in all
        // (a slow build may run out of time first).
        {"a long stroke, 10,000 times",
         entryRepeating(stroke, 10000),
         {QStringLiteral("more values than may be decoded at once"), overTime}},
        {"a short text, 10,000 times", entryRepeating(note, 10000), {overTime}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.entry.isEmpty()) << c.name;
        QElapsedTimer timer;
        timer.start();
        QString error;
        EXPECT_TRUE(GraphicPasteboard::graphicsFromEntry(c.entry, &error).empty()) << c.name;
        EXPECT_TRUE(std::any_of(c.reasons.cbegin(), c.reasons.cend(),
                                [&error](const QString& reason) { return error.endsWith(reason); }))
            << c.name << ": " << error.toStdString();
        // Generous for a debug build on a busy machine; the release build
        // answers in milliseconds.
        EXPECT_LT(timer.elapsed(), 10000) << c.name;
    }
}
