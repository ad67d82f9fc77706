#pragma once

#include "annotate/canvas/CanvasLayer.h"
#include "annotate/canvas/Document.h"
#include "annotate/graphics/Crop.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/GraphicRasterCache.h"

#include <QColor>
#include <QCursor>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class AnnotateCanvasViewDelegate;
class Crop;
class Document;
class Graphic;
class Overlay;
class Selection;

// The transparent view over the base picture on which the graphics of a
// document are painted: the pixelation layer, one dimming for all spotlights,
// the graphics each followed by the marks of the selected ones, the rubber band
// and the crop rectangle last. Its coordinates are the document's points with y
// up; the view is magnified, so it flips and scales once in painting and in
// mapping positions. On screen it keeps what it painted below the rubber band
// and the crop as one picture (CanvasLayer), and paints again only where a
// graphic, the selection, the zoom or the appearance changed since, comparing
// each graphic's change stamp, bounds and marks with what it kept; a graphic
// changing paint after paint (dragged) is painted over that picture instead.
// It takes pictures dropped from outside and gives them to its delegate. Mouse
// and key events are its controller's (an event filter). Every reference but
// the cursor is weak.
class AnnotateCanvasView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString noNameTitle = QStringLiteral("(no name)");

    explicit AnnotateCanvasView(QWidget* parent = nullptr);

    // Size in document points and the magnification the view is shown at.
    void setPointGeometry(const QSizeF& size, double magnification);
    QSizeF pointSize() const { return m_pointSize; }
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_pointSize); }
    double magnification() const { return m_magnification; }
    // Widget pixels to document points (y up) and back.
    QPointF toCanvas(const QPointF& widgetPoint) const;
    QRectF toWidget(const QRectF& canvasRect) const;
    QRectF toCanvas(const QRectF& widgetRect) const;
    // A point rounded up to the next device pixel.
    QPointF alignToNearestPixel(const QPointF& canvasPoint) const;
    // Repaints a rectangle in document points.
    void setNeedsDisplayInRect(const QRectF& canvasRect);

    bool isFirstResponder() const { return m_isFirstResponder; }
    void setIsFirstResponder(bool isFirstResponder) { m_isFirstResponder = isFirstResponder; }

    Selection* selection() const { return m_selection; }
    void setSelection(Selection* selection) { m_selection = selection; }
    Crop* crop() const { return m_crop; }
    void setCrop(Crop* crop);
    Graphic* text() const { return m_text; }
    void setText(Graphic* text) { m_text = text; }
    Document* graphics() const { return m_document; }
    // The graphics painted are the document's, in its order.
    void setGraphics(Document* document) { m_document = document; }
    Graphic* creatingGraphic() const { return m_creatingGraphic; }
    void setCreatingGraphic(Graphic* graphic) { m_creatingGraphic = graphic; }
    QList<int> selectionIndexes() const { return m_selectionIndexes; }
    void setSelectionIndexes(const QList<int>& indexes) { m_selectionIndexes = indexes; }
    QCursor canvasCursor() const { return m_cursor; }
    void setCanvasCursor(const QCursor& cursor);
    AnnotateCanvasViewDelegate* delegateAnnotate() const { return m_delegate; }
    void setDelegateAnnotate(AnnotateCanvasViewDelegate* delegate) { m_delegate = delegate; }

    // Paints the on-screen layers for a dirty rectangle in document points; the
    // painter is already in document points, y up. Paints everything afresh.
    void drawCanvas(QPainter& painter, const QRectF& dirty) const;
    // The part of the view whose painting is kept between paints (empty when
    // none is).
    QRect keptArea() const { return m_layer.coveredArea(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What a graphic painted in the kept picture depends on.
    struct Painted
    {
        quint64 stamp = 0;
        QRectF bounds;
        QColor color;
        int index = 0;
        bool creating = false;
        bool editing = false;
        bool selected = false;

        bool operator==(const Painted& other) const;
    };
    // What every graphic's painting depends on.
    struct Scene
    {
        QSizeF pointSize;
        double magnification = 0;
        QSize size;
        qint64 pixelated = 0;
        QSizeF imageView;

        bool operator==(const Scene& other) const;
    };
    // Invalidates the kept picture where what is painted changed since it was made.
    void invalidateChanges();
    void flipToCanvas(QPainter& painter) const;
    // The graphics with their selection marks, over the pixelation and dimming;
    // with `pictures`, the unchanged ones from their kept pictures (`device`: the
    // painter's device area).
    // Those in `leftOut` are not painted.
    void drawGraphics(QPainter& painter, const QRectF& dirty, GraphicRasterCache* pictures = nullptr,
                      const QRect& device = QRect(), const QList<const Graphic*>& leftOut = {}) const;
    // One graphic at its index, with its selection marks.
    void drawGraphic(QPainter& painter, const Graphic* graphic, int index,
                     GraphicRasterCache* pictures = nullptr, const QRect& device = QRect()) const;
    // The rubber band and the crop rectangle, over everything.
    void drawTopMarks(QPainter& painter) const;
    void drawSpotlights(QPainter& painter, const QList<const Overlay*>& overlays) const;
    QSizeF m_pointSize;
    double m_magnification = 1.0;
    bool m_isFirstResponder = false;
    Selection* m_selection = nullptr;
    QPointer<Crop> m_crop;
    QPointer<Graphic> m_text;
    QPointer<Document> m_document;
    QPointer<Graphic> m_creatingGraphic;
    QList<int> m_selectionIndexes;
    QCursor m_cursor{Qt::ArrowCursor};
    AnnotateCanvasViewDelegate* m_delegate = nullptr;
    CanvasLayer m_layer;
    // Each unchanged graphic's painting, for repainting part of the layer.
    GraphicRasterCache m_pictures;
    QHash<const Graphic*, Painted> m_painted;
    Scene m_scene;
    // The graphic changing paint after paint and those above it that touch it,
    // left out of the kept picture and painted over it (compared, never
    // followed, until found among the document's graphics).
    QList<const Graphic*> m_paintedOver;
    // What repaints would otherwise compute again for unchanged spotlights.
    mutable QList<QPainterPath> m_spotlights;
    mutable QSizeF m_spotlightsSize;
    mutable QPainterPath m_dimmed;
};
