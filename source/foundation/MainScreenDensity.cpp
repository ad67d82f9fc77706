/*
 * Holds a replaceable callback and asks it at each query, so no answer is cached.
 */
#include "foundation/MainScreenDensity.h"

#include "platform/GuardedValue.h"

namespace {
GuardedValue<std::function<bool()>>& provider()
{
    static GuardedValue<std::function<bool()>> installed;
    return installed;
}
} // namespace

void MainScreenDensity::setProvider(std::function<bool()> isHighDensity)
{
    provider().set(std::move(isHighDensity));
}

bool MainScreenDensity::isHighDensity()
{
    const std::function<bool()> highDensity = provider().get();
    // Testing for an empty function first gives false, where calling it would throw.
    return highDensity && highDensity();
}
