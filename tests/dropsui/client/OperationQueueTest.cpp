// The drops' operation queues keep no thread once their operations are done:
// each of a queue's threads ends soon after its last operation, and a later
// operation starts one again.
#include "dropsui/client/OperationQueue.h"
#include "platform/Dispatch.h"
#include "support/PoolThreadEnd.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

TEST(OperationQueueTest, ItsThreadsEndSoonAfterTheOperationsAndLaterOperationsStillRun)
{
    OperationQueue queue(QStringLiteral("idle-operations"), 2);
    // Well above the expiry, far below the 30 s a pool keeps its threads by default.
    const std::chrono::milliseconds limit(Dispatch::IdleThreadExpiryMs + 5000);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::promise<std::shared_ptr<PoolThreadEnd>>> ran(2);
        for (auto& operation : ran)
            queue.add(QStringLiteral("watch"),
                      [&operation] { operation.set_value(PoolThreadEnd::watchCurrentThread()); });
        ASSERT_TRUE(queue.waitForDone(10000));
        QElapsedTimer idle;
        idle.start();
        for (auto& operation : ran) {
            auto watched = operation.get_future();
            ASSERT_EQ(watched.wait_for(std::chrono::seconds(1)), std::future_status::ready);
            EXPECT_TRUE(watched.get()->waitForEnd(limit))
                << "a thread still waits for operations " << idle.elapsed() << " ms after the last ended";
        }
    }
}
