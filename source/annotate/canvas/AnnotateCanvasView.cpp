/*
 * Paints a document's graphics in a widget and converts between widget coordinates, with y down,
 * and canvas points, with y up. Each paint first compares the graphics with what the last one
 * recorded and marks the changed areas of a kept picture as stale; the layer then repaints those
 * through a callback. A graphic that changes on its own is left out of that picture and drawn over
 * it, and the selection and crop marks come last. The view also tracks whether it is first
 * responder and hands dropped images to its delegate.
 */
#include "annotate/canvas/AnnotateCanvasView.h"

#include "annotate/canvas/AnnotateCanvasViewDelegate.h"
#include "annotate/canvas/AnnotationWindow.h"
#include "annotate/canvas/Document.h"
#include "annotate/graphics/Crop.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Overlay.h"
#include "annotate/graphics/Pixelate.h"
#include "annotate/graphics/Selection.h"
#include "foundation/ui/style/ViewStyle.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

// Click focus matters to focusInEvent(), which treats focus from the mouse differently from other
// focus. Mouse tracking delivers moves without a pressed button as well.
AnnotateCanvasView::AnnotateCanvasView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
}

void AnnotateCanvasView::setPointGeometry(const QSizeF& size, double magnification)
{
    m_pointSize = size;
    // The conversions divide by the magnification, so zero or a negative value falls back to 1.
    m_magnification = magnification > 0 ? magnification : 1.0;
    update();
}

// With a height of 100 and a magnification of 2, widget point (40, 60) is canvas point (20, 70).
QPointF AnnotateCanvasView::toCanvas(const QPointF& widgetPoint) const
{
    return QPointF(widgetPoint.x() / m_magnification,
                   m_pointSize.height() - widgetPoint.y() / m_magnification);
}

QRectF AnnotateCanvasView::toWidget(const QRectF& canvasRect) const
{
    const QRectF r = canvasRect.normalized();
    // The bottom() of a canvas rectangle is its largest y, hence its upper edge on screen. With a
    // height of 100 and a magnification of 2, (10, 20, 30 x 40) becomes (20, 80, 60 x 80).
    return QRectF(r.x() * m_magnification, (m_pointSize.height() - r.bottom()) * m_magnification,
                  r.width() * m_magnification, r.height() * m_magnification);
}

QRectF AnnotateCanvasView::toCanvas(const QRectF& widgetRect) const
{
    const QRectF r = widgetRect.normalized();
    return QRectF(r.x() / m_magnification, m_pointSize.height() - r.bottom() / m_magnification,
                  r.width() / m_magnification, r.height() / m_magnification);
}

QPointF AnnotateCanvasView::alignToNearestPixel(const QPointF& canvasPoint) const
{
    return ViewStyle::alignToNearestPixel(this, canvasPoint);
}

