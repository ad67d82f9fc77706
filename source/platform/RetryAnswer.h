#pragma once

#include <chrono>

// A job's answer when its manager asks whether to run it again after a failed
// run: give up, or run again after a delay. An exponential answer doubles its
// delay with every retry already made (1 s, 2 s, 4 s, ... for an initial 1 s).
class RetryAnswer
{
public:
    static RetryAnswer cancel() { return RetryAnswer(Kind::Cancel, {}); }
    // Runs again after a fixed delay; zero runs again at once.
    static RetryAnswer after(std::chrono::milliseconds delay) { return RetryAnswer(Kind::Fixed, delay); }
    static RetryAnswer exponential(std::chrono::milliseconds initialDelay)
    {
        return RetryAnswer(Kind::Exponential, initialDelay);
    }

    bool isCancel() const { return m_kind == Kind::Cancel; }
    // The wait before the next run, given how many retries were made before it.
    std::chrono::milliseconds delayBeforeRetry(int retriesMade) const;

private:
    enum class Kind
    {
        Cancel,
        Fixed,
        Exponential
    };
    RetryAnswer(Kind kind, std::chrono::milliseconds delay) : m_kind(kind), m_delay(delay) {}

    Kind m_kind;
    std::chrono::milliseconds m_delay;
};
