// Scaling the image from the resize menu, and following window resizes: the
// graphics keep their spot on the image either way.
#include "annotate/editor/AnnotateWindowController.h"

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateImageView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/graphics/Crop.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Image.h"
#include "mainwindow/ViewerContentViewController.h"

#include <QMenu>
#include <QSlider>
#include <QWidgetAction>

#include <cmath>

namespace {

// Scales the image to a whole percentage and keeps the graphics in place on it, both then and when
// the window changes size. The resize menu is built once and brought up to date at each opening;
// its fixed entries call resizeImage directly, while its slider goes through scaleImage, which
// turns tenths into whole percentages first. resizeImage wraps the image, graphics and crop in one
// undo group. windowDidResize compares the content's size with m_oldWindowSize from the previous
// call and shifts the graphics by half the difference.
constexpr int kSliderItemTag = 999;
// The slider moves in tenths of a per cent, so its value may fall between
// whole percentages.
constexpr int kSliderSteps = 10;
const char* const kTagProperty = "tag";

// Reads the wanted percentage from whatever triggered the scaling: a menu entry keeps it in its
// data, the slider in a property that scaleImage sets beforehand. Any other sender, null included,
// gives 1.
int tagOf(const QObject* sender)
{
    if (const auto* action = qobject_cast<const QAction*>(sender))
        return action->data().toInt();
    if (qobject_cast<const QSlider*>(sender))
        return sender->property(kTagProperty).toInt();
    return 1;
}

} // namespace

void AnnotateWindowController::showResizeMenuTapped(QWidget* sender)
{
    if (!m_resizeMenu) {
        auto* menu = new QMenu(window());
        menu->setObjectName(QStringLiteral("resizeMenu"));
        for (int percent : {25, 50, 75, 100}) {
            QAction* item = menu->addAction(QStringLiteral("%1%").arg(percent));
            item->setData(percent);
            item->setCheckable(true);
            connect(item, &QAction::triggered, this, [this, item] { resizeImage(item); });
        }
        menu->addSeparator();
        auto* sliderItem = new QWidgetAction(menu);
        sliderItem->setData(kSliderItemTag);
        auto* holder = new QWidget(menu);
        holder->setFixedSize(120, 22);
        auto* slider = new QSlider(Qt::Horizontal, holder);
        slider->setObjectName(QStringLiteral("resizeSlider"));
        slider->setGeometry(10, 1, 100, 21);
        slider->setFocusPolicy(Qt::StrongFocus);
        // The menu hands the keys to its row's widget, the holder, and so to the slider.
        holder->setFocusProxy(slider);
        // In slider units this is 100 to 1000, that is 10 to 100 per cent; a single step is one
        // per cent and a page step ten.
        slider->setRange(10 * kSliderSteps, 100 * kSliderSteps);
        slider->setSingleStep(kSliderSteps);
        slider->setPageStep(10 * kSliderSteps);
        // A drag, a click on the track and the arrow keys all scale.
        connect(slider, &QSlider::valueChanged, this, [this, slider] { scaleImage(slider); });
        sliderItem->setDefaultWidget(holder);
        menu->addAction(sliderItem);
        m_resizeMenu = menu;
    }
    const Image* image = currentDocument() ? currentDocument()->image() : nullptr;
    const int scale = image ? image->scale() : 100;
    checkResizeMenuItem(scale);
    if (auto* slider = m_resizeMenu->findChild<QSlider*>(QStringLiteral("resizeSlider"))) {
        // Without the blocker, merely opening the menu could fire valueChanged and so scale the
        // image and record an undo step.
        const QSignalBlocker blocker(slider);
        slider->setValue(scale * kSliderSteps);
    }
    if (sender) {
        const QWidget* parent = sender->parentWidget();
        // sender->pos() is relative to the parent, so the parent does the mapping; the menu opens
        // at the sender's top left corner.
        m_resizeMenu->popup(parent ? parent->mapToGlobal(sender->pos()) : sender->mapToGlobal(QPoint()));
    }
}

void AnnotateWindowController::checkResizeMenuItem(int percent)
{
    if (!m_resizeMenu)
        return;
    for (QAction* item : m_resizeMenu->actions()) {
        // The slider's row and the separator are not checkable and are passed over. A percentage
        // such as 60 matches no entry and leaves them all unchecked.
        if (item->isCheckable())
            item->setChecked(item->data().toInt() == percent);
    }
}

void AnnotateWindowController::scaleImage(QSlider* slider)
{
    if (!slider)
        return;
    // Whole percentages, rounded up.
    const int percent = (slider->value() + kSliderSteps - 1) / kSliderSteps;
    // A slider value of 503 gives (503 + 9) / 10 = 51. The property has to be set before
    // resizeImage runs, because tagOf reads the percentage from it.
    slider->setProperty(kTagProperty, percent);
    resizeImage(slider);
    checkResizeMenuItem(percent);
}

