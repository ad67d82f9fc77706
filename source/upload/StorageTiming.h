#pragma once

#include <chrono>

// The waits of the storage uploads in one place: the time-out of each storage
// request (300 s of silence on the connection) and the scale of the retry
// back-offs. Tests shorten both; the application never changes them.
class StorageTiming
{
public:
    StorageTiming() = delete;

    static constexpr int DefaultRequestTimeoutMs = 300 * 1000;

    // How long a storage request may go without sending or receiving a byte.
    static int requestTimeoutMs();
    // A back-off wait after scaling (the full wait unless a test scaled it).
    static std::chrono::milliseconds retryWait(std::chrono::milliseconds wait);

    static void setForTesting(double retryScale, int requestTimeoutMs);
    static void resetForTesting();
};
