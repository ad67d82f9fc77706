#include "platform/desktop/DirectoryWatcher.h"

#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

class DirectoryWatcherTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp(); // makes the temporary folders afresh
        m_folder.emplace();
        ASSERT_TRUE(m_folder->isValid());
        folder = m_folder->path();
    }
    QString path(const QString& name) const { return folder + '/' + name; }

    QString folder;

private:
    std::optional<QTemporaryDir> m_folder;
};

TEST_F(DirectoryWatcherTest, ABurstOfChangesIsOneCall)
{
    DirectoryWatcher watcher;
    int calls = 0;
    ASSERT_TRUE(watcher.watchWithPath(folder, [&](DirectoryWatcher* from) {
        EXPECT_EQ(from, &watcher);
        ++calls;
    }));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 50; ++i)
        TestFiles::write(path(QString("f%1").arg(i)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
    EXPECT_GE(timer.elapsed(), 90);
    // Nothing changes any more: a second call would come 0.1 s after the first.
    QTest::qWait(1000);
    EXPECT_EQ(calls, 1);

    // Removals and renames are changes too; a subfolder's content is not.
    ASSERT_TRUE(QDir().mkpath(path("sub")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 10000));
    calls = 0;
    TestFiles::write(path("sub/inner"));
    QTest::qWait(1000); // a call comes 0.1 s after a change
    EXPECT_EQ(calls, 0);
    QFile::remove(path("f1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 10000));
    QFile::rename(path("f2"), path("g2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 10000));

    watcher.stop();
    TestFiles::write(path("after-stop"));
    QTest::qWait(1000); // a call comes 0.1 s after a change
    EXPECT_EQ(calls, 2);
}

TEST_F(DirectoryWatcherTest, NewEntriesAreReportedOncePerNameWhenFinishedOrMovedIn)
{
    DirectoryWatcher watcher;
    QStringList names;
    ASSERT_TRUE(watcher.watchEntriesWithPath(folder, [&](const QString& name) { names << name; }));
    QFile open(path("still-open"));
    ASSERT_TRUE(open.open(QIODevice::WriteOnly)); // made, not finished
    TestFiles::write(path("a"));
    TestFiles::write(path("a"), "again"); // twice in the burst: one call
    TestFiles::write(path("b"));
    QTemporaryDir elsewhere(QDir::homePath() + "/XXXXXX");
    TestFiles::write(elsewhere.filePath("moved"));
    ASSERT_TRUE(QFile::rename(elsewhere.filePath("moved"), path("moved")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return names.size() >= 3; }, 10000));
    EXPECT_EQ(names, (QStringList{"a", "b", "moved"}));

    // The entry finished later comes next: a name reported again would come before it.
    open.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return names.size() >= 4; }, 10000));
    EXPECT_EQ(names, (QStringList{"a", "b", "moved", "still-open"}));
}

TEST_F(DirectoryWatcherTest, AFolderThatCannotBeWatchedOrGoesAway)
{
    DirectoryWatcher watcher;
    EXPECT_FALSE(watcher.watchWithPath(path("missing"), [](DirectoryWatcher*) {}));
    TestFiles::write(path("file"));
    EXPECT_FALSE(watcher.watchWithPath(path("file"), [](DirectoryWatcher*) {}));
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(DirectoryWatcher::openWatch(QString(), DirectoryWatcher::Events::AnyChange).isValid());

    // Removed while watched: the log says so and the watch ends.
    LogCapture log;
    ASSERT_TRUE(QDir().mkpath(path("watched")));
    int calls = 0;
    ASSERT_TRUE(watcher.watchWithPath(path("watched"), [&](DirectoryWatcher*) { ++calls; }));
    ASSERT_TRUE(QDir(path("watched")).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.isWatching(); }, 10000));
    EXPECT_TRUE(log.anyContains("was removed or moved; no longer watching it"));
    const int afterRemoval = calls;
    ASSERT_TRUE(QDir().mkpath(path("watched")));
    TestFiles::write(path("watched/new"));
    TestFiles::write(path("watched/newer"));
    QTest::qWait(1000); // a call comes 0.1 s after a change
    EXPECT_EQ(calls, afterRemoval);

    // A descriptor opened elsewhere is taken over; one never taken is closed.
    auto descriptor = DirectoryWatcher::openWatch(folder, DirectoryWatcher::Events::AnyChange);
    ASSERT_TRUE(descriptor.isValid());
    ASSERT_TRUE(watcher.adopt(std::move(descriptor), folder, [&](DirectoryWatcher*) { ++calls; }));
    TestFiles::write(path("adopted"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > afterRemoval; }, 10000));
}
