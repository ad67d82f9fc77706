#pragma once

#include <QtGlobal>

#include <cmath>
#include <cstdint>

// A point or span on a media time line: value / timescale seconds. A timescale
// of 0 makes the time count as zero (the "no paused time yet" offset).
struct MediaTime
{
    qint64 value = 0;
    qint32 timescale = 0;

    static constexpr qint32 Microseconds = 1000000;

    double seconds() const { return timescale > 0 ? double(value) / double(timescale) : 0.0; }
    // The time in microseconds, rounded to the nearest.
    qint64 microseconds() const
    {
        return timescale > 0 ? qint64(std::llround(double(value) * Microseconds / double(timescale))) : 0;
    }
    static MediaTime fromMicroseconds(qint64 us) { return MediaTime{us, Microseconds}; }
    static MediaTime fromSeconds(double seconds, qint32 timescale = Microseconds)
    {
        return MediaTime{qint64(std::llround(seconds * timescale)), timescale};
    }

    // Sums and differences keep a shared timescale and otherwise work in
    // microseconds; a zero-timescale side counts as zero.
    friend MediaTime operator+(const MediaTime& a, const MediaTime& b)
    {
        if (a.timescale == b.timescale)
            return MediaTime{a.value + b.value, a.timescale};
        if (b.timescale == 0)
            return a;
        if (a.timescale == 0)
            return b;
        return fromMicroseconds(a.microseconds() + b.microseconds());
    }
    friend MediaTime operator-(const MediaTime& a, const MediaTime& b)
    {
        if (a.timescale == b.timescale)
            return MediaTime{a.value - b.value, a.timescale};
        if (b.timescale == 0)
            return a;
        return fromMicroseconds(a.microseconds() - b.microseconds());
    }
    friend bool operator==(const MediaTime& a, const MediaTime& b)
    {
        return a.value == b.value && a.timescale == b.timescale;
    }
};

// CLOCK_MONOTONIC now, the clock that stamps every captured buffer.
inline MediaTime monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MediaTime::fromMicroseconds(qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
}

// The same clock in nanoseconds, for deadlines.
inline quint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000000ull + quint64(now.tv_nsec);
}
