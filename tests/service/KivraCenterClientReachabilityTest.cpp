// The error reporter follows the machine's reachability: in a network
// namespace of the test's own, the shared reachability is the kernel's, and a
// link going down makes it unreachable (reports are dropped) until it is back.
#include "platform/NetlinkReachability.h"
#include "service/KivraCenterClient.h"
#include "support/NetworkNamespace.h"
#include "support/TestEnvironment.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class KivraCenterClientReachabilityTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        network = std::make_unique<NetworkNamespace>();
        ASSERT_TRUE(network->isEntered()) << network->errorString().toStdString();
        ASSERT_TRUE(network->ip(NetworkNamespace::connectedLink())) << network->errorString().toStdString();
        reachability = std::make_unique<NetlinkReachability>();
        NetworkReachability::setSharedForTesting(reachability.get());
    }
    void TearDown() override
    {
        NetworkReachability::setSharedForTesting(nullptr);
        reachability.reset();
        network.reset();
        KivraTest::TearDown();
    }

    std::unique_ptr<NetworkNamespace> network;
    std::unique_ptr<NetlinkReachability> reachability;
};

TEST_F(KivraCenterClientReachabilityTest, ALinkGoingDownMakesItUnreachableUntilItIsBack)
{
    KivraCenterClient& client = KivraCenterClient::sharedClient();
    ASSERT_TRUE(client.isReachable());

    ASSERT_TRUE(network->ip({"link set v0 down"})) << network->errorString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&client] { return !client.isReachable(); }, 10000));

    ASSERT_TRUE(network->ip({"link set v0 up", "route add default via 10.77.0.1 dev v0"}))
        << network->errorString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&client] { return client.isReachable(); }, 10000));
}
