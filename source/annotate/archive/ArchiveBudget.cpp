/*
 * Counts down three allowances and watches a deadline for one decoding job. The charges all go
 * through spend, and the first refusal fills m_reason, after which every later charge and time
 * check fails too.
 */
#include "annotate/archive/ArchiveBudget.h"

namespace {
// Values read between two looks at the clock (a value takes well under a
// microsecond; the clock costs a few tens of nanoseconds).
constexpr int valuesPerClock = 1024;
} // namespace

ArchiveBudget::ArchiveBudget(qint64 values, qint64 bytes, qint64 pixels, std::chrono::milliseconds time)
    : m_values(values), m_bytes(bytes), m_pixels(pixels), m_time(time),
      m_deadline(time == std::chrono::milliseconds::max() ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                          : QDeadlineTimer(time))
{
}

bool ArchiveBudget::spendValues(qint64 count)
{
    if (!spend(m_values, count, "values"))
        return false;
    // Counts calls, whatever their count argument: the first 1023 skip the clock, the 1024th looks
    // at it and starts over.
    if (++m_untilClock < valuesPerClock)
        return true;
    m_untilClock = 0;
    return inTime();
}

bool ArchiveBudget::spendBytes(qint64 count)
{
    return spend(m_bytes, count, "bytes of content");
}

bool ArchiveBudget::spendPixels(qint64 count)
{
    return spend(m_pixels, count, "image pixels");
}

bool ArchiveBudget::inTime()
{
    if (exhausted())
        return false;
    if (!m_deadline.hasExpired())
        return true;
    m_reason = QStringLiteral("decoding took longer than %1 ms").arg(m_time.count());
    return false;
}

bool ArchiveBudget::spend(qint64& remaining, qint64 count, const char* what)
{
    if (exhausted())
        return false;
    // Checked before subtracting, so the remainder cannot go below zero: with 10 left, a charge of
    // 10 passes and leaves 0, while 11 is refused.
    if (count < 0 || count > remaining) {
        m_reason = QStringLiteral("more %1 than may be decoded at once").arg(QLatin1String(what));
        return false;
    }
    remaining -= count;
    return true;
}
