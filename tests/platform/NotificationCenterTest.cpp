/*
 * Checks that a post reaches the observers of its name in the order they were added, that an
 * observer goes away with its context object, and that a worker's post is delivered on the main
 * thread.
 */
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

TEST(NotificationCenterTest, DeliversByNameInOrderAndDropsObserversWithTheirContext)
{
    NotificationCenter center;
    QStringList seen;
    auto context = std::make_unique<QObject>();
    center.addObserver("a",
                       [&](const Notification& n) { seen << "first:" + n.userInfo.value("v").toString(); });
    center.addObserver(
        "a", [&](const Notification&) { seen << "second"; }, context.get());
    center.addObserver("b", [&](const Notification&) { seen << "other"; });
    center.post("a", {}, {{"v", "1"}});
    EXPECT_EQ(seen, (QStringList{"first:1", "second"}));

    // The second observer ends with its context, without any call to the center. This post has no
    // userInfo, so the missing value becomes an empty string and leaves "first:".
    context.reset();
    seen.clear();
    center.post("a");
    EXPECT_EQ(seen, (QStringList{"first:"}));
}

TEST(NotificationCenterTest, PostOnMainThreadFromAWorkerArrivesOnTheMainThread)
{
    NotificationCenter center;
    QThread* deliveredOn = nullptr;
    center.addObserver("x", [&](const Notification&) { deliveredOn = QThread::currentThread(); });
    std::unique_ptr<QThread> worker(QThread::create([&center] { center.postOnMainThread("x"); }));
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveredOn != nullptr; }, 5000));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}
