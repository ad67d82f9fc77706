/*
 * Scales retry back-offs and holds the request time-out in two process-wide atomics, so threads
 * may read them while a test changes them.
 */
#include "upload/StorageTiming.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<double> g_retryScale{1.0};
std::atomic_int g_requestTimeoutMs{StorageTiming::DefaultRequestTimeoutMs};
} // namespace

int StorageTiming::requestTimeoutMs()
{
    return g_requestTimeoutMs.load();
}

std::chrono::milliseconds StorageTiming::retryWait(std::chrono::milliseconds wait)
{
    // Rounded to the nearest millisecond: 1500 ms at a scale of 0.01 gives 15 ms.
    return std::chrono::milliseconds(std::llround(double(wait.count()) * g_retryScale.load()));
}

void StorageTiming::setForTesting(double retryScale, int requestTimeoutMs)
{
    g_retryScale = retryScale;
    g_requestTimeoutMs = requestTimeoutMs;
}

void StorageTiming::resetForTesting()
{
    setForTesting(1.0, DefaultRequestTimeoutMs);
}