void AnnotateCanvasView::setNeedsDisplayInRect(const QRectF& canvasRect)
{
    // A zero or negative width or height counts as empty and asks for no repaint.
    if (canvasRect.isEmpty())
        return;
    // A point of margin: antialiased edges reach into the next pixel.
    update(toWidget(canvasRect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void AnnotateCanvasView::setCrop(Crop* crop)
{
    // Without this a replaced crop would go on repainting the view, and setting the same crop
    // twice would connect it twice.
    if (m_crop)
        disconnect(m_crop, nullptr, this, nullptr);
    m_crop = crop;
    if (crop)
        connect(crop, &Crop::needsDisplay, this, qOverload<>(&QWidget::update));
    update();
}

void AnnotateCanvasView::setCanvasCursor(const QCursor& cursor)
{
    m_cursor = cursor;
    setCursor(cursor);
}

namespace {
// Antialiased edges, shadows and handles reach a few pixels past a graphic's
// drawing bounds.
constexpr int marginPixels = 8;
// At most this many graphics are painted over the kept picture.
constexpr int mostPaintedOver = 6;
// Selection dots are sized in points: zoomed in, they reach further.
int margin(double magnification)
{
    // The result is in widget pixels: 8 at a magnification of 0.5 or 1, 12 at 1.5. Callers working
    // in canvas points divide it by the magnification.
    return int(std::ceil(marginPixels * std::max(1.0, magnification)));
}
} // namespace

// The index counts too, so a graphic that only moved in the stacking order is repainted.
bool AnnotateCanvasView::Painted::operator==(const Painted& other) const
{
    return stamp == other.stamp && bounds == other.bounds && color == other.color && index == other.index &&
           creating == other.creating && editing == other.editing && selected == other.selected;
}

// A difference here makes the whole kept picture stale, not just the area of one graphic.
bool AnnotateCanvasView::Scene::operator==(const Scene& other) const
{
    return pointSize == other.pointSize && magnification == other.magnification && size == other.size &&
           pixelated == other.pixelated && imageView == other.imageView;
}

// Maps canvas y to (height - y) * magnification, the inverse of toCanvas(). The painter must still
// be in widget coordinates, as the steps build on its current transform.
void AnnotateCanvasView::flipToCanvas(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_magnification, m_magnification);
    painter.translate(0, m_pointSize.height());
    painter.scale(1, -1);
}

void AnnotateCanvasView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Must come before the layer paints: it marks the stale areas and decides m_paintedOver, which
    // the callback below leaves out.
    invalidateChanges();
    // Without graphics there is nothing worth keeping.
    const QRect visible = m_painted.isEmpty() ? QRect() : visibleRegion().boundingRect();
    const bool kept = m_layer.paint(
        painter, event->rect(), visible, devicePixelRatioF(), [this](QPainter& layer, const QRect& area) {
            flipToCanvas(layer);
            const QRect device(QPoint(0, 0), m_layer.coveredArea().size());
            drawGraphics(layer, toCanvas(QRectF(area)), &m_pictures, device, m_paintedOver);
        });
    if (m_layer.coveredArea().isEmpty())
        m_pictures.keepOnly({});
    flipToCanvas(painter);
    if (!kept) {
        // No kept picture was used, so everything is drawn directly, including the graphics in
        // m_paintedOver.
        drawGraphics(painter, toCanvas(QRectF(event->rect())));
    } else if (!m_paintedOver.isEmpty()) {
        // Left out of the kept picture: painted over it, in their order.
        const QList<Graphic*> graphics = m_document->graphics();
        // The document is not null here: invalidateChanges() has just filled m_paintedOver from
        // its graphics. The first entry is the one that keeps changing, so it is drawn without the
        // picture cache; those above it may use theirs.
        for (int index = 0; index < graphics.size(); ++index)
            if (m_paintedOver.contains(graphics[index]))
                drawGraphic(painter, graphics[index], index,
                            graphics[index] == m_paintedOver.first() ? nullptr : &m_pictures, visible);
    }
    // Drawn on every paint and never into the kept picture, so a moving selection or crop makes
    // none of it stale.
    drawTopMarks(painter);
}

void AnnotateCanvasView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::ThemeChange:
        // Neither Scene nor Painted records palette, style or font, so invalidateChanges() would
        // not notice these changes.
        m_layer.invalidateAll();
        update();
        break;
    default:
        break;
    }
}

