// Work handed to the main thread on behalf of an object: it runs while the
// object lives and is dropped once the object is gone; worker threads end
// when their work has.
#include "platform/Dispatch.h"
#include "support/PoolThreadEnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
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

// An idle Kivra keeps no worker threads: a pool's thread ends soon after its
// last work (Qt's own default would keep it 30 s), and the next work starts
// one again.
TEST(DispatchTest, APoolThreadEndsSoonAfterItsWorkAndLaterWorkStillRuns)
{
    Dispatch::configureGlobalPool();
    SerialQueue queue(QStringLiteral("idle-serial"));
    struct Case
    {
        const char* name;
        std::function<void(std::function<void()>)> start;
    };
    const Case cases[] = {
        {"the global pool", [](std::function<void()> work) { Dispatch::background(std::move(work)); }},
        {"a serial queue", [&queue](std::function<void()> work) { queue.async(std::move(work)); }},
    };
    // Well above the expiry, far below the 30 s a pool keeps its threads by default.
    const std::chrono::milliseconds limit(Dispatch::IdleThreadExpiryMs + 5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            std::promise<std::shared_ptr<PoolThreadEnd>> ran;
            auto watched = ran.get_future();
            c.start([&ran] { ran.set_value(PoolThreadEnd::watchCurrentThread()); });
            ASSERT_EQ(watched.wait_for(std::chrono::seconds(10)), std::future_status::ready)
                << "the work ran";
            QElapsedTimer idle;
            idle.start();
            EXPECT_TRUE(watched.get()->waitForEnd(limit))
                << "its thread still waits for work " << idle.elapsed() << " ms after it ended";
        }
    }
}
