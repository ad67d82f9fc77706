#pragma once

#include "annotate/graphics/GraphicHandles.h"

#include <QCursor>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>

#include <optional>

class AnnotationWindow;
class QKeyEvent;
class QPainter;
class QWidget;

// The crop rectangle of the crop tool: everything outside it is dimmed, and eight
// marks on its corners and edges reshape it. It can be moved with the mouse and
// nudged with the arrow keys, and never leaves the canvas. It is not a graphic:
// not part of the document, not archived, not undoable. Handles: 0 bottom left,
// 1 bottom middle, 2 bottom right, 3 right middle, 4 top right, 5 top middle,
// 6 top left, 7 left middle (y up); -1 is the inside (move).
class Crop : public QObject
{
    Q_OBJECT
public:
    static constexpr int numberOfHandles = 8;
    static constexpr int creationSizingHandle = 4;
    static inline const QString creationCursor = QStringLiteral("Toolbar Crop");

    explicit Crop(QObject* parent = nullptr);

    // Keeps the window weakly and puts all 8 handles on the point.
    void initAtPoint(const QPointF& point, QWidget* window);
    bool acceptsFirstResponder() const { return true; }

    const GraphicHandles& handles() const { return m_handles; }
    // Stores the handles, recomputes rect() and repaints the whole canvas.
    void setHandles(const GraphicHandles& handles);
    // Corners from the rectangle; the middles of the edges on the device-pixel grid.
    void setHandlesFromRect(const QRectF& rect);

    // The mark of a handle placed at the point; a path with only its start point
    // for numbers outside 0 to 7.
    static QPainterPath handlePath(int handle, const QPointF& point);
    // The bounds of the handle's mark at its position, grown by 6 points.
    QRectF hitRectForHandle(int handle) const;
    // The mark under the point, -1 inside the rectangle, else the nearest corner
    // or edge by region.
    int handleUnderPoint(const QPointF& point) const;
    void mouseDownOnHandle(int handle, const QPointF& location);
    // Moves the grabbed mark to the (clamped) mouse location; answers the mark
    // the drag continues with (it changes when the rectangle turns over).
    int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location);
    // Keeps the rectangle under the mouse, inside the canvas, at its size.
    void translateWithDelta(const QPointF& delta, const QPointF& location);
    void scaleTo(double factor);
    // Moves by the vector (10 times with Shift), kept inside the canvas.
    void nudgeWithDelta(const QPointF& delta);
    void nudgeWithDelta(const QPointF& delta, bool shiftDown);
    void moveLeft() { nudgeWithDelta(QPointF(-1, 0)); }
    void moveRight() { nudgeWithDelta(QPointF(1, 0)); }
    void moveUp() { nudgeWithDelta(QPointF(0, 1)); }
    void moveDown() { nudgeWithDelta(QPointF(0, -1)); }
    // The arrow keys nudge; answers whether the key was one of them.
    bool handleKeyPress(QKeyEvent* event);

    // The dimming outside the rectangle and the eight marks.
    void drawContents(QPainter& painter, QWidget* view) const;
    void drawHandle(int handle, QPainter& painter, QWidget* view, const QPointF& point) const;
    // Width x height, a zero side counted as 1, above 10.
    bool didGetCreated() const;
    std::optional<QCursor> cursorForHandle(int handle) const;

    QRectF frame() const { return m_rect; }
    QRectF rect() const { return m_rect; }
    QPointF mouseDownOffset() const { return m_mouseDownOffset; }
    QWidget* window() const;
    AnnotationWindow* windowController() const;
    QWidget* canvasView() const;

signals:
    // The rectangle changed; the whole canvas needs repainting.
    void needsDisplay();

private:
    QRectF canvasBounds() const;
    // The canvas in its points, else the view's own rectangle.
    QRectF boundsIn(const QWidget* view) const;
    QPointF aligned(const QPointF& point) const;
    void setHandlesFromEdges(double left, double right, double bottom, double top);

    QRectF m_rect;
    QPointF m_mouseDownOffset;
    QPointer<QWidget> m_window;
    GraphicHandles m_handles;
};
