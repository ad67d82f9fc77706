/*
 * Checks how a file's MD5 is compared with an ETag and how a match is remembered. The form of the
 * ETag, plain or with a part count, chooses the way the file is summed; expected values are
 * computed here separately. A match is stored with a stamp of the file's size and modification
 * time, and as long as that stamp fits, the stored answer is given without reading the file. The
 * tests that involve the store run twice, once with extended attributes and once with side files,
 * and a static switch selects which, so it has to be reset after each test.
 */
#include "dropsui/client/VeskFileMD5.h"
#include "dropsui/client/VerifiedEtagStore.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {
// Gives 32 lowercase hex digits, the only spelling of a digest that the code under test accepts.
QString md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// The multipart form computed independently: MD5 of the parts' raw digests.
QString multipartOf(const QByteArray& data, qint64 partSize)
{
    QByteArray digests;
    qint64 parts = 0;
    // With 12 MiB of data and parts of 5 MiB the offsets are 0, 5 and 10 MiB. mid() cuts the last
    // part to the 2 MiB that are left, and the result ends in "-3".
    for (qint64 offset = 0; offset < data.size(); offset += partSize, ++parts)
        digests += QCryptographicHash::hash(data.mid(offset, partSize), QCryptographicHash::Md5);
    return md5Hex(digests) + QStringLiteral("-%1").arg(parts);
}

// The fixed seed makes the bytes depend on the size alone. Tests rely on this when they call it
// twice with the same size to get a file and the digest that belongs to it.
QByteArray randomBytes(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(generator.generate() & 0xff);
    return data;
}

// The file is closed when the local QFile goes out of scope, so its content is complete before the
// caller gets the address.
QUrl writeFile(const QString& name, const QByteArray& data)
{
    // A new file each time: nothing remembered from an earlier test.
    const QString path = QDir(TestEnvironment::root()).filePath(name);
    QFile::remove(path);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return QUrl::fromLocalFile(path);
}

// Moves the file's modification time by a nanosecond-precise amount.
void setModified(const QUrl& file, time_t seconds, long nanoseconds)
{
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file.toLocalFile()).constData(), times, 0), 0);
}

// Looks past the store and asks the file system itself. A missing attribute makes getxattr return
// -1, which counts as no attribute, and so does an empty value.
bool hasRealAttribute(const QUrl& file)
{
    char value[1024];
    return ::getxattr(QFile::encodeName(file.toLocalFile()).constData(), VerifiedEtagStore::AttributeName,
                      value, sizeof value) > 0;
}
} // namespace

class VeskFileMD5Test : public KivraTest
{
};

