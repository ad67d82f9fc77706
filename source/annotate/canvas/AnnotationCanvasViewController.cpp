/*
 * Ties one document at a time to a lazily built stack of views: a scroll view holds a container,
 * with the picture at the bottom and the canvas on top. Document signals and graphics' value
 * changes become repaint requests, while mouse and key events caught by the event filter become
 * canvas points and calls to the gesture and key handlers. A selection change goes the long way
 * round: the window controller stores it and posts a notification, and that notification updates
 * the canvas. Code that binds or lays out anything needs the views first, so setDocument builds
 * them before it touches the document.
 */
#include "annotate/canvas/AnnotationCanvasViewController.h"

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateImageView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/graphics/Crop.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/Selection.h"
#include "annotate/graphics/Text.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
const QString emojiNotification = QStringLiteral("CreateEmojiTextNotification");
}

AnnotationCanvasViewController::AnnotationCanvasViewController(QObject* parent) : QObject(parent) {}

AnnotationCanvasViewController::~AnnotationCanvasViewController()
{
    // The order matters. Ending a text edit can remove the text from the document, which clears
    // the selection and posts a notification, so the observers go first. The document is detached
    // last because stopEditingText still needs it for that removal.
    NotificationCenter::defaultCenter().removeObserver(this);
    stopEditingText();
    stopCrop();
    setDocument(nullptr);
    // A view no host has taken is ours.
    if (m_scrollView && !m_scrollView->parent())
        delete m_scrollView.data();
}

QWidget* AnnotationCanvasViewController::view()
{
    return scrollView();
}

AnnotateScrollView* AnnotationCanvasViewController::scrollView()
{
    if (!m_scrollView)
        loadView();
    return m_scrollView;
}

AnnotateCanvasView* AnnotationCanvasViewController::canvasView()
{
    // The scroll view stands for the whole set: loadView makes the container and the canvas along
    // with it, so this one test is enough.
    if (!m_scrollView)
        loadView();
    return m_canvasView;
}

// Builds the views without a parent; a host takes over the scroll view by giving it one. The
// observers are added here and not in the constructor, so their handlers first run when there is a
// canvas to act on.
void AnnotationCanvasViewController::loadView()
{
    m_scrollView = new AnnotateScrollView;
    m_container = new QWidget;
    m_canvasView = new AnnotateCanvasView(m_container);
    m_canvasView->setDelegateAnnotate(this);
    // The canvas handles no input of its own for this controller: its mouse and key events are
    // taken in eventFilter before the widget sees them.
    m_canvasView->installEventFilter(this);
    m_scrollView->setDocumentView(m_container);
    connect(m_scrollView, &AnnotateScrollView::documentLayoutChanged, this,
            &AnnotationCanvasViewController::layoutViews);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(
        emojiNotification, [this](const Notification& n) { createCenteredEmojiTextWithString(n); }, this);
    center.addObserver(
        VSKAnnotationToolPicker::CurrentToolChangedNotification,
        [this](const Notification& n) { currentToolChanged(n); }, this);
    center.addObserver(
        AnnotateWindowCore::SelectionIndexesChangedNotification,
        [this](const Notification& n) { selectionIndexesChanged(n); }, this);
    layoutViews();
}

// The container is the magnified document; the picture and the canvas over it
// are given its size in points, the picture its own once a crop fixed it.
void AnnotationCanvasViewController::layoutViews()
{
    if (!m_container)
        return;
    const double m = m_scrollView->magnification();
    const QSizeF document = m_scrollView->documentSize();
    const QRect all(QPoint(0, 0), m_container->size());
    m_canvasView->setGeometry(all);
    m_canvasView->setPointGeometry(document, m);
    if (m_imageView) {
        // Until a size is fixed the picture fills the document and the vertical offset below is
        // zero.
        const QSizeF frame = m_imageViewAutoresizes ? document : m_imageViewSize;
        // Widget y runs down but the document's runs up, so the height difference is put above the
        // picture to keep it at the bottom. A document 400 high with a picture 300 high at
        // magnification 2 gives y = 200. Width and height round up so that no partial pixel is cut
        // off.
        m_imageView->setGeometry(QRect(
            0, static_cast<int>(std::lround((document.height() - frame.height()) * m)),
            static_cast<int>(std::ceil(frame.width() * m)), static_cast<int>(std::ceil(frame.height() * m))));
        m_imageView->setPointGeometry(frame, m);
    }
    // The text editor is placed in widget pixels, so it has to be placed again whenever the
    // magnification or the document's size changes.
    positionTextView();
}