// Compares the document with the state recorded at the last paint, marks the differences as stale
// in the layer and chooses what to paint over it. The new state is stored at the end for the next
// paint.
void AnnotateCanvasView::invalidateChanges()
{
    const QList<Graphic*> graphics = m_document ? m_document->graphics() : QList<Graphic*>();
    Scene scene{m_pointSize, m_magnification, size(), 0, QSizeF()};
    for (const Graphic* graphic : graphics) {
        const AnnotationWindow* host = graphic->annotationWindow();
        if (!qobject_cast<const Pixelate*>(graphic) || !host)
            continue;
        // Taken from the first pixelation that has a window. Without one these fields keep their
        // defaults, so a new pixelated image alone does not make the picture stale.
        scene.pixelated = host->pixelatedImage().cacheKey();
        scene.imageView = host->hasContentViewController() ? host->imageViewSize() : QSizeF();
        break;
    }
    if (!(scene == m_scene)) {
        m_scene = scene;
        m_layer.invalidateAll();
    }
    const int outside = margin(m_magnification);
    const auto stale = [this, outside](const QRectF& bounds) {
        // The margin is added after the conversion because it is in widget pixels.
        if (!bounds.isEmpty())
            m_layer.invalidate(
                toWidget(bounds).toAlignedRect().adjusted(-outside, -outside, outside, outside));
    };
    QHash<const Graphic*, Painted> painted;
    painted.reserve(graphics.size());
    QList<int> changed;
    QList<QRectF> changedFrom;
    for (int index = 0; index < graphics.size(); ++index) {
        const Graphic* graphic = graphics[index];
        const Painted now{graphic->changeStamp(),
                          graphic->drawingBounds(),
                          graphic->color(),
                          index,
                          graphic == m_creatingGraphic,
                          graphic == m_text,
                          m_selectionIndexes.contains(index)};
        const auto before = m_painted.constFind(graphic);
        if (before == m_painted.cend()) {
            // A new graphic has no earlier bounds and is not counted as changed, so adding it does
            // not by itself choose it for painting over.
            stale(now.bounds);
        } else if (!(*before == now)) {
            changed << index;
            changedFrom << before->bounds;
        }
        painted.insert(graphic, now);
    }
    // A removed graphic may no longer exist: its pointer serves only as a key, and the area to
    // repaint comes from the recorded bounds.
    for (auto before = m_painted.cbegin(); before != m_painted.cend(); ++before)
        if (!painted.contains(before.key()))
            stale(before->bounds);
    // A graphic changing on its own, paint after paint (dragged, resized,
    // drawn), is left out of the kept picture and painted over it with the few
    // graphics above it that touch it: its changes then repaint no kept pixels.
    QList<const Graphic*> over;
    int first = -1;
    if (changed.size() == 1)
        first = changed.first();
    else if (changed.isEmpty() && !m_paintedOver.isEmpty())
        first = int(std::find(graphics.cbegin(), graphics.cend(), m_paintedOver.first()) - graphics.cbegin());
    if (first >= 0 && first < graphics.size()) {
        const double reach = outside / m_magnification;
        const auto below = [](const Graphic* graphic) {
            return qobject_cast<const Pixelate*>(graphic) || qobject_cast<const Overlay*>(graphic);
        };
        // Pixelations and the dimming of spotlights are painted beneath all other graphics, so
        // neither can be moved on top of the kept picture.
        bool usable = !below(graphics[first]);
        QList<QRectF> areas;
        over << graphics[first];
        areas << painted[graphics[first]].bounds.adjusted(-reach, -reach, reach, reach);
        // Each graphic taken out adds its own area to the test. If B overlaps the changing A, and
        // C overlaps only B, C is taken out as well; otherwise B would be painted over C although
        // it lies below it.
        for (int above = first + 1; above < graphics.size() && usable; ++above) {
            const QRectF bounds = painted[graphics[above]].bounds;
            if (std::none_of(areas.cbegin(), areas.cend(),
                             [&](const QRectF& a) { return a.intersects(bounds); }))
                continue;
            // The limit includes the changing graphic itself: a seventh one makes the whole set
            // unusable.
            usable = !below(graphics[above]) && over.size() < mostPaintedOver;
            over << graphics[above];
            areas << bounds.adjusted(-reach, -reach, reach, reach);
        }
        // A partial set would break the stacking order, so it is all or nothing.
        if (!usable)
            over.clear();
    }
    // A graphic that was left out and stays out has no pixels in the kept picture. Any other
    // changed one needs both areas repainted: the old to erase it, the new to show it.
    for (int i = 0; i < changed.size(); ++i) {
        const Graphic* graphic = graphics[changed[i]];
        if (over.contains(graphic) && m_paintedOver.contains(graphic))
            continue;
        stale(changedFrom[i]);
        stale(painted[graphic].bounds);
    }
    // What is painted over from now on leaves the picture; what was goes back.
    for (const Graphic* graphic : std::as_const(m_paintedOver))
        if (!over.contains(graphic) && painted.contains(graphic))
            stale(painted[graphic].bounds);
    for (const Graphic* graphic : std::as_const(over))
        if (!m_paintedOver.contains(graphic))
            stale(painted[graphic].bounds);
    m_paintedOver = over;
    m_painted = std::move(painted);
}

