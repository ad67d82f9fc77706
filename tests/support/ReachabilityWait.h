#pragma once

#include "platform/NetworkReachability.h"

#include <QTest>

// The reachability once it is the one expected, or when the time limit has
// passed (what it is then, for the assertion to show).
inline NetworkReachability::Reachability settledReachability(const NetworkReachability& network,
                                                             NetworkReachability::Reachability expected)
{
    [[maybe_unused]] const bool reached =
        QTest::qWaitFor([&network, expected] { return network.reachability() == expected; }, 10000);
    return network.reachability();
}
