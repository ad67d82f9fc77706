#include "foundation/ui/windows/FullScreenSpaceSupport.h"

#include <vector>

namespace {
std::shared_ptr<FullScreenSpaceSupport>& current()
{
    static std::shared_ptr<FullScreenSpaceSupport> support = std::make_shared<FullScreenSpaceSupport>();
    return support;
}
} // namespace

FullScreenSpaceSupport& FullScreenSpaceSupport::shared()
{
    return *current();
}

void FullScreenSpaceSupport::install(std::shared_ptr<FullScreenSpaceSupport> support)
{
    // A caller may still hold the one being replaced; it is kept until exit.
    static std::vector<std::shared_ptr<FullScreenSpaceSupport>> retired;
    retired.push_back(current());
    current() = support ? std::move(support) : std::make_shared<FullScreenSpaceSupport>();
}