// Draws everything directly, without the kept picture or the picture cache. The painter must
// already be in canvas coordinates, since no flip is applied here.
void AnnotateCanvasView::drawCanvas(QPainter& painter, const QRectF& dirty) const
{
    drawGraphics(painter, dirty);
    drawTopMarks(painter);
}

// Paints in three layers: pixelations, then the dimming around the spotlights, then the remaining
// contents and the selection marks in document order. `area` is in canvas points. `leftOut`
// affects only the last layer.
void AnnotateCanvasView::drawGraphics(QPainter& painter, const QRectF& area, GraphicRasterCache* pictures,
                                      const QRect& device, const QList<const Graphic*>& leftOut) const
{
    const QList<Graphic*> graphics = m_document ? m_document->graphics() : QList<Graphic*>();
    if (pictures)
        pictures->keepOnly(graphics);
    auto* self = const_cast<AnnotateCanvasView*>(this);
    // What paints a little past its bounds into the area paints too.
    const double outside = margin(m_magnification) / m_magnification;
    const QRectF dirty = area.adjusted(-outside, -outside, outside, outside);
    painter.save();
    for (const Graphic* graphic : graphics) {
        if (!qobject_cast<const Pixelate*>(graphic) || !graphic->drawingBounds().intersects(dirty))
            continue;
        painter.save();
        graphic->drawContents(painter, self, graphic == m_creatingGraphic, graphic == m_text);
        painter.restore();
    }
    QList<const Overlay*> overlays;
    for (const Graphic* graphic : graphics)
        if (const auto* overlay = qobject_cast<const Overlay*>(graphic))
            overlays << overlay;
    if (!overlays.isEmpty())
        drawSpotlights(painter, overlays);
    for (int index = 0; index < graphics.size(); ++index) {
        const Graphic* graphic = graphics[index];
        if (leftOut.contains(graphic))
            continue;
        // A spotlight's bounds are the whole canvas for its dimming, painted
        // above; its own outline stays around its shape.
        const auto* overlay = qobject_cast<const Overlay*>(graphic);
        const double outline = overlay ? Graphic::strokeWidthForSize(overlay->size()) : 0.0;
        const QRectF bounds =
            overlay ? overlay->drawingPath().boundingRect().adjusted(-outline, -outline, outline, outline)
                    : graphic->drawingBounds();
        // The second test matters only for spotlights: a selected one is still drawn when the area
        // misses its outline but touches its wider drawing bounds.
        if (!bounds.intersects(dirty) &&
            !(m_selectionIndexes.contains(index) && graphic->drawingBounds().intersects(dirty)))
            continue;
        // Spotlight outlines are always drawn directly, never through the picture cache.
        drawGraphic(painter, graphic, index, overlay || !pictures ? nullptr : pictures, device);
    }
    painter.restore();
}

