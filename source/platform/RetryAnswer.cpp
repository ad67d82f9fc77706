/*
 * Works out the wait before a retry from the kind of answer, taking a negative delay as zero.
 */
#include "platform/RetryAnswer.h"

#include <algorithm>

namespace {
// Back-off stops growing here, so a long run of retries never overflows.
constexpr std::chrono::milliseconds kLongestDelay = std::chrono::hours(1);
} // namespace

std::chrono::milliseconds RetryAnswer::delayBeforeRetry(int retriesMade) const
{
    const auto delay = std::max(m_delay, std::chrono::milliseconds::zero());
    switch (m_kind) {
    case Kind::Cancel:
        return std::chrono::milliseconds::zero();
    case Kind::Fixed:
        return delay;
    case Kind::Exponential:
        break;
    }
    auto grown = delay;
    // From 1000 ms with 3 retries made: 2000, 4000, 8000.
    for (int i = 0; i < retriesMade && grown < kLongestDelay; ++i)
        grown *= 2;
    // 40 min doubles to 80 and is cut to 60, but an initial 2 h stays 2 h.
    return std::min(grown, std::max(delay, kLongestDelay));
}
