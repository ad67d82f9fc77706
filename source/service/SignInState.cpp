/*
 * Counts the open sign-ins in one process-wide atomic, so that overlapping ones keep the state
 * pending until the last is closed.
 */
#include "service/SignInState.h"

#include <atomic>

namespace {
std::atomic_int& openCount()
{
    static std::atomic_int count{0};
    return count;
}
} // namespace

void SignInState::beginPending()
{
    ++openCount();
}

void SignInState::endPending()
{
    int current = openCount().load();
    // A failed exchange reloads the current count, so the test for zero is repeated before each
    // try and the count cannot go negative.
    while (current > 0 && !openCount().compare_exchange_weak(current, current - 1)) {
    }
}

bool SignInState::isPending()
{
    return openCount().load() > 0;
}

void SignInState::reset()
{
    openCount() = 0;
}
