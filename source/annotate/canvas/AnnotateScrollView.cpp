/*
 * Scrolls and magnifies one document view inside a clip view. Changes of the document, its size,
 * the magnification, the scroll position or the area's size all lead to layoutDocument, which sets
 * the scroll bars' ranges, places the view by visibleBounds and emits documentLayoutChanged.
 * Scroll bars and widget geometry count widget pixels, visibleBounds document points, so values
 * are divided or multiplied by the magnification between them.
 */
#include "annotate/canvas/AnnotateScrollView.h"

#include "annotate/canvas/AnnotateClipView.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QPalette>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

AnnotateScrollView::AnnotateScrollView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // clipView casts the viewport without checking its type, so no other kind of widget may be set
    // as the viewport.
    setViewport(new AnnotateClipView);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Zovodazarize::isDarkMode() ? Qt::black : Qt::white);
    viewport()->setPalette(palette);
}

AnnotateClipView* AnnotateScrollView::clipView() const
{
    return static_cast<AnnotateClipView*>(viewport());
}

void AnnotateScrollView::setDocumentView(QWidget* view)
{
    m_documentView = view;
    // Qt hides a widget that gets a new parent, so the view has to be shown after this.
    if (view)
        view->setParent(viewport());
    layoutDocument();
}

void AnnotateScrollView::setDocumentSize(const QSizeF& size)
{
    m_documentSize = size;
    layoutDocument();
}

void AnnotateScrollView::setMagnification(double magnification)
{
    // clamp would let a NaN through, and it would spread to every size computed from it. The lower
    // limit also keeps visibleBounds from dividing by zero.
    if (!std::isfinite(magnification))
        return;
    m_magnification = std::clamp(magnification, minMagnification, maxMagnification);
    layoutDocument();
}

QRectF AnnotateScrollView::visibleBounds() const
{
    const QSizeF extent(viewport()->width() / m_magnification, viewport()->height() / m_magnification);
    const QRectF proposed(QPointF(horizontalScrollBar()->value() / m_magnification,
                                  verticalScrollBar()->value() / m_magnification),
                          extent);
    return AnnotateClipView::constrainBoundsRect(proposed, m_documentSize);
}

void AnnotateScrollView::scrollToTop()
{
    verticalScrollBar()->setValue(0);
    layoutDocument();
}

void AnnotateScrollView::layoutDocument()
{
    const QSize pixels(static_cast<int>(std::ceil(m_documentSize.width() * m_magnification)),
                       static_cast<int>(std::ceil(m_documentSize.height() * m_magnification)));
    const QSize visible = viewport()->size();
    // A smaller range can pull a bar's value down, which comes back through scrollContentsBy as a
    // nested layout; one change may therefore emit the signal more than once.
    horizontalScrollBar()->setRange(0, std::max(0, pixels.width() - visible.width()));
    verticalScrollBar()->setRange(0, std::max(0, pixels.height() - visible.height()));
    horizontalScrollBar()->setPageStep(visible.width());
    verticalScrollBar()->setPageStep(visible.height());
    if (m_documentView) {
        const QRectF bounds = visibleBounds();
        // A document 100 wide at magnification 2 in a viewport of 400 has visible bounds 200 wide
        // from -50, so the view is placed at 100 with a width of 200.
        m_documentView->setGeometry(static_cast<int>(std::lround(-bounds.x() * m_magnification)),
                                    static_cast<int>(std::lround(-bounds.y() * m_magnification)),
                                    pixels.width(), pixels.height());
    }
    emit documentLayoutChanged();
}

void AnnotateScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutDocument();
}

void AnnotateScrollView::scrollContentsBy(int, int)
{
    // The deltas are not needed, as the layout reads the bars' values afresh.
    layoutDocument();
}

void AnnotateScrollView::wheelEvent(QWheelEvent* event)
{
    if (m_isVideoAnnotation) {
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool AnnotateScrollView::viewportEvent(QEvent* event)
{
    // Wheel events over the viewport arrive here first; they are accepted so that they neither
    // scroll nor pass on to a parent widget.
    if (event->type() == QEvent::Wheel && m_isVideoAnnotation) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