void AnnotateCanvasView::drawGraphic(QPainter& painter, const Graphic* graphic, int index,
                                     GraphicRasterCache* pictures, const QRect& device) const
{
    auto* self = const_cast<AnnotateCanvasView*>(this);
    painter.save();
    const bool creating = graphic == m_creatingGraphic;
    const bool editing = graphic == m_text;
    const auto draw = [&](QPainter& target) { graphic->drawContents(target, self, creating, editing); };
    // Pixelation is painted under the dimming; what is being created or typed
    // in changes as it paints.
    const bool live = !pictures || creating || editing;
    // Its contents are skipped, but the selection and handles below are still drawn, above the
    // dimming.
    if (qobject_cast<const Pixelate*>(graphic))
        ;
    else if (live)
        draw(painter);
    else
        pictures->paint(painter, graphic, device, draw);
    // A graphic being created or typed in shows no selection marks, even when its index is
    // selected.
    if (m_selectionIndexes.contains(index) && !editing && !creating) {
        graphic->drawSelection(painter, self);
        graphic->drawHandlesInView(painter, self);
    }
    painter.restore();
}

void AnnotateCanvasView::drawTopMarks(QPainter& painter) const
{
    auto* self = const_cast<AnnotateCanvasView*>(this);
    painter.save();
    // The crop comes second, so it covers the selection where they overlap.
    if (m_selection)
        m_selection->drawContents(painter, self);
    if (m_crop)
        m_crop->drawContents(painter, self);
    painter.restore();
}

// One dimmed area is built for all spotlights together, as dimming for each in turn would darken
// the others' cut-outs.
void AnnotateCanvasView::drawSpotlights(QPainter& painter, const QList<const Overlay*>& overlays) const
{
    QList<QPainterPath> spotlights;
    spotlights.reserve(overlays.size());
    for (const Overlay* overlay : overlays)
        spotlights << overlay->drawingPath();
    // Cutting the spotlights out of the canvas is the costly part: done again
    // only when one of them or the canvas changed.
    if (spotlights != m_spotlights || m_spotlightsSize != m_pointSize) {
        m_dimmed = Overlay::dimmedArea(spotlights, m_pointSize);
        m_spotlights = spotlights;
        m_spotlightsSize = m_pointSize;
    }
    Overlay::fillDimmedArea(painter, m_dimmed);
}

void AnnotateCanvasView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A click on the canvas makes it first responder before the press is
    // handled, so the press can create; focus given back by a closing text
    // editor counts from the next event on (the press that closed it only
    // ends the editing).
    if (event->reason() == Qt::MouseFocusReason)
        m_isFirstResponder = true;
    else
        QTimer::singleShot(0, this, [this] { m_isFirstResponder = hasFocus(); });
}

void AnnotateCanvasView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_isFirstResponder = false;
    setCanvasCursor(Qt::ArrowCursor);
}

void AnnotateCanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // Looks only at the kinds of data offered; whether a URL leads to a readable image is found
    // out in dropEvent().
    if ((mime->hasImage() || mime->hasUrls()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        update();
        return;
    }
    event->ignore();
}

void AnnotateCanvasView::dragLeaveEvent(QDragLeaveEvent* event)
{
    update();
    event->accept();
}

void AnnotateCanvasView::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // A drag that began in this view is accepted, but draws nothing and leaves the title alone.
    if (event->source() == this)
        return;
    const QMimeData* mime = event->mimeData();
    const QList<QUrl> urls = mime->urls();
    QImage image = qvariant_cast<QImage>(mime->imageData());
    // Image data in the drop wins. Otherwise the local files are tried in order until one loads; a
    // failed load leaves the image null, so the next is tried.
    if (image.isNull())
        for (const QUrl& url : urls)
            if (url.isLocalFile() && image.load(url.toLocalFile()))
                break;
    // The drop position is in widget coordinates, while the delegate is given canvas points.
    if (!image.isNull() && m_delegate)
        m_delegate->drawImage(image, toCanvas(event->position()));
    if (QWidget* top = window())
        top->setWindowTitle(urls.isEmpty() ? noNameTitle : urls.first().toString(QUrl::FullyEncoded));
}
