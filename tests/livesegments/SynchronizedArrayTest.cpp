/*
 * Tests that appending an equal element leaves the list as it is, that a list of strings logs
 * itself when an append changes it while a list of URLs logs nothing, and that indexes outside the
 * list are ignored. Two tests run on one thread and check the content through snapshot() and the
 * captured log. The last has several threads append and read at once, so its final counts hold
 * only if the check for an equal element and the insertion act as one step.
 */
#include "livesegments/SynchronizedArray.h"
#include "support/LogCapture.h"

#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(SynchronizedArrayTest, TextElementsStayUniqueAndEachAdditionLogsTheList)
{
    LogCapture log;
    SynchronizedArray<QString> names;
    EXPECT_EQ(names.count(), 0);

    names.append(QStringLiteral("part00000.ts"));
    names.append(QStringLiteral("part00000.ts"));
    EXPECT_EQ(names.count(), 1);
    names.append(QStringLiteral("part00001.ts"));

    // Three appends give two lines: the repeated part00000.ts changes nothing and so logs nothing.
    QStringList logged;
    for (const auto& line : log.startingWith(QStringLiteral("[hls] ")))
        logged.append(line.message);
    EXPECT_EQ(logged, QStringList({QStringLiteral("[hls] [\"part00000.ts\"]"),
                                   QStringLiteral("[hls] [\"part00000.ts\",\"part00001.ts\"]")}));
    EXPECT_EQ(log.startingWith(QStringLiteral("[hls] ")).first().level, spdlog::level::info);

    names.remove(QStringLiteral("part00009.ts"));
    EXPECT_EQ(names.snapshot(),
              QStringList({QStringLiteral("part00000.ts"), QStringLiteral("part00001.ts")}));
    names.remove(QStringLiteral("part00000.ts"));
    EXPECT_EQ(names[0], QStringLiteral("part00001.ts"));
    names.removeAll();
    EXPECT_EQ(names.count(), 0);
}

TEST(SynchronizedArrayTest, UrlElementsAreNotLoggedAndIndexesOutsideAreHarmless)
{
    LogCapture log;
    SynchronizedArray<QUrl> files;
    const QUrl first = QUrl::fromLocalFile(QStringLiteral("/tmp/part00001.ts"));
    const QUrl second = QUrl::fromLocalFile(QStringLiteral("/tmp/part00002.ts"));
    files.append(first);
    files.append(second);
    files.append(first);
    EXPECT_TRUE(log.startingWith(QStringLiteral("[hls] ")).isEmpty());
    EXPECT_EQ(files.count(), 2);

    // Element write and update by index; a write of an equal element makes a
    // duplicate that remove() takes out whole.
    files.set(1, first);
    EXPECT_EQ(files.snapshot(), QList<QUrl>({first, first}));
    files.update(0, [&](QUrl& url) { url = second; });
    EXPECT_EQ(files.at(0), second);
    // With two elements, 5 and -1 are both outside: the writes are dropped without growing the
    // list, and reads there give a default QUrl.
    files.set(5, second);
    files.set(-1, second);
    EXPECT_EQ(files.at(7), QUrl());
    EXPECT_EQ(files.at(-1), QUrl());
    files.remove(first);
    EXPECT_EQ(files.snapshot(), QList<QUrl>({second}));
}

TEST(SynchronizedArrayTest, ThreadsThatAppendAndReadSeeEveryEarlierWrite)
{
    SynchronizedArray<QString> names;
    constexpr int Threads = 8;
    constexpr int PerThread = 100;
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic_int misses{0};
    for (int t = 0; t < Threads; ++t) {
        // The list and the counter are captured by reference, so the threads must be waited for
        // before either goes away; t is copied because the loop goes on changing it.
        threads.emplace_back(QThread::create([&names, &misses, t] {
            for (int i = 0; i < PerThread; ++i) {
                const QString name = QStringLiteral("part%1-%2.ts").arg(t).arg(i);
                names.append(name);
                // A read right after the write from the same thread sees it.
                if (!names.snapshot().contains(name) || names.count() < i + 1)
                    ++misses;
                names.append(QStringLiteral("shared.ts"));
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        ASSERT_TRUE(thread->wait(60000));
    EXPECT_EQ(misses.load(), 0);
    // 8 threads with 100 names of their own, plus the one shared name, make 801.
    EXPECT_EQ(names.count(), Threads * PerThread + 1);
    EXPECT_EQ(names.snapshot().count(QStringLiteral("shared.ts")), 1);
}

} // namespace
