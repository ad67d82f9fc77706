#pragma once

#include "annotate/graphics/Graphic.h"

// A rectangle inside which the image is shown pixelated. It computes nothing
// itself: it paints its part of the pixelated copy of the whole base image that
// the editor window keeps. It has no colour, size or shadow of its own (none of
// them is settable or undoable), and lies in the lowest layer.
class Pixelate : public Graphic
{
    Q_OBJECT
public:
    Pixelate() = default;

    QString archiveClassName() const override { return QStringLiteral("Pixelate"); }
    int numberOfHandles() const override { return 4; }
    int creationSizingHandle() const override { return 2; }
    QString creationCursor() const override { return QStringLiteral("Toolbar Pixelate"); }
    QStringList keyPathsForValuesAffectingDrawingContents() const override { return {}; }
    QStringList keyPathsForValuesAffectingDrawingBounds() const override { return {handlesKey}; }

    int zIndex() const override { return 1; }
    std::optional<QCursor> cursorForHandle(int handle) const override;
    int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location) override;
    void translateWithDelta(const QPointF& delta, const QPointF& location) override;
    QStringList keyPathsForSettableValues() const override { return {}; }
    QRectF drawingBounds() const override;
    // With `isBeingEdited` false and a window showing its content, the graphic
    // stands over the centring image view and reads the copy shifted by the
    // centring offset; otherwise (export) it stands in image coordinates.
    void drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                      bool isBeingEdited) const override;
    void drawSelection(QPainter& painter, QWidget* view) const override;
    bool isContentsUnderPoint(const QPointF& point) const override;
    bool isContentsInRect(const QRectF& rect) const override;
    QStringList keysForValuesToObserveForUndo() const override { return {handlesKey}; }
    bool didGetCreated() const override;

    // The covered area, from the handles.
    QRectF rect() const { return m_rect; }
    // The part of the pixelated copy (y up, in points) painted into rect().
    QRectF sourceRect(bool isBeingEdited) const;

    // Paints the y-up source rectangle of an image with rows stored top down
    // into a y-up target rectangle. Also used by the base image.
    static void drawImageRect(QPainter& painter, const QImage& image, const QRectF& source,
                              const QRectF& target);

protected:
    void handlesDidChange() override;

private:
    QRectF m_rect;
};
