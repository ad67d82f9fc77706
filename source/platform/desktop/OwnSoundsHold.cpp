/*
 * Counts the living holds in a process-wide atomic; sounds are held above zero.
 */
#include "platform/desktop/OwnSoundsHold.h"

#include <atomic>

namespace {
std::atomic<int> g_holds{0};
} // namespace

OwnSoundsHold::OwnSoundsHold()
{
    ++g_holds;
}

OwnSoundsHold::~OwnSoundsHold()
{
    --g_holds;
}

bool OwnSoundsHold::isHeld()
{
    return g_holds.load() > 0;
}
