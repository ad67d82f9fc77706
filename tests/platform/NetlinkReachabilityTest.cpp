// Reachability from the kernel's links and routes, in a network namespace of
// the test's own where the test sets links and routes with `ip` as an
// administrator would.
#include "platform/NetlinkReachability.h"
#include "support/NetworkNamespace.h"
#include "support/ReachabilityWait.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
using Reachability = NetworkReachability::Reachability;

const QStringList Connected = NetworkNamespace::connectedLink();
} // namespace

// Each test starts in a fresh namespace with no watcher yet. A test first shapes links and routes
// through network, then calls follow(), so the watcher starts from a known state.
class NetlinkReachabilityTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        network = std::make_unique<NetworkNamespace>();
        ASSERT_TRUE(network->isEntered()) << network->errorString().toStdString();
    }
    void TearDown() override
    {
        // The watcher goes before the namespace it listens in.
        reachability.reset();
        network.reset();
        KivraTest::TearDown();
    }

    // Call it once the starting routes are in place. The spy is attached after construction, so
    // changes holds only what happens from then on, not the initial reading.
    void follow()
    {
        reachability = std::make_unique<NetlinkReachability>();
        ASSERT_TRUE(reachability->isListening());
        changes = std::make_unique<QSignalSpy>(reachability.get(), &NetworkReachability::reachabilityChanged);
    }

    std::unique_ptr<NetworkNamespace> network;
    std::unique_ptr<NetlinkReachability> reachability;
    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(NetlinkReachabilityTest, WhatTheRoutesSayAtTheStartIsKnownAtOnce)
{
    struct Case
    {
        const char* name;
        QStringList commands;
        Reachability expected;
    };
    // Each case in a namespace of its own.
    network.reset();
    // Having an address is not enough: only a usable default route counts, over IPv4 or IPv6, and
    // one through lo or of type unreachable does not. nodad skips duplicate address detection, so
    // the IPv6 address is usable immediately.
    const std::vector<Case> cases = {
        {"nothing but a loopback that is down", {}, Reachability::Disconnected},
        {"a link with an address but no route to anywhere",
         {"link add v0 type veth peer name v1", "link set v1 up", "link set v0 up",
          "addr add 10.77.0.2/24 dev v0"},
         Reachability::Disconnected},
        {"a route to anywhere through IPv4", Connected, Reachability::Online},
        {"a route to anywhere through IPv6 only",
         {"link add v0 type veth peer name v1", "link set v1 up", "link set v0 up",
          "-6 addr add fd77::2/64 dev v0 nodad", "-6 route add default via fd77::1 dev v0"},
         Reachability::Online},
        {"a route to anywhere through the loopback",
         {"link set lo up", "route add default dev lo"},
         Reachability::Disconnected},
        {"a route to anywhere that is unreachable",
         {"route add unreachable default"},
         Reachability::Disconnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkNamespace own;
        ASSERT_TRUE(own.isEntered()) << own.errorString().toStdString();
        ASSERT_TRUE(own.ip(c.commands)) << own.errorString().toStdString();
        // Built after the commands and checked with no wait or event processing, so the
        // constructor itself must have read the routes.
        const NetlinkReachability seen;
        ASSERT_TRUE(seen.isListening());
        EXPECT_EQ(seen.reachability(), c.expected);
        EXPECT_FALSE(seen.isEthernet());
    }
}

TEST_F(NetlinkReachabilityTest, LosingTheWayOutDisconnectsAndGettingItBackReconnects)
{
    struct Case
    {
        const char* name;
        QStringList lose;
        QStringList getBack;
    };
    // The cases share one namespace, so each getBack has to restore what the next case loses.
    // Setting v0 down makes the kernel drop its routes, hence the route is added again; losing
    // carrier leaves the route in place, so raising v1 is enough. Deleting v0 takes its peer
    // along, so the whole setup is rebuilt.
    const std::vector<Case> cases = {
        {"the link is set down",
         {"link set v0 down"},
         {"link set v0 up", "route add default via 10.77.0.1 dev v0"}},
        {"the far end goes down (no carrier)", {"link set v1 down"}, {"link set v1 up"}},
        {"the route to anywhere is deleted",
         {"route del default"},
         {"route add default via 10.77.0.1 dev v0"}},
        {"the link is deleted", {"link del v0"}, Connected},
    };
    ASSERT_TRUE(network->ip(Connected)) << network->errorString().toStdString();
    follow();
    ASSERT_EQ(reachability->reachability(), Reachability::Online);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes->clear();
        ASSERT_TRUE(network->ip(c.lose)) << network->errorString().toStdString();
        ASSERT_EQ(settledReachability(*reachability, Reachability::Disconnected), Reachability::Disconnected);
        // One command can cause several kernel notifications, for links and for routes, yet the
        // loss must be announced once.
        ASSERT_EQ(changes->count(), 1);
        EXPECT_EQ(changes->first().first().value<Reachability>(), Reachability::Disconnected);

        ASSERT_TRUE(network->ip(c.getBack)) << network->errorString().toStdString();
        ASSERT_EQ(settledReachability(*reachability, Reachability::Online), Reachability::Online);
        // The spy is cleared only at the start of a case, so the count is the loss plus the
        // return: 1 + 1 = 2.
        ASSERT_EQ(changes->count(), 2);
        EXPECT_EQ(changes->last().first().value<Reachability>(), Reachability::Online);
    }
}

TEST_F(NetlinkReachabilityTest, ChangesThatKeepAWayOutAnnounceNothing)
{
    // The kernel refuses a second IPv4 default route with the same metric, so the one through w0
    // carries metric 50. Its deletion repeats gateway, device and metric to leave the route
    // through v0 alone until the final command.
    ASSERT_TRUE(network->ip(Connected)) << network->errorString().toStdString();
    follow();
    ASSERT_EQ(reachability->reachability(), Reachability::Online);
    // A second way out comes and goes and an address is added: still online
    // all along. Then the last way out goes: the one change announced, seen
    // after every notification before it was read.
    ASSERT_TRUE(
        network->ip({"link add w0 type veth peer name w1", "link set w1 up", "link set w0 up",
                     "addr add 10.78.0.2/24 dev w0", "route add default via 10.78.0.1 dev w0 metric 50",
                     "addr add 10.77.0.3/24 dev v0", "route del default via 10.78.0.1 dev w0 metric 50",
                     "link del w0", "route del default"}))
        << network->errorString().toStdString();
    ASSERT_EQ(settledReachability(*reachability, Reachability::Disconnected), Reachability::Disconnected);
    ASSERT_EQ(changes->count(), 1);
    EXPECT_EQ(changes->first().first().value<Reachability>(), Reachability::Disconnected);
}
