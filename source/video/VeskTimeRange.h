#pragma once

#include <QMetaType>
#include <QtGlobal>

// A stretch of a media timeline in integer milliseconds (media times at
// timescale 1000): where it starts and how long it lasts.
struct VeskTimeRange
{
    qint64 start = 0;
    qint64 duration = 0;

    qint64 end() const { return start + duration; }
    static VeskTimeRange fromStartToEnd(qint64 start, qint64 end) { return {start, end - start}; }
    bool operator==(const VeskTimeRange&) const = default;
};

Q_DECLARE_METATYPE(VeskTimeRange)
