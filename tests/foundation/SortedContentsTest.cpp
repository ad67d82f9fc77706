/*
 * Checks how numbered frame files are listed and how their paths are rewritten. The fixture fills
 * a temporary folder, lists it for one image format and compares the bare file names. A name
 * counts when the part before its first dot reads as a signed 64-bit number, and the results come
 * in number order, not text order. A folder that cannot be read gives an empty list and one logged
 * error. The path tests use no folder and pass plain strings to the URLs helpers.
 */
#include "foundation/SortedContents.h"
#include "foundation/URLs.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SortedContentsTest : public KivraTest
{
protected:
    // Makes the entries (a name ending in "/" is a folder) and lists the folder.
    QStringList listed(const QStringList& entries, ScrollingScreenshotOutputFormat format)
    {
        // Entries are added to whatever the folder already holds, so a second call in one test
        // would list the earlier files too.
        for (const QString& entry : entries) {
            if (entry.endsWith(u'/'))
                EXPECT_TRUE(QDir(m_folder.path()).mkpath(entry.chopped(1)));
            else
                TestFiles::write(m_folder.filePath(entry));
        }
        QStringList names;
        for (const QUrl& url :
             SortedContents::sortedContentsOfDirectory(QUrl::fromLocalFile(m_folder.path()), format)) {
            EXPECT_TRUE(url.isLocalFile());
            // Compares the parent of each result with the folder itself, so an entry from deeper
            // down would fail.
            EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(),
                      QFileInfo(m_folder.path()).absoluteFilePath());
            names.append(url.fileName());
        }
        return names;
    }

    // Each test gets a new fixture and so a new empty folder, which is deleted with it.
    QTemporaryDir m_folder;
};

TEST_F(SortedContentsTest, FramesOfTheFormatComeInNumberOrder)
{
    const QStringList entries = {"1.png", "10.png", "2.png", "2t.png", "3.jpg", "1.PNG", "notes.txt"};
    // "10.png" follows "2.png" because 10 is greater than 2, though as text it would come first.
    // "2t" is not a number, and "1.PNG" does not match because the extension is case-sensitive.
    EXPECT_EQ(listed(entries, ScrollingScreenshotOutputFormat::png),
              (QStringList{"1.png", "2.png", "10.png"}));
    // Lists the same folder again for the other format, where only "3.jpg" fits.
    EXPECT_EQ(SortedContents::sortedContentsOfDirectory(QUrl::fromLocalFile(m_folder.path()),
                                                        ScrollingScreenshotOutputFormat::jpg)
                  .size(),
              1);
}

TEST_F(SortedContentsTest, NamesAreReadAsSignedNumbersAndOddOnesDropped)
{
    // 1.png.png reads as 1 and comes after 1.png, as the listing gives them;
    // a folder counts like a file; the hidden name and the too-large numbers go.
    const QStringList entries = {"007.png",
                                 "-1.png",
                                 "0.png",
                                 "+5.png",
                                 "1.png.png",
                                 "1.png",
                                 ".png",
                                 "4.png/",
                                 ".hidden.png",
                                 "9223372036854775807.png",
                                 "9223372036854775808.png",
                                 "-9223372036854775808.png",
                                 "-9223372036854775809.png",
                                 "99999999999999999999.png",
                                 "+.png",
                                 "-.png",
                                 "1 .png",
                                 "+-1.png",
                                 "١.png"};
    // The 64-bit limits themselves are kept, while one step beyond, at ...808 or -...809, is
    // dropped. A plus sign and leading zeros are accepted, so "+5.png" sorts as 5 and "007.png" as
    // 7, and both keep their names. A sign alone, two signs, a space after the digit or a digit
    // outside ASCII is not a number.
    EXPECT_EQ(listed(entries, ScrollingScreenshotOutputFormat::png),
              (QStringList{"-9223372036854775808.png", "-1.png", "0.png", "1.png", "1.png.png", "4.png",
                           "+5.png", "007.png", "9223372036854775807.png"}));
}