AnnotateWindowCore* AnnotationCanvasViewController::annotateWindowController() const
{
    return m_annotateWindowController;
}

void AnnotationCanvasViewController::setAnnotateWindowCore(AnnotateWindowCore* controller)
{
    m_annotateWindowController = controller;
}

// The controller set by hand wins. Otherwise the window is asked anew on each call, so the answer
// follows the scroll view into another window. It is null before the views exist or when the
// window has no controller, and callers must check for that.
AnnotateWindowCore* AnnotationCanvasViewController::windowController() const
{
    if (m_annotateWindowController)
        return m_annotateWindowController;
    return m_scrollView ? AnnotateWindowCore::forWindow(m_scrollView->window()) : nullptr;
}

UndoManager* AnnotationCanvasViewController::undoManager() const
{
    return m_document ? m_document->undoManager() : nullptr;
}

void AnnotationCanvasViewController::setDocument(Document* document)
{
    // The old document is let go completely before the new one is looked at, even when both are
    // the same, so no signal ends up connected twice.
    if (m_document) {
        disconnect(m_document, nullptr, this, nullptr);
        stopObservingGraphics(m_document->graphics());
        m_document = nullptr;
        if (m_canvasView)
            m_canvasView->setGraphics(nullptr);
    }
    if (!document)
        return;
    view();
    QWidget* window = m_scrollView->window();
    Image* base = document->image();
    m_originalImage = base ? base->image() : QImage();
    for (Graphic* graphic : document->graphics())
        graphic->setWindow(window);
    m_canvasView->setGraphics(document);
    // Without a usable picture the document takes the scroll view's own size.
    const QSizeF frame = base && !base->image().isNull() ? base->size() : QSizeF(m_scrollView->size());
    delete m_imageView.data();
    m_imageView = new AnnotateImageView(m_container);
    m_imageView->setImage(base);
    // A new child widget lies above its siblings, so without this the picture would cover the
    // drawings and catch the mouse. It also needs the explicit show, because a child added to a
    // visible parent starts hidden.
    m_imageView->stackUnder(m_canvasView);
    m_imageView->show();
    m_imageViewAutoresizes = true;
    m_scrollView->setDocumentSize(frame);
    connect(document, &Document::graphicsInserted, this, &AnnotationCanvasViewController::graphicsInserted);
    connect(document, &Document::graphicsRemoved, this, &AnnotationCanvasViewController::graphicsRemoved);
    m_document = document;
    // Graphics already in the document send no insertion signal, so they are passed by hand
    // through the same path as later ones.
    graphicsInserted(document->graphics());
    m_canvasView->setFocus();
    m_scrollView->scrollToTop();
}

void AnnotationCanvasViewController::fitImage()
{
    if (m_originalImage.isNull() || !m_document || !m_document->image())
        return;
    const QSizeF image = m_document->image()->size();
    const double w = image.width();
    const double h = image.height();
    const QWidget* window = m_scrollView ? m_scrollView->window() : nullptr;
    const double W = window ? window->width() : 0;
    const double H = window ? window->height() : 0;
    if (w <= 0 || h <= 0)
        return;
    // A picture that fits both ways gets 1: 300 by 100 in an 800 by 600 window makes both targets
    // 300, and min(300/100, 300/300) is 1. One of 1000 by 500 has a width target of 800 and, since
    // 500 + 185 exceeds 600, a height target of 415, so min(0.83, 0.8) gives 0.8.
    const double widthTarget = w > W ? W : std::max(h, w);
    const double heightTarget = h + 185 > H ? H - 185 : widthTarget;
    scrollView()->setMagnification(std::min(heightTarget / h, widthTarget / w));
}

