/*
 * Checks where the log files live and how the two latest are joined into one text for support. The
 * tests write files into the log folder and compare the joined text, including its order, its
 * limit and what happens to undecodable bytes.
 */
#include "shell/VeskSupportManager.h"
#include "platform/RollingFileSink.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

class VeskSupportManagerTest : public KivraTest
{
protected:
    // Creates the folder when needed and replaces a file of the same name.
    void writeLog(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(VeskSupportManager::logsDirectory());
        QFile file(VeskSupportManager::logsDirectory() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(VeskSupportManagerTest, LogsGoToTheStateFolder)
{
    EXPECT_EQ(VeskSupportManager::logsDirectory(),
              TestEnvironment::root() + QStringLiteral("/state/Kivra/Logs"));
}

TEST_F(VeskSupportManagerTest, OutputLogHoldsTheSecondNewestThenTheNewest)
{
    writeLog("kivra-20260101-000000-000.log", "oldest\n");
    EXPECT_EQ(VeskSupportManager::sharedManager().get2LatestLogsFilesContent(), QStringLiteral("oldest\n"));

    writeLog("kivra-20260102-000000-000.log", "middle\n");
    writeLog("kivra-20260103-000000-000.log", "newest\n");
    EXPECT_EQ(VeskSupportManager::sharedManager().get2LatestLogsFilesContent(),
              QStringLiteral("middle\nnewest\n"));

    // Unreadable text is left out.
    writeLog("kivra-20260104-000000-000.log", QByteArray("\xff\xfe\xfd", 3));
    // The unreadable file still takes one of the two places: "middle" does not move up to fill it.
    EXPECT_EQ(VeskSupportManager::sharedManager().get2LatestLogsFilesContent(), QStringLiteral("newest\n"));
}

TEST_F(VeskSupportManagerTest, OutputLogKeepsTheLastSevenMillionCharacters)
{
    writeLog("kivra-20260102-000000-000.log", QByteArray(3000000, 'a'));
    writeLog("kivra-20260103-000000-000.log", QByteArray(5000000, 'b'));
    const QString text = VeskSupportManager::sharedManager().get2LatestLogsFilesContent();
    // Together the files hold 8000000 characters, so 999968 are cut from the front. All of them
    // come from the older file, which keeps 3000000 - 999968 = 2000032.
    ASSERT_EQ(text.size(), 7000032);
    EXPECT_EQ(text.count(QLatin1Char('a')), 2000032);
    EXPECT_TRUE(text.endsWith(QString(5000000, QLatin1Char('b'))));
}