TEST_F(SortedContentsTest, AFolderThatCannotBeReadGivesNothingAndOneErrorLine)
{
    // Two ways to fail: one path does not exist, the other exists but is not a folder.
    TestFiles::write(m_folder.filePath("plain-file"));
    for (const QString& path : {m_folder.filePath("missing"), m_folder.filePath("plain-file")}) {
        SCOPED_TRACE(path.toStdString());
        // Made anew for each path, so the count of one line belongs to that path alone.
        LogCapture log;
        EXPECT_TRUE(SortedContents::sortedContentsOfDirectory(QUrl::fromLocalFile(path),
                                                              ScrollingScreenshotOutputFormat::png)
                        .isEmpty());
        const QList<LogCapture::Line> lines = log.lines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first().level, spdlog::level::err);
        EXPECT_TRUE(
            lines.first().message.startsWith(QStringLiteral("Error reading directory: %1. ").arg(path)))
            << lines.first().message.toStdString();
        // The message must be longer than its fixed beginning, so some reason has to follow the
        // path.
        EXPECT_GT(lines.first().message.size(),
                  QStringLiteral("Error reading directory: %1. ").arg(path).size());
    }
}

TEST(PathHelpersTest, ExtensionsAreReplacedOnTheLastComponent)
{
    // Only the last extension goes, so "movie.tar.gz" becomes "movie.tar.mp4", and a dot in a
    // folder name is left alone. A leading dot starts no extension, hence ".hidden.mp4", and a
    // closing slash is dropped. The answer is null when the path has no last component, or when
    // the new extension is empty or contains a slash.
    const struct
    {
        QString path;
        QString extension;
        QString expected;
    } cases[] = {
        {"movie.tar.gz", "mp4", "movie.tar.mp4"},
        {"clip", "mp4", "clip.mp4"},
        {"/tmp/recording.mov", "mp4", "/tmp/recording.mp4"},
        {"/tmp/folder.d/clip", "ts", "/tmp/folder.d/clip.ts"},
        {"/tmp/out.d/", "m3u8", "/tmp/out.m3u8"},
        {".hidden", "mp4", ".hidden.mp4"},
        {"a..b", "mp4", "a..mp4"},
        {"", "mp4", QString()},
        {"/", "mp4", QString()},
        {"clip.mov", "", QString()},
        {"clip.mov", "a/b", QString()},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path.toStdString() + " " + item.extension.toStdString());
        const QString replaced = URLs::replaceExtensionWithExt(item.path, item.extension);
        EXPECT_EQ(replaced, item.expected);
        // Needed because a null and an empty QString compare equal.
        EXPECT_EQ(replaced.isNull(), item.expected.isNull());
    }
    EXPECT_EQ(URLs::replaceExtensionWithMP4("a.mov"), "a.mp4");
    EXPECT_EQ(URLs::replaceExtensionWithM3U8("a.mov"), "a.m3u8");
    EXPECT_EQ(URLs::replaceExtensionWithTS("a.mov"), "a.ts");
}

TEST(PathHelpersTest, TheSecondFrameNameGetsATBeforeItsExtension)
{
    // The "t" goes before the last dot, so "a.tar.gz" becomes "a.tart.gz". Without an extension
    // the dot is still added, giving "clipt.". A name such as "3t.png" no longer reads as a
    // number, so the sorted listing leaves it out.
    const std::pair<QString, QString> cases[] = {
        {"3.png", "3t.png"},
        {"/tmp/frames/12.jpg", "/tmp/frames/12t.jpg"},
        {"file:///tmp/frames/1.png", "file:///tmp/frames/1t.png"},
        {"clip", "clipt."},
        {"a.tar.gz", "a.tart.gz"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(URLs::appendingTToBaseName(name), expected) << name.toStdString();
}

} // namespace