void AnnotationCanvasViewController::viewDidAppear()
{
    view();
    if (m_document && m_document->image() && !m_document->image()->image().isNull()) {
        fitImage();
        // An animated picture keeps the document size that setDocument gave it.
        if (m_document->documentType() == Document::AnimatedGif)
            return;
        const QSizeF image = m_imageView->imageSize();
        // The document is at least as large as the scroll view in each direction: a 300 by 200
        // picture in an 800 by 600 view gives an 800 by 600 document, leaving room to draw around
        // it.
        m_scrollView->setDocumentSize(QSizeF(std::max(image.width(), double(m_scrollView->width())),
                                             std::max(image.height(), double(m_scrollView->height()))));
        return;
    }
    // Drawing on a recording: the whole area, never scrolled.
    m_scrollView->setIsVideoAnnotation(true);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setDocumentSize(QSizeF(m_scrollView->size()));
}

// ---- Following the document

void AnnotationCanvasViewController::graphicsInserted(const QList<Graphic*>& graphics)
{
    startObservingGraphics(graphics);
    for (const Graphic* graphic : graphics)
        m_canvasView->setNeedsDisplayInRect(graphic->drawingBounds());
}

void AnnotationCanvasViewController::graphicsRemoved(const QList<Graphic*>& graphics)
{
    stopObservingGraphics(graphics);
    for (const Graphic* graphic : graphics)
        m_canvasView->setNeedsDisplayInRect(graphic->drawingBounds());
    // stopEditingText clears m_text before it removes a text, so when its own removal leads back
    // here this test fails and the editing is not ended twice.
    if (m_text && graphics.contains(m_text.data()))
        stopEditingText();
    // The selection is kept as indexes, which would point at other graphics once some are gone, so
    // it is dropped and not adjusted.
    setSelectionIndexes({});
}

void AnnotationCanvasViewController::startObservingGraphics(const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics) {
        // Dropping an earlier connection first makes repeated calls harmless. Qt's unique
        // connections do not work with lambdas, so the check has to be made this way.
        disconnect(graphic, &Graphic::valueChanged, this, nullptr);
        connect(graphic, &Graphic::valueChanged, this,
                [this, graphic](const QString& key, const QVariant& old) {
                    if (!m_canvasView)
                        return;
                    if (key == Graphic::drawingBoundsKey) {
                        // A moved or resized graphic needs two repaints: the old area to wipe it
                        // and the new one to draw it. A change of contents alone, handled below,
                        // leaves the bounds as they were and needs one.
                        m_canvasView->setNeedsDisplayInRect(old.toRectF());
                        m_canvasView->setNeedsDisplayInRect(graphic->drawingBounds());
                        if (graphic == m_text)
                            positionTextView();
                    } else if (key == Graphic::drawingContentsKey) {
                        m_canvasView->setNeedsDisplayInRect(graphic->drawingBounds());
                    }
                });
    }
}

void AnnotationCanvasViewController::stopObservingGraphics(const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics)
        disconnect(graphic, &Graphic::valueChanged, this, nullptr);
}

void AnnotationCanvasViewController::selectionIndexesChanged(const Notification& notification)
{
    AnnotateWindowCore* controller = windowController();
    // The notification is posted under one name for all windows, so those from another window's
    // controller are ignored here.
    if (!controller || notification.object.value<QObject*>() != controller || !m_canvasView)
        return;
    m_canvasView->setSelectionIndexes(controller->selectionIndexes());
    m_canvasView->update();
}

// ---- Shared state

QList<int> AnnotationCanvasViewController::selectionIndexes() const
{
    const AnnotateWindowCore* controller = windowController();
    return controller ? controller->selectionIndexes() : QList<int>();
}

// The canvas is not told here but by the notification that follows. Without a window controller
// the indexes are dropped, and selectionIndexes answers with an empty list.
void AnnotationCanvasViewController::setSelectionIndexes(const QList<int>& indexes)
{
    if (AnnotateWindowCore* controller = windowController())
        controller->setSelectionIndexes(indexes);
}

