#include "recordings/SCContext.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Recordings are named by the second they start in, in a folder every session
// of the user shares: a second recording of the same second gets a name of its
// own and never writes over the first one's file.
TEST(RecordingFileNameTest, RecordingsOfOneSecondGetFilesOfTheirOwn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString base =
        folder.filePath(QStringLiteral("recordings/Kivra Recording 2026-12-17 at 09.35.33 PM"));
    const QString suffix = QStringLiteral(".mp4");

    const QString first = SCContext::reserveFilePath(base, suffix);
    EXPECT_EQ(first, base + suffix);
    ASSERT_TRUE(QFile::exists(first)) << "the folder is made and the name taken at once";
    {
        QFile file(first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the first recording");
    }
    const QString second = SCContext::reserveFilePath(base, suffix);
    const QString third = SCContext::reserveFilePath(base, suffix);
    EXPECT_EQ(second, base + QStringLiteral(" 2") + suffix);
    EXPECT_EQ(third, base + QStringLiteral(" 3") + suffix);
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the first recording"));
}
