/*
 * Picks the capture stream to build: the factory set for tests if there is one, else PipeWire on
 * Wayland, else X11. The factory is shared by the whole process and guarded by one lock.
 */
#include "recordings/CaptureStream.h"

#include "platform/SessionKind.h"
#include "recordings/PipeWireCaptureStream.h"
#include "recordings/X11CaptureStream.h"

#include <mutex>

namespace {
std::mutex g_factoryLock;
CaptureStream::Factory g_factory;
} // namespace

std::shared_ptr<CaptureStream> CaptureStream::make(const ContentFilter& filter,
                                                   const StreamConfiguration& configuration,
                                                   std::weak_ptr<CaptureStreamOutput> output)
{
    Factory factory;
    {
        // The factory is copied under the lock and called after its release, so a factory that
        // calls setFactoryForTesting() itself does not deadlock.
        std::lock_guard<std::mutex> guard(g_factoryLock);
        factory = g_factory;
    }
    if (factory)
        return factory(filter, configuration, std::move(output));
    // XWayland's root shows X11 windows only, on black: a Wayland session's
    // screen comes from the desktop's screen cast.
    if (SessionKind::isWayland())
        return std::make_shared<PipeWireCaptureStream>(filter, configuration, std::move(output));
    return std::make_shared<X11CaptureStream>(filter, configuration, std::move(output));
}

void CaptureStream::setFactoryForTesting(Factory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = std::move(factory);
}