QList<Graphic*> AnnotationCanvasViewController::selectedGraphics() const
{
    QList<Graphic*> selected;
    if (!m_document)
        return selected;
    const QList<Graphic*> graphics = m_document->graphics();
    // Indexes outside the list are skipped: a selection of 1 and 4 among three graphics yields
    // just the graphic at 1.
    for (const int index : selectionIndexes())
        if (index >= 0 && index < graphics.size())
            selected << graphics[index];
    return selected;
}

void AnnotationCanvasViewController::deSelectAllGraphics()
{
    setSelectionIndexes({});
}

// Answers -1 when there is no controller or no tool picker.
int AnnotationCanvasViewController::currentTool() const
{
    const AnnotateWindowCore* controller = windowController();
    return controller && controller->annotationToolPicker()
               ? controller->annotationToolPicker()->currentTool()
               : -1;
}

Text* AnnotationCanvasViewController::text() const
{
    return m_text;
}

// The canvas holds its own pointer to what it draws. This setter and the three below change both
// sides together, so the members should not be assigned directly.
void AnnotationCanvasViewController::setCreatingGraphic(Graphic* graphic)
{
    m_creatingGraphic = graphic;
    canvasView()->setCreatingGraphic(graphic);
}

void AnnotationCanvasViewController::setText(Text* text)
{
    m_text = text;
    canvasView()->setText(text);
}

void AnnotationCanvasViewController::setCrop(Crop* crop)
{
    // deleteLater keeps the old crop alive until control is back in the event loop, so code
    // further up the call can still use it. Setting the same crop again does not delete it.
    if (m_crop && m_crop != crop)
        m_crop->deleteLater();
    m_crop = crop;
    canvasView()->setCrop(crop);
}

void AnnotationCanvasViewController::setSelection(std::unique_ptr<Selection> selection)
{
    // The move destroys the previous selection while the canvas still points at it, so the canvas
    // must get the new pointer right away, before anything can paint.
    m_selection = std::move(selection);
    canvasView()->setSelection(m_selection.get());
}

// ---- Events of the canvas view

bool AnnotationCanvasViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A view being destroyed sends itself a last event; it is no longer of its
    // own type by then, so it is not compared with the views held here.
    if (event->type() == QEvent::Destroy)
        return QObject::eventFilter(watched, event);
    // Escape in a text's editor ends the editing, as it does on the canvas.
    if (m_text && watched == m_text->textView() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the shortcut override makes Qt deliver Escape as an ordinary key press instead
        // of firing a shortcut. The key therefore arrives here twice, and the editing ends on the
        // second, the real press.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            Log::info(QStringLiteral("[annotate] text editing ended by Escape"));
            cancelOperation();
        }
        return true;
    }
    if (watched != m_canvasView)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    // Qt sends a double click in place of the second press, so both count as a press and differ in
    // the click count passed on.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        mouseDown(pointFromEvent(mouse), event->type() == QEvent::MouseButtonDblClick ? 2 : 1,
                  mouse->modifiers());
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A move event has no button of its own, so the buttons held down tell a drag from a
        // hover.
        if (mouse->buttons() & Qt::LeftButton)
            mouseDragged(pointFromEvent(mouse));
        else
            mouseMoved(pointFromEvent(mouse));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        mouseUp();
        return true;
    case QEvent::KeyPress:
        return keyDown(static_cast<QKeyEvent*>(event));
    case QEvent::ShortcutOverride: {
        // The canvas keeps the editing keys before window shortcuts see them.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

QPointF AnnotationCanvasViewController::pointFromEvent(const QMouseEvent* event) const
{
    return m_canvasView->alignToNearestPixel(m_canvasView->toCanvas(event->position()));
}

// Serves callers that have no mouse event at hand by asking for the global cursor position.
// Without a canvas it answers (0, 0), which cannot be told from the canvas's origin.
QPointF AnnotationCanvasViewController::currentMouseLocation() const
{
    if (!m_canvasView)
        return {};
    return m_canvasView->alignToNearestPixel(
        m_canvasView->toCanvas(QPointF(m_canvasView->mapFromGlobal(QCursor::pos()))));
}
