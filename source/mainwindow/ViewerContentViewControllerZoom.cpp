// The drop viewer's canvas document and its zoom steps.
#include "mainwindow/ViewerContentViewController.h"

#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/ZoomToggle.h"
#include "annotate/graphics/Image.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>

// ---- The document

void ViewerContentViewController::setDocument(Document* document)
{
    m_document = document;
    // The step goes back to zero even without a canvas, and before canvasDidAppear() below, which
    // reads the base scale only at step zero.
    m_counter = 0;
    if (!m_canvasViewController)
        return;
    m_canvasViewController->setDocument(document);
    // Clearing the flag re-arms showEvent(): a document set while the viewer is hidden gets its
    // canvasDidAppear() on the next show.
    m_canvasAppeared = false;
    if (document && isVisible())
        canvasDidAppear();
    m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    // No real magnification equals -1, so the next call rewrites the title even when the new
    // document has the old one's scale.
    m_lastMagnification = -1;
    magnificationChanged();
    validateUndoAndRedo();
}

void ViewerContentViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<ViewerContentViewController> self(this);
    // The window that could not show its movie in the trim editor says so
    // once it is on the screen.
    if (m_videoEditorAlertPending)
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible())
                self->showVideoEditorAlert();
        });
    if (!m_canvasViewController || !m_document || m_canvasAppeared)
        return;
    // After the layout has given the canvas its size.
    QTimer::singleShot(0, this, [self] {
        // Checked again because the viewer may have been hidden, its document cleared or the
        // canvas already started by setDocument() before the timer ran.
        if (self && self->isVisible() && !self->m_canvasAppeared && self->m_document)
            self->canvasDidAppear();
    });
}

void ViewerContentViewController::canvasDidAppear()
{
    m_canvasAppeared = true;
    m_canvasViewController->viewDidAppear();
    // Read after viewDidAppear(), which may change the scale. At another step the magnification
    // already contains a zoom factor and would spoil the base.
    if (m_counter == 0)
        m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    magnificationChanged();
}

QSizeF ViewerContentViewController::desiredContentSize() const
{
    // Without an image only the extra width is asked for, with height zero.
    if (!m_document || !m_document->image())
        return {ExtraContentWidth, 0};
    const QSizeF image = m_document->image()->size();
    return {image.width() + ExtraContentWidth, image.height()};
}

void ViewerContentViewController::magnificationChanged()
{
    if (!m_canvasViewController)
        return;
    const double magnification = m_canvasViewController->scrollView()->magnification();
    if (magnification == m_lastMagnification)
        return;
    m_lastMagnification = magnification;
    m_zoomToggle->setText(zoomTitleForMagnification(magnification));
}

QString ViewerContentViewController::zoomTitleForMagnification(double magnification)
{
    // Truncated toward zero; the small allowance keeps 1.15 at 115 despite binary fractions.
    return QStringLiteral("%1 %").arg(int(magnification * 100 + 1e-9));
}

// ---- Zoom

double ViewerContentViewController::magnificationForStep(int step, double originalScale)
{
    // Factors apply to the base scale, not to the previous step, so errors do not pile up and step
    // 0 restores the base exactly. With a base of 0.9, step -3 gives 0.3, step -1 gives 0.6 and
    // step 3 gives 1.8. A step outside the table gives 1.0 whatever the base.
    switch (step) {
    case -3:
        return originalScale / 3;
    case -2:
        return originalScale * 0.5;
    case -1:
        return originalScale / 3 * 2;
    case 0:
        return originalScale;
    case 1:
        return originalScale * 1.25;
    case 2:
        return originalScale * 1.5;
    case 3:
        return originalScale * 2;
    default:
        return 1.0;
    }
}

void ViewerContentViewController::zoomIn()
{
    if (m_counter >= MaxZoomStep || !m_canvasViewController)
        return;
    // The base is taken again on leaving step zero, because the canvas scale may have changed
    // there without these buttons.
    if (m_counter == 0)
        m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    ++m_counter;
    m_zoomOutButton->setEnabled(true);
    setScale();
}

void ViewerContentViewController::zoomOut()
{
    if (m_counter <= MinZoomStep || !m_canvasViewController)
        return;
    if (m_counter == 0)
        m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    --m_counter;
    m_zoomInButton->setEnabled(true);
    setScale();
}

void ViewerContentViewController::setScale()
{
    // Both buttons are enabled first, then the one at its limit is disabled, so a step away from a
    // limit frees its button.
    m_zoomInButton->setEnabled(true);
    m_zoomOutButton->setEnabled(true);
    if (m_canvasViewController)
        m_canvasViewController->scrollView()->setMagnification(
            magnificationForStep(m_counter, m_originalImageScale));
    if (m_counter <= MinZoomStep)
        m_zoomOutButton->setEnabled(false);
    if (m_counter >= MaxZoomStep)
        m_zoomInButton->setEnabled(false);
}

void ViewerContentViewController::resetZoom()
{
    // Returns to the stored base scale, not to 100 percent.
    m_counter = 0;
    setScale();
}
