#pragma once

#include <QLabel>
#include <QPointF>
#include <QPointer>

class VeskTimeLabel;
class VeskTerminal;

// Told by a terminal of the drags the user makes with it; points are in the
// terminal's parent's coordinates.
class VeskTerminalDelegate
{
public:
    virtual ~VeskTerminalDelegate() = default;
    virtual void terminalBeganDrag(VeskTerminal* terminal, const QPointF& point) = 0;
    virtual void terminalDragged(VeskTerminal* terminal, const QPointF& point) = 0;
};

// A draggable handle on the timeline. Its "leading space" is the x of its left
// edge in its parent; moving the handle sets it.
class VeskTerminal : public QLabel
{
    Q_OBJECT

public:
    explicit VeskTerminal(QWidget* parent = nullptr);

    VeskTimeLabel* timeLabel() const { return m_timeLabel; }
    // A label in the same parent rides above the terminal, kept whole inside
    // the parent at the ends of the track.
    void setTimeLabel(VeskTimeLabel* label);
    qint64 timePosition() const { return m_timePosition; }
    void setTimePosition(qint64 milliseconds) { m_timePosition = milliseconds; }
    QPointF lastLegalMousePointLoc() const { return m_lastLegalMousePointLoc; }
    void setLastLegalMousePointLoc(const QPointF& point) { m_lastLegalMousePointLoc = point; }
    VeskTerminalDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeskTerminalDelegate* delegate) { m_delegate = delegate; }

    // The x of the left edge (fractional positions are kept between moves).
    double leadingSpace() const { return m_leadingSpace; }
    void setLeadingSpace(double x);
    // The centre of the handle in its parent.
    double centerX() const { return m_leadingSpace + 0.5 * width(); }

    void moveBy(double deltaX, const QPointF& mousePoint);
    void setCenterX(double x, const QPointF& mousePoint);
    void centerAt(double x, double y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointF pointInParent(QMouseEvent* event) const;
    void placeTimeLabel();

    QPointer<VeskTimeLabel> m_timeLabel;
    qint64 m_timePosition = 0;
    QPointF m_lastLegalMousePointLoc;
    double m_leadingSpace = 0;
    VeskTerminalDelegate* m_delegate = nullptr;
};
