#pragma once

#include <QPointF>
#include <QtGlobal>

// What the terminals control tells its owner (the video editor) and asks of
// it. Times are integer milliseconds.
class VeskTerminalsControlDelegate
{
public:
    virtual ~VeskTerminalsControlDelegate() = default;
    virtual void rightTerminalWasDraggedTo(const QPointF& point, qint64 time) = 0;
    virtual void leftTerminalWasDraggedTo(const QPointF& point, qint64 time) = 0;
    // A click or drag on the timeline, at that time (not limited to the clip).
    virtual void playheadDraggedToTime(qint64 time) = 0;
    virtual qint64 clipDuration() const = 0;
};
