#include "service/ThumbnailRequestSize.h"

#include "platform/GuardedValue.h"

namespace {
GuardedValue<std::function<bool()>>& provider()
{
    static GuardedValue<std::function<bool()>> highDensity;
    return highDensity;
}
} // namespace

void ThumbnailRequestSize::setMainScreenIsHighDensity(std::function<bool()> highDensity)
{
    provider().set(std::move(highDensity));
}

QString ThumbnailRequestSize::side()
{
    const std::function<bool()> highDensity = provider().get();
    return highDensity && highDensity() ? QStringLiteral("128") : QStringLiteral("64");
}
