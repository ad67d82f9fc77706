/*
 * Checks how URLs finds links and mail addresses in text, hashes text, sorts file extensions into
 * media kinds and picks a free file name. Most tests walk a table of inputs and expected answers
 * and add the input to the failure message, so a failing row names itself and the later rows still
 * run. The link tests cut the returned ranges out of the text again, which ties positions to
 * contents. The file name tests need a real folder, because the answer depends on what already
 * exists there.
 */
#include "foundation/URLs.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class URLsTest : public KivraTest
{
};

TEST_F(URLsTest, IsLinkOnlyForATextThatIsOneLinkAndNothingElse)
{
    // The link has to reach from the first to the last character, so a space at either end, a
    // closing full stop or a second link turns the answer to false. A scheme is optional for www
    // names and mail addresses, but a scheme without a host is not enough.
    const std::pair<QString, bool> cases[] = {
        {"https://example.com", true},
        {"http://example.com/path/to?q=1&r=two#top", true},
        {"ftp://files.example.com/pub/a.zip", true},
        {"HTTPS://Example.com/A", true},
        {"www.example.com", true},
        {"www.example.co.uk/page", true},
        {"anna@example.com", true},
        {" https://example.com", false},
        {"https://example.com ", false},
        {"https://example.com.", false},
        {"https://a.example.com https://b.example.com", false},
        {"plain words", false},
        {"example", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(URLs::isLink(text), expected) << text.toStdString();
}

TEST_F(URLsTest, IsEmailAddressForExactlyOneAddressAnywhereInTheText)
{
    // Prose around the address is allowed, but a second link spoils the answer even when it is a
    // web address and not a mail address. A host without a point does not count.
    const std::pair<QString, bool> cases[] = {
        {"anna@example.com", true},
        {"Please write to anna.berg+kivra@mail.example.org today.", true},
        {"mailto:anna@example.com", true},
        {"https://example.com", false},
        {"www.example.com", false},
        {"anna@example.com, bob@example.com", false},
        {"anna@example.com or https://example.com", false},
        {"anna@localhost", false},
        {"@example.com", false},
        {"no address here", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(URLs::isEmailAddress(text), expected) << text.toStdString();
}

TEST_F(URLsTest, LinkMatchesGiveRangesAndAddressesInTextOrder)
{
    // The comma, the outer closing bracket and the final full stop belong to the sentence, while
    // the bracket pair inside the wiki path is balanced and stays in the link.
    const QString text = QStringLiteral("See www.example.com/a, (or https://en.example.org/wiki/Foo_(bar)) "
                                        "and mail bob@example.org.");
    const QList<LinkMatch> matches = URLs::linkMatches(text);
    ASSERT_EQ(matches.size(), 3);

    const QString expectedTexts[] = {"www.example.com/a", "https://en.example.org/wiki/Foo_(bar)",
                                     "bob@example.org"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text.mid(matches[i].start, matches[i].length), expectedTexts[i]);

    // Ranges cover the text as written; links completes it, with http for a www name and mailto
    // for a mail address.
    EXPECT_EQ(URLs::links(text),
              (QStringList{"http://www.example.com/a", "https://en.example.org/wiki/Foo_(bar)",
                           "mailto:bob@example.org"}));
    const QList<QUrl> urls = URLs::urls(text);
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0].scheme(), "http");
    EXPECT_EQ(urls[0].host(), "www.example.com");
    EXPECT_EQ(urls[2].scheme(), "mailto");
    EXPECT_EQ(urls[2].path(), "bob@example.org");
}

TEST_F(URLsTest, RangesCountUtf16UnitsAfterNonAsciiText)
{
    // The emoji takes two UTF-16 units, so the link starts at 12. Counting code points would give
    // 11 and counting UTF-8 bytes 15, and mid would then cut out the wrong piece.
    const QString text = QStringLiteral("Tack 😀 för https://example.com/å");
    const QList<LinkMatch> matches = URLs::linkMatches(text);
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(text.mid(matches[0].start, matches[0].length), QStringLiteral("https://example.com/å"));
    EXPECT_EQ(URLs::links(text), QStringList{"https://example.com/%C3%A5"});
}

TEST_F(URLsTest, MD5IsTheLowerCaseHexDigestOfTheUtf8Bytes)
{
    EXPECT_EQ(URLs::MD5(QString()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(URLs::MD5(QStringLiteral("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(URLs::MD5(QStringLiteral("The quick brown fox jumps over the lazy dog")),
              "9e107d9d372bb6826bd81d3542a419d6");
    // In UTF-8 this letter is two bytes, so hashing Latin-1 bytes would give another digest.
    EXPECT_EQ(URLs::MD5(QStringLiteral("é")), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

TEST_F(URLsTest, ExtensionSetsIgnoreCase)
{
    struct Case
    {
        QString extension;
        bool image, video, audio;
    };
    // An extension may belong to two kinds, as mp3 does, and has to come without its point, as the
    // last row shows.
    const Case cases[] = {
        {"MP3", false, true, true},   {"mp3", false, true, true},    {"png", true, false, false},
        {"JPEG", true, false, false}, {"jpgm", true, false, false},  {"MOV", false, true, false},
        {"m3u8", false, true, false}, {"m4a", false, false, true},   {"txt", false, false, false},
        {"", false, false, false},    {".png", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(URLs::isImageExtension(c.extension), c.image) << c.extension.toStdString();
        EXPECT_EQ(URLs::isVideoExtension(c.extension), c.video) << c.extension.toStdString();
        EXPECT_EQ(URLs::isAudioExtension(c.extension), c.audio) << c.extension.toStdString();
    }
}

TEST_F(URLsTest, HasImageExtensionLooksAtTheLastComponentsExtension)
{
    // A slash at the end is ignored, and only the final extension of the last component counts. A
    // name that merely starts with a point has no extension.
    const std::pair<QString, bool> cases[] = {
        {"/home/anna/Shots/Photo.JPEG", true},
        {"shot.png", true},
        {"/tmp/album.png/", true},
        {"/tmp/archive.png.zip", false},
        {"/tmp/images.png/readme", false},
        {"/tmp/png", false},
        {"/tmp/.png", false},
        {"", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(URLs::hasImageExtension(path), expected) << path.toStdString();
}

class UniqueFilenameTest : public KivraTest
{
protected:
    // Made after the base fixture has emptied the temporary folders.
    void SetUp() override
    {
        KivraTest::SetUp();
        m_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_folder->isValid());
    }

    // Occupies a name with an empty file. A failing ASSERT leaves only this helper, so the test
    // goes on.
    void take(const QString& name)
    {
        QFile file(m_folder->filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString unique(const QString& name) const { return URLs::uniqueFilenameInPath(name, m_folder->path()); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

TEST_F(UniqueFilenameTest, AFreeNameIsAnsweredUnchanged)
{
    EXPECT_EQ(unique("a.txt"), "a.txt");
}

TEST_F(UniqueFilenameTest, TakenNamesGetTheFirstFreeNumber)
{
    take("a.txt");
    // The number follows the whole name, and the extension is then added again.
    EXPECT_EQ(unique("a.txt"), "a.txt 1.txt");
    take("a.txt 1.txt");
    EXPECT_EQ(unique("a.txt"), "a.txt 2.txt");
    take("a.txt 3.txt");
    // Counting stops at the first gap, so 2 is answered although 3 is taken.
    EXPECT_EQ(unique("a.txt"), "a.txt 2.txt");
}

TEST_F(UniqueFilenameTest, ANameWithoutExtensionEndsInABarePoint)
{
    take("notes");
    EXPECT_EQ(unique("notes"), "notes 1.");
}

TEST_F(UniqueFilenameTest, FoldersAndDanglingLinksCountAsTaken)
{
    ASSERT_TRUE(QDir(m_folder->path()).mkdir("shots"));
    EXPECT_EQ(unique("shots"), "shots 1.");

    // Writing to the name of a link that points nowhere would create its target.
    ASSERT_TRUE(QFile::link(m_folder->filePath("elsewhere/missing.png"), m_folder->filePath("b.png")));
    // QFile::exists follows links and would call this name free.
    EXPECT_EQ(unique("b.png"), "b.png 1.png");
}

TEST_F(UniqueFilenameTest, AFolderPathWithATrailingSlashWorksTheSame)
{
    take("c.png");
    EXPECT_EQ(URLs::uniqueFilenameInPath("c.png", m_folder->path() + '/'), "c.png 1.png");
}