void AnnotateWindowController::resizeImage(QObject* sender)
{
    Document* document = currentDocument();
    Image* image = document ? document->image() : nullptr;
    AnnotationCanvasViewController* canvas = canvasViewController();
    AnnotateImageView* imageView = canvas ? canvas->imageView() : nullptr;
    if (!image || !imageView)
        return;
    // The old scale and image size must be read before setScale, since the ratio and the shift
    // below are measured against them.
    const double s0 = image->scale();
    const int p = tagOf(sender);
    const QSizeF before = imageView->imageSize();
    const QSizeF frame = imageView->frameSize();
    // The graphics already carry the old scale, so they are scaled by the ratio: going from 50 to
    // 75 per cent gives 1.5.
    const double r = p / s0;
    UndoManager* undo = document->undoManager();
    undo->beginUndoGrouping();
    image->setScale(p);
    const QSizeF after = imageView->imageSize();
    const QPointF d((before.width() - after.width()) / 2, (before.height() - after.height()) / 2);
    const QPointF o((frame.width() - before.width()) / 2, (frame.height() - before.height()) / 2);
    // The image sits centred in the frame, so its origin moves as it shrinks. With a frame 1000
    // wide and an image going from 800 to 400, r is 0.5, o is 100, d is 200 and delta is 200 + 0.5
    // * 100 = 250. The left edge at 100 is halved to 50 and shifted to 300, which is (1000 - 400)
    // / 2.
    const QPointF delta(d.x() + (1 - r) * o.x(), d.y() + (1 - r) * o.y());
    for (Graphic* graphic : document->graphics()) {
        graphic->scaleTo(r);
        if (r != 1.0)
            graphic->translateWithDelta(delta, delta);
    }
    // The crop is reached through the canvas view and takes the same ratio inside the same undo
    // group.
    if (AnnotateCanvasView* view = canvas->canvasView(); view && view->crop())
        view->crop()->scaleTo(r);
    undo->setActionName(QStringLiteral("Scale"));
    undo->endUndoGrouping();
    if (AnnotateCanvasView* view = canvas->canvasView())
        view->update();
}

void AnnotateWindowController::windowDidResize()
{
    AnnotationCanvasViewController* canvas = canvasViewController();
    QWidget* content = m_viewer ? m_viewer->annotateContentView() : nullptr;
    AnnotateScrollView* scroll = canvas ? canvas->scrollView() : nullptr;
    AnnotateImageView* imageView = canvas ? canvas->imageView() : nullptr;
    if (!content || !scroll || !imageView) {
        // With part of the canvas missing only the content's geometry is noted; without content
        // the size is emptied, and the next call then moves nothing.
        m_oldWindowSize = content ? QRectF(content->geometry()) : QRectF();
        return;
    }
    // Canvas measures are points: widget pixels over the magnification.
    const double m = scroll->magnification() > 0 ? scroll->magnification() : 1.0;
    // At a magnification of 2, content 1000 pixels wide counts as 500 points.
    const QRectF frame(QPointF(content->geometry().topLeft()) / m, QSizeF(content->size()) / m);
    const QSizeF image = imageView->imageSize();
    const QSizeF scrollSize = QSizeF(scroll->size()) / m;
    // Once the image matches the visible area in one direction, the old size is cleared, so the
    // width test below fails and the graphics stay put for this call.
    if (image.width() == scrollSize.width() || image.height() == scrollSize.height())
        m_oldWindowSize = QRectF();
    Document* document = currentDocument();
    if (document && document->documentType() != Document::AnimatedGif) {
        // The document is never smaller than the image or the visible area, which leaves the image
        // room to be centred.
        const QSizeF documentSize(std::max(frame.width(), image.width()),
                                  std::max(scrollSize.height(), image.height()));
        scroll->setDocumentSize(documentSize);
        if (m_oldWindowSize.width() > 0) {
            // A centred image moves by half of what the window gains: from 800 to 900 points wide,
            // an image 400 wide and its graphics move by 50. An image that fills the document's
            // width does not move, so dx is 0.
            const double dx =
                image.width() < documentSize.width() ? (frame.width() - m_oldWindowSize.width()) / 2 : 0.0;
            const double dy = image.height() < documentSize.height()
                                  ? (frame.height() - m_oldWindowSize.height()) / 2
                                  : 0.0;
            if (dx != 0 || dy != 0) {
                for (Graphic* graphic : document->graphics())
                    graphic->translateWithDelta(QPointF(dx, dy), QPointF());
            }
        }
    }
    // Stored last, since the shift above needs the previous size; animated GIFs reach this line
    // too, though their graphics are not moved.
    m_oldWindowSize = frame;
}
