// Work handed to the main thread on behalf of an object: it runs while the
// object lives and is dropped once the object is gone.
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {
// Lets every queued call run.
void drainMainThread()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
} // namespace

TEST(DispatchTest, WorkForAnObjectRunsOnTheMainThreadOnlyWhileTheObjectLives)
{
    struct Case
    {
        const char* name;
        // Hands `work` over for `context` the way the case does.
        std::function<void(QObject* context, std::function<void()> work)> hand;
    };
    const auto fromWorker = [](QObject* context, std::function<void()> work) {
        std::thread worker([context, work = std::move(work)]() mutable {
            Dispatch::onMainThread(context, std::move(work));
        });
        worker.join();
    };
    const Case cases[] = {
        {"onMainThread from a worker thread", fromWorker},
        {"asyncMain on the main thread",
         [](QObject* context, std::function<void()> work) { Dispatch::asyncMain(context, std::move(work)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kept = std::make_unique<QObject>();
        auto deleted = std::make_unique<QObject>();
        std::atomic_int keptRuns{0};
        std::atomic_int deletedRuns{0};
        std::atomic_bool onMain{false};
        c.hand(kept.get(), [&] {
            ++keptRuns;
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        c.hand(deleted.get(), [&] { ++deletedRuns; });
        EXPECT_EQ(keptRuns.load(), 0) << "queued, not run in place";
        deleted.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return keptRuns.load() > 0; }, 5000));
        drainMainThread();
        EXPECT_EQ(keptRuns.load(), 1);
        EXPECT_TRUE(onMain.load());
        EXPECT_EQ(deletedRuns.load(), 0) << "the call for the deleted object was dropped";
    }
}

TEST(DispatchTest, OnTheMainThreadTheWorkRunsAtOnceAndANullObjectRunsNothing)
{
    QObject context;
    int runs = 0;
    Dispatch::onMainThread(&context, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    Dispatch::onMainThread(nullptr, [&] { runs += 10; });
    Dispatch::asyncMain(nullptr, [&] { runs += 10; });
    drainMainThread();
    EXPECT_EQ(runs, 1);
}
