#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QtGlobal>

#include <chrono>

// What decoding one clipboard entry (or one document) may cost in all, across
// every archive in it: the values read out of property lists, the bytes of
// strings and data they produce, the pixels of the images they decode, and the
// time it all takes (some graphics, text above all, cost far more to make than
// their few values say). Readers charge it as they go and stop at the first
// charge it refuses, so many small archives in one entry cannot together do
// more work than one large one. It remembers the first refusal, for the log.
class ArchiveBudget
{
public:
    ArchiveBudget(qint64 values, qint64 bytes, qint64 pixels,
                  std::chrono::milliseconds time = std::chrono::milliseconds::max());

    bool spendValues(qint64 count);
    bool spendBytes(qint64 count);
    bool spendPixels(qint64 count);
    // False once the time is up (and from then on).
    bool inTime();

    bool exhausted() const { return !m_reason.isEmpty(); }
    QString reason() const { return m_reason; }

private:
    bool spend(qint64& remaining, qint64 count, const char* what);

    qint64 m_values;
    qint64 m_bytes;
    qint64 m_pixels;
    std::chrono::milliseconds m_time;
    QDeadlineTimer m_deadline;
    int m_untilClock = 0;
    QString m_reason;
};