TEST_F(VeskFileMD5Test, ChecksumsInBothFormsMatchAnIndependentComputation)
{
    const qint64 MiB = 1024 * 1024;
    struct Case
    {
        const char* label;
        qint64 size;
        bool multipart;
    };
    // The sizes sit on the edges: nothing at all, a second read that brings only 17 bytes, exactly
    // one full part that must not be followed by an empty second one, and a short last part.
    const Case cases[] = {
        {"empty, plain", 0, false},
        {"three bytes, plain", 3, false},
        {"over one read piece, plain", MiB + 17, false},
        {"empty, multipart: no parts", 0, true},
        {"exactly 5 MiB, multipart: one part", 5 * MiB, true},
        {"12 MiB, multipart: 5 + 5 + 2", 12 * MiB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray data = randomBytes(c.size);
        const QUrl file = writeFile(QStringLiteral("sample.bin"), data);
        const QString expected =
            c.multipart ? (c.size == 0 ? md5Hex({}) + QStringLiteral("-0") : multipartOf(data, 5 * MiB))
                        : md5Hex(data);
        // The form is asked for by the ETag; a wrong digest of the right form
        // still gives the file's checksum.
        const QString wrongOfSameForm =
            c.multipart ? QString(32, u'0') + expected.mid(32) : QString(32, u'0');
        // The wrong digest goes to the computing function first, so the real checksum cannot come
        // from a remembered match. The second call then goes through the function that also
        // remembers.
        EXPECT_EQ(VeskFileMD5::computeFileMD5(file, wrongOfSameForm), expected);
        EXPECT_EQ(VeskFileMD5::fileMD5(file, expected), expected);
    }
    // The published MD5 of "abc" is written out, so this check does not depend on the hash class
    // used for the other expected values.
    EXPECT_EQ(VeskFileMD5::singleFileMD5(writeFile(QStringLiteral("abc"), "abc")),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST_F(VeskFileMD5Test, UnusableChecksumsAreRefusedWithALogLine)
{
    const QUrl file = writeFile(QStringLiteral("one-part.bin"), randomBytes(1000));
    // This is the true digest of the file, since both calls produce the same 1000 bytes. The
    // entries built from it are therefore refused for their form or part count and not for a wrong
    // value.
    const QString digest = md5Hex(randomBytes(1000));
    const QString cases[] = {
        QStringLiteral("abc"),                        // wrong length
        digest.toUpper(),                             // not lowercase
        QLatin1Char('"') + digest + QLatin1Char('"'), // quotes are the caller's to remove
        digest + QStringLiteral("-"),                 // no part count
        digest + QStringLiteral("-0"),                // a non-empty file has parts
        digest + QStringLiteral("-3"),                // this file has one part
        QString(),
    };
    for (const QString& etag : cases) {
        SCOPED_TRACE(etag.toStdString());
        // A new capture for each ETag, so the line found below belongs to this refusal and not to
        // an earlier one.
        LogCapture log;
        EXPECT_EQ(VeskFileMD5::fileMD5(file, etag), std::nullopt);
        EXPECT_TRUE(log.has(QStringLiteral("[Cache] "), spdlog::level::info));
        // A refused ETag must not end up in the store either.
        EXPECT_FALSE(VeskFileMD5::hasVerifiedEtag(etag, file));
    }
}

TEST_F(VeskFileMD5Test, FilesThatCannotBeReadAsFilesHaveNoChecksum)
{
    // A folder, a pipe and a path with nothing behind it fail for different reasons but must all
    // give the same empty answer, for the stamp and for both forms of ETag.
    const QString folder = QDir(TestEnvironment::root()).filePath(QStringLiteral("a-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = QDir(TestEnvironment::root()).filePath(QStringLiteral("a-pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString digest = md5Hex("x");
    for (const QString& path : {folder, pipe, folder + QStringLiteral("/missing")}) {
        SCOPED_TRACE(path.toStdString());
        const QUrl url = QUrl::fromLocalFile(path);
        EXPECT_EQ(VeskFileMD5::fileStampForURL(url), std::nullopt);
        // A pipe would block a reader; it is refused at once.
        EXPECT_EQ(VeskFileMD5::fileMD5(url, digest), std::nullopt);
        EXPECT_EQ(VeskFileMD5::fileMD5(url, digest + QStringLiteral("-1")), std::nullopt);
    }
}

TEST_F(VeskFileMD5Test, FileStampHasSizeAndNanosecondModificationTime)
{
    const QUrl file = writeFile(QStringLiteral("stamp.bin"), QByteArray(1234, 'x'));
    // Half a second and, further down, seven nanoseconds show that the fraction is padded to nine
    // digits. Without the padding, 7 would read as ".7" and could not be told from 700000000.
    setModified(file, 12, 500000000);
    EXPECT_EQ(VeskFileMD5::fileStampForURL(file), QStringLiteral("1234|12.500000000|"));
    setModified(file, 1700000000, 7);
    EXPECT_EQ(VeskFileMD5::fileStampForURL(file), QStringLiteral("1234|1700000000.000000007|"));
}

// The verified checksum is remembered in an extended attribute, or in a side
// file where the file system has none; both must behave the same.
class VerifiedEtagTest : public KivraTest, public ::testing::WithParamInterface<bool>
{
protected:
    // The parameter chooses the store before the test touches any file, so writing and reading go
    // to the same place.
    void SetUp() override
    {
        KivraTest::SetUp();
        VerifiedEtagStore::setExtendedAttributesUnsupportedForTesting(sideFiles());
    }
    void TearDown() override
    {
        // The switch is static and would otherwise carry over into tests that expect real
        // attributes.
        VerifiedEtagStore::setExtendedAttributesUnsupportedForTesting(false);
        KivraTest::TearDown();
    }
    bool sideFiles() const { return GetParam(); }
};

TEST_P(VerifiedEtagTest, ARememberedChecksumIsTrustedOnlyForTheFileStateItWasVerifiedFor)
{
    const QByteArray data = randomBytes(3000);
    const QString digest = md5Hex(data);
    const QUrl file = writeFile(QStringLiteral("drop.bin"), data);
    // Sets an exact time, so the expected stamp can be written out and the same state can be
    // brought back later.
    setModified(file, 1700000000, 123456789);

    // Verified once: remembered as "<stamp><etag>".
    ASSERT_EQ(VeskFileMD5::fileMD5(file, digest), digest);
    EXPECT_EQ(VerifiedEtagStore::read(file.toLocalFile(), 512),
              QByteArray("3000|1700000000.123456789|") + digest.toUtf8());
    // Exactly one of the two stores may hold the value: the attribute and the side folder are
    // checked against the parameter in opposite senses.
    EXPECT_EQ(hasRealAttribute(file), !sideFiles());
    EXPECT_EQ(QDir(VerifiedEtagStore::sideFolder()).isEmpty(), !sideFiles());

    // Same size and time, other bytes: the remembered answer is given without
    // reading the file.
    QFile rewrite(file.toLocalFile());
    ASSERT_TRUE(rewrite.open(QIODevice::ReadWrite));
    // 3000 new bytes go over the 3000 old ones, so the size in the stamp stays the same although
    // the content differs.
    rewrite.write(QByteArray(3000, 'z'));
    rewrite.close();
    // Writing has moved the modification time. Setting it back makes the stamp equal to the
    // remembered one, and that is what brings out the stored answer.
    setModified(file, 1700000000, 123456789);
    EXPECT_EQ(VeskFileMD5::fileMD5(file, digest), digest);

    // One nanosecond later the file is read again: no match, nothing remembered.
    setModified(file, 1700000000, 123456790);
    const QString actual = md5Hex(QByteArray(3000, 'z'));
    // On a mismatch the caller gets the file's real checksum and not an empty result, so the
    // caller has to compare it with the ETag.
    EXPECT_EQ(VeskFileMD5::fileMD5(file, digest), actual);
    EXPECT_FALSE(VeskFileMD5::hasVerifiedEtag(digest, file));
    // The earlier record survives the mismatch. It does no harm, because its stamp ends in 789
    // while the file's now ends in 790.
    EXPECT_EQ(VerifiedEtagStore::read(file.toLocalFile(), 512),
              QByteArray("3000|1700000000.123456789|") + digest.toUtf8());

    // Verified against its true checksum: remembered with the new stamp.
    EXPECT_EQ(VeskFileMD5::fileMD5(file, actual), actual);
    EXPECT_TRUE(VeskFileMD5::hasVerifiedEtag(actual, file));
    EXPECT_EQ(VerifiedEtagStore::read(file.toLocalFile(), 512),
              QByteArray("3000|1700000000.123456790|") + actual.toUtf8());
}

TEST_P(VerifiedEtagTest, EmptyAndOverlongValuesAreNeverTrusted)
{
    const QUrl file = writeFile(QStringLiteral("drop.bin"), "content");
    // An empty checksum is not stored at all; a record holding only a stamp would otherwise match
    // an empty ETag.
    VeskFileMD5::rememberVerifiedEtag(QString(), file);
    EXPECT_EQ(VerifiedEtagStore::read(file.toLocalFile(), 512), std::nullopt);
    EXPECT_FALSE(VeskFileMD5::hasVerifiedEtag(QString(), file));

    // Stamp and checksum share a limit of 512 characters. For these 7 bytes and a present-day time
    // the stamp takes 2 + 10 + 1 + 9 + 1 = 23 characters, which leaves 489 for the checksum.
    const QString longest = QString(512 - VeskFileMD5::fileStampForURL(file)->size(), u'a');
    VeskFileMD5::rememberVerifiedEtag(longest, file);
    EXPECT_TRUE(VeskFileMD5::hasVerifiedEtag(longest, file));
    // One character more makes 513 in total, which is over the limit, so the value is not
    // recognised afterwards.
    const QString tooLong = longest + u'a';
    VeskFileMD5::rememberVerifiedEtag(tooLong, file);
    EXPECT_FALSE(VeskFileMD5::hasVerifiedEtag(tooLong, file));
}

TEST_P(VerifiedEtagTest, FoldersAreNeverStampedOrRemembered)
{
    const QString folder = QDir(TestEnvironment::root()).filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The call returns nothing, so that the folder was passed over can only be seen from the two
    // questions below.
    VeskFileMD5::rememberVerifiedEtag(md5Hex("x"), QUrl::fromLocalFile(folder));
    EXPECT_FALSE(VeskFileMD5::hasVerifiedEtag(md5Hex("x"), QUrl::fromLocalFile(folder)));
    EXPECT_EQ(VeskFileMD5::fileMD5(QUrl::fromLocalFile(folder), md5Hex("x")), std::nullopt);
}

// Every VerifiedEtagTest runs once per store, and the lambda puts the store's name into the test
// name. The false run needs a file system under the test folder that supports user attributes.
INSTANTIATE_TEST_SUITE_P(Stores, VerifiedEtagTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SideFile" : "ExtendedAttribute"; });
