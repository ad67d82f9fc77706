// The scrolling-capture feature's storage: capture folders, the seven-day
// purge, the first-use flag and the log prefix.

#include "capture/ScrollCaptureKivraFeature.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

class ScrollCaptureStorageTest : public KivraTest
{
protected:
    static QString storage() { return ScrollCaptureKivraFeature::storageFolder().toLocalFile(); }
    static QString capture(const QString& name)
    {
        const QString path = storage() + "/" + name;
        EXPECT_TRUE(QDir().mkpath(path));
        TestFiles::write(path + "/0.png", "frame");
        return path;
    }
    ScrollCaptureKivraFeature& feature = ScrollCaptureKivraFeature::shared();
};

TEST_F(ScrollCaptureStorageTest, FoldersMadeSevenDaysAgoOrEarlierArePurged)
{
    EXPECT_TRUE(storage().endsWith("com.halvex.OrvaneMacOSX/ScrollingCapture"));
    const QString old = capture("1700000000");
    const auto made = ScrollCaptureKivraFeature::creationDate(old);
    ASSERT_TRUE(made);
    EXPECT_LE(qAbs(made->secsTo(QDateTime::currentDateTime())), 5);

    // A second before the seventh day: kept.
    QString error;
    ASSERT_TRUE(feature.purgeStorage(std::nullopt, &error, made->addDays(7).addSecs(-1)));
    EXPECT_TRUE(QFileInfo::exists(old));
    // Exactly seven days: removed, with what is in it.
    ASSERT_TRUE(feature.purgeStorage(std::nullopt, &error, made->addDays(7)));
    EXPECT_FALSE(QFileInfo::exists(old));

    // One folder by its address; a folder that is not there is no error.
    const QString one = capture("1700000001");
    EXPECT_TRUE(feature.purgeStorage(QUrl::fromLocalFile(one), &error));
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_TRUE(feature.purgeStorage(QUrl::fromLocalFile(one), &error));
}

TEST_F(ScrollCaptureStorageTest, CleaningRunsInTheBackgroundAndLogs)
{
    LogCapture log;
    QDir(storage()).removeRecursively();
    feature.cleanStorage(); // no storage folder yet
    ASSERT_TRUE(log.waitFor("[ScrollingCapture] storage cleaned", 5000));
}

TEST_F(ScrollCaptureStorageTest, PreparingACaptureFolder)
{
    const QUrl folder = QUrl::fromLocalFile(storage() + "/1800000000");
    ASSERT_TRUE(feature.prepareStorage(folder));
    EXPECT_TRUE(QFileInfo(folder.toLocalFile()).isDir());
    EXPECT_EQ(feature.tempPath(), folder);

    // Something already there is left as it is.
    const QString plain = storage() + "/1800000001";
    TestFiles::write(plain, "a file");
    EXPECT_TRUE(feature.prepareStorage(QUrl::fromLocalFile(plain)));
    EXPECT_TRUE(QFileInfo(plain).isFile());

    // A plain file where a parent folder should be: failure.
    TestFiles::write(storage() + "/blocked", "a file");
    QString error;
    EXPECT_FALSE(feature.prepareStorage(QUrl::fromLocalFile(storage() + "/blocked/1800000002"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ScrollCaptureStorageTest, FirstUseFlagAndLogPrefix)
{
    EXPECT_TRUE(feature.isNewFeature());
    feature.setIsNewFeature(false);
    EXPECT_TRUE(UserDefaults::standard().boolForKey("hasSeenOnboarding.ScrollingCapture"));
    EXPECT_FALSE(feature.isNewFeature());

    LogCapture log;
    feature.log("100% sure", KivraFeature::Warning);
    feature.log("it broke", KivraFeature::Error);
    EXPECT_TRUE(log.has("[ScrollingCapture] 100% sure", spdlog::level::info));
    EXPECT_TRUE(log.has("[ScrollingCapture] it broke", spdlog::level::err));
}
