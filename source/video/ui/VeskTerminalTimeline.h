#pragma once

#include <QPointF>
#include <QWidget>

// Told of clicks and drags on the timeline strip, in the strip's parent's
// coordinates.
class VeskTerminalTimelineDelegate
{
public:
    virtual ~VeskTerminalTimelineDelegate() = default;
    virtual void timelineClickedOrDraggedAtMousePoint(const QPointF& point) = 0;
};

// The strip under the terminals; a click or drag on it moves the playhead.
class VeskTerminalTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit VeskTerminalTimeline(QWidget* parent = nullptr);

    VeskTerminalTimelineDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeskTerminalTimelineDelegate* delegate) { m_delegate = delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void report(QMouseEvent* event);

    VeskTerminalTimelineDelegate* m_delegate = nullptr;
};
