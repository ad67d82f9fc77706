/*
 * Runs the sink behind real spdlog loggers and looks at the files it leaves in a folder under the
 * test root. One test restarts the sink to see how many files stay, the other moves an injected
 * clock to see when a new one is begun.
 */
#include "platform/RollingFileSink.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <spdlog/logger.h>

#include <gtest/gtest.h>

class RollingFileSinkTest : public KivraTest
{
protected:
    QString folder() const { return TestEnvironment::root() + QStringLiteral("/state/Logs"); }
};

TEST_F(RollingFileSinkTest, EveryStartBeginsAFileAndTheNewestSevenAreKept)
{
    // Starts 0 to 8 would leave nine files; keeping seven drops 0 and 1, so the newest holds
    // "start 8" and the oldest "start 2".
    for (int start = 0; start < 9; ++start) {
        auto sink = std::make_shared<RollingFileSink>(folder());
        spdlog::logger logger("test", sink);
        logger.info("start {}", start);
        logger.flush();
    }
    const QStringList files = RollingFileSink::logFilesNewestFirst(folder());
    ASSERT_EQ(files.size(), 7);
    QFile newest(files.first());
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_TRUE(newest.readAll().contains("start 8"));
    QFile oldest(files.last());
    ASSERT_TRUE(oldest.open(QIODevice::ReadOnly));
    EXPECT_TRUE(oldest.readAll().contains("start 2"));
}

TEST_F(RollingFileSinkTest, RollsAfterADayNotBefore)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    auto sink = std::make_shared<RollingFileSink>(folder());
    sink->setClockForTesting([&now] { return now; });
    spdlog::logger logger("test", sink);
    logger.info("first");
    now = now.addSecs(86399);
    logger.info("same day");
    EXPECT_EQ(RollingFileSink::logFilesNewestFirst(folder()).size(), 1);
    // The file was opened a moment after `now` was read, so the day is over
    // a second later at the latest.
    now = now.addSecs(2);
    logger.info("next day");
    EXPECT_EQ(RollingFileSink::logFilesNewestFirst(folder()).size(), 2);

    // No size limit: a long message stays whole in one file.
    logger.info(std::string(3 * 1024 * 1024, 'x'));
    logger.flush();
    // The same file already holds "next day", so a whole message of 3145728 bytes brings it
    // strictly above that size.
    EXPECT_GT(QFileInfo(sink->currentFile()).size(), 3 * 1024 * 1024);
    EXPECT_EQ(RollingFileSink::logFilesNewestFirst(folder()).size(), 2);
}
