// Applying and discarding the crop rectangle, and growing the picture so that it
// covers the graphics drawn beside it.
#include "annotate/canvas/AnnotationCanvasViewController.h"

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateImageView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/graphics/Crop.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/Overlay.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

// Empty while no image view exists. Otherwise it is the picture's place inside the image view, the
// space that doCrop() and resizeCrop() measure in.
QRectF AnnotationCanvasViewController::currentImageRectPosition() const
{
    return m_imageView ? m_imageView->imageRect() : QRectF();
}

// Works in the order convert, cut, shift, drop, grow. Both early returns come before the undo
// group opens, so a group that is begun here is also ended here.
void AnnotationCanvasViewController::doCrop()
{
    if (!m_crop || !m_document || !m_document->image() || !m_imageView)
        return;
    const QRectF c = m_crop->frame();
    // A side under one device pixel is nothing to keep: the rectangle stays.
    const double ratio = m_canvasView->devicePixelRatioF();
    if (c.width() * ratio < 1 || c.height() * ratio < 1)
        return;
    Image* base = m_document->image();
    UndoManager* undo = undoManager();
    // The document records the picture's change and every graphic's move, so
    // undoing the group puts both back and redoing crops again.
    undo->beginUndoGrouping();
    m_imageViewSize = m_imageView->frameSize();
    m_imageViewAutoresizes = false;
    const QRectF before = currentImageRectPosition();
    // The crop's frame was copied to c beforehand, because m_crop is given up here.
    stopCrop();
    const QSizeF view = m_imageView->frameSize();
    const QSizeF image = m_imageView->imageSize();
    // Takes off the margin that centres the picture, giving picture coordinates. With a view 1000
    // wide, a picture 800 wide and a crop from x 200, the margin is 100 and r starts at 100.
    const QRectF r = c.translated(-(view.width() - image.width()) / 2, -(view.height() - image.height()) / 2);
    base->cropToRect(r);
    // The smaller picture is centred again, so the graphics must follow it. Continuing with a crop
    // 400 wide, delta is (800 - 400) / 2 - 100 = 100: a graphic at 200 goes to 300, the new left
    // edge.
    const QPointF delta((before.width() - c.width()) / 2 - r.x(), (before.height() - c.height()) / 2 - r.y());
    for (Graphic* graphic : m_document->graphics())
        graphic->translateWithDelta(delta, QPointF());
    const QRectF kept = currentImageRectPosition();
    QList<int> cut;
    const QList<Graphic*> graphics = m_document->graphics();
    // Indexes are gathered first and removed in one call, since removing inside the loop would
    // shift the later ones. A graphic whose bounds miss the picture entirely is not gathered.
    for (int i = 0; i < graphics.size(); ++i)
        if (graphics[i]->drawingBounds().intersects(kept) && !graphics[i]->isContentsInRect(kept))
            cut << i;
    if (!cut.isEmpty())
        m_document->removeGraphicsAtIndexes(cut);
    // Runs inside the group, so any growth of the picture belongs to the same undo step as the
    // crop.
    resizeCrop();
    undo->setActionName(QStringLiteral("CropImage"));
    undo->endUndoGrouping();
}

// Takes the crop rectangle away without touching the picture. It does nothing when no crop is
// shown, so callers need not check first.
void AnnotationCanvasViewController::stopCrop()
{
    if (!m_crop)
        return;
    setCrop(nullptr);
    if (m_document)
        m_document->updateChangeCount(Document::ChangeDone);
    if (m_canvasView) {
        m_canvasView->update();
        m_canvasView->setFocus();
    }
}

// Called from another thread, it queues itself on the controller's thread and returns at once, so
// such a caller can't expect the picture to have grown yet.
void AnnotationCanvasViewController::resizeCrop()
{
    if (QThread::currentThread() != thread()) {
        QTimer::singleShot(0, this, &AnnotationCanvasViewController::resizeCrop);
        return;
    }
    if (!m_document || !m_document->image() || !m_imageView || m_imageView->imageSize().isEmpty())
        return;
    const QRectF start = currentImageRectPosition();
    // The edges start at the picture and move out to each graphic that sticks out, but not past
    // the view. In a view 1000 wide, a graphic reaching 950 gives x1 = 950, and one reaching 1200
    // gives 1000.
    double x0 = start.left(), y0 = start.top(), x1 = start.right(), y1 = start.bottom();
    const double ox0 = x0, oy0 = y0, ox1 = x1, oy1 = y1;
    const QSizeF view = m_imageView->frameSize();
    for (const Graphic* graphic : m_document->graphics()) {
        const auto* overlay = qobject_cast<const Overlay*>(graphic);
        const QRectF b = overlay ? overlay->drawingPath().boundingRect() : graphic->drawingBounds();
        // y up: the rectangle's top() is its lowest edge, bottom() its highest.
        if (b.right() > x1)
            x1 = std::min(b.right(), view.width());
        if (b.bottom() > y1)
            y1 = std::min(b.bottom(), view.height());
        if (b.left() < x0)
            x0 = std::max(b.left(), 0.0);
        if (b.top() < y0)
            y0 = std::max(b.top(), 0.0);
    }
    const double w = x1 - x0;
    const double h = y1 - y0;
    const QSizeF image = m_imageView->imageSize();
    // Sizes are compared without their fractions, so going from 800 to 800.6 does not resize the
    // picture.
    if (std::trunc(image.width()) != std::trunc(w) || std::trunc(image.height()) != std::trunc(h))
        m_document->image()->cropToRectResizing(QRectF(x0, y0, w, h), QPointF(ox0, oy0));
    // Centring the grown picture moves its middle, and the graphics move back by as much. If only
    // the right edge goes from 900 to 950, the shift is -25; equal growth on both sides cancels
    // out.
    const QPointF delta(-((x0 - ox0) + (x1 - ox1)) / 2, -((y0 - oy0) + (y1 - oy1)) / 2);
    if (!delta.isNull())
        for (Graphic* graphic : m_document->graphics())
            graphic->translateWithDelta(delta, QPointF());
    m_canvasView->update();
    m_canvasView->setFocus();
}
