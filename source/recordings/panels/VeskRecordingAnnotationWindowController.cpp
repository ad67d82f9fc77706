/*
 * Keeps a canvas window and a tool panel in step with whether the user is drawing on the screen.
 * The parts are made on first use, and making one can make others: the canvas window brings in the
 * canvas, its window core and the picker, and the picker brings in the panel.
 * toggleAnnotationWindowKeyStatus switches the window between passing the pointer through and
 * taking it, while a repeating timer moves the mouse grab on and off the canvas. Paint events of
 * the canvas start a second, single-shot timer, which cuts the window's shape to the drawn pixels.
 */
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/graphics/Graphic.h"
#include "platform/Log.h"
#include "platform/desktop/WindowShape.h"
#include "recordings/panels/VeskRecordingAnnotationCanvasWindow.h"
#include "recordings/panels/VeskRecordingAnnotationToolPanel.h"
#include "service/VeskSegmentClient.h"

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Written by setIsDrawing and hideWindow. toggleAnnotationWindowKeyStatus leaves it alone, so it
// can differ from m_takingPointer.
bool s_isDrawing = false;
} // namespace

std::function<void(const QString&)>& VeskRecordingAnnotationWindowController::trackEvent()
{
    // Returned by reference, so assigning to the result replaces the function for the whole
    // process. The default looks the client up at each call and sends nothing when there is none.
    static std::function<void(const QString&)> track = [](const QString& event) {
        if (const auto client = VeskSegmentClient::sharedClient())
            client->trackEventForCurrentUser(event);
    };
    return track;
}

VeskRecordingAnnotationWindowController::VeskRecordingAnnotationWindowController(QObject* parent)
    : QObject(parent), m_fakeDocument(new Document(this))
{
    // While the canvas holds the mouse grab, other widgets get no mouse events of their own, so
    // the pointer's position is polled.
    m_pointerTimer.setInterval(PointerCheckMs);
    connect(&m_pointerTimer, &QTimer::timeout, this, &VeskRecordingAnnotationWindowController::followPointer);
    m_shapeTimer.setSingleShot(true);
    m_shapeTimer.setInterval(ShapeDelayMs);
    connect(&m_shapeTimer, &QTimer::timeout, this, &VeskRecordingAnnotationWindowController::updateShape);
}

VeskRecordingAnnotationWindowController::~VeskRecordingAnnotationWindowController()
{
    m_pointerTimer.stop();
    // The canvas's last events, sent while it is taken apart, stay with it.
    if (m_watchedCanvas)
        m_watchedCanvas->removeEventFilter(this);
    if (m_canvasWindow) {
        // With the callback cleared, nothing in the window's teardown can reach windowWillClose on
        // a half-destroyed controller.
        m_canvasWindow->onClose = nullptr;
        delete m_canvasWindow.data();
    }
    delete m_view.data(); // with the picker in it
}

bool VeskRecordingAnnotationWindowController::isDrawing()
{
    return s_isDrawing;
}

void VeskRecordingAnnotationWindowController::setIsDrawing(bool drawing)
{
    s_isDrawing = drawing;
}

// ---- Making the parts

VSKAnnotationToolPicker* VeskRecordingAnnotationWindowController::picker()
{
    if (!m_picker) {
        // Horizontal, cut down to the drawing tools, in recording mode; its
        // segments are built when the tool panel takes it.
        m_picker = new VSKAnnotationToolPicker(VSKSegmentedControl::Horizontal);
        m_picker->hideTools(VeskRecordingAnnotationToolPanel::hiddenTools());
        m_picker->setIsVideoAnnotation(true);
        // m_picker must be set before this call: view() then builds the panel around it instead of
        // calling back here.
        view();
    }
    return m_picker;
}

AnnotationCanvasViewController* VeskRecordingAnnotationWindowController::canvas()
{
    if (!m_canvas) {
        m_canvas = new AnnotationCanvasViewController(this);
        m_canvas->view();
        m_canvas->scrollView()->setIsVideoAnnotation(true);
        m_watchedCanvas = m_canvas->canvasView();
        // The filter sees paints, presses and keys before the canvas does; it reacts to them and
        // passes them on.
        m_watchedCanvas->installEventFilter(this);
    }
    return m_canvas;
}

AnnotateWindowCore* VeskRecordingAnnotationWindowController::canvasWC()
{
    if (!m_canvasWC)
        ensureCanvasWindow();
    return m_canvasWC;
}

void VeskRecordingAnnotationWindowController::setCanvasWC(AnnotateWindowCore* controller)
{
    m_canvasWC = controller;
}

QWidget* VeskRecordingAnnotationWindowController::canvasWindow()
{
    ensureCanvasWindow();
    return m_canvasWindow;
}

void VeskRecordingAnnotationWindowController::ensureCanvasWindow()
{
    if (m_canvasWindow)
        return;
    AnnotationCanvasViewController* canvas = this->canvas();
    m_canvasWindow = new VeskRecordingAnnotationCanvasWindow;
    m_canvasWindow->onClose = [this] { windowWillClose(); };
    auto* layout = new QVBoxLayout(m_canvasWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas->view());
    // A core set earlier through setCanvasWC is kept. Whichever core is used, the picker, canvas
    // and core are linked to each other below.
    if (!m_canvasWC) {
        m_canvasWC = new AnnotateWindowCore(m_canvasWindow);
        m_canvasWC->setAnnotationToolPicker(picker());
    }
    picker()->setAnnotateWindowController(m_canvasWC);
    m_canvasWC->setCanvasViewController(canvas);
    canvas->setAnnotateWindowCore(m_canvasWC);

    // The confinement, else the screen of the tool panel, else the primary screen.
    QRect frame = m_confinementRect;
    if (frame.isEmpty()) {
        QScreen* screen = m_view && m_view->isVisible() ? m_view->screen() : QGuiApplication::primaryScreen();
        if (screen)
            frame = screen->geometry();
    }
    if (!frame.isEmpty())
        applyFrame(frame);
    // Nothing drawn yet: nothing shows and the pointer passes through.
    m_canvasWindow->winId();
    WindowShape::setBounding(m_canvasWindow, QRegion());
    WindowShape::setClickThrough(m_canvasWindow, true);
    // Comes after the linking above, because it hands the document to the core and the canvas.
    resetDocumentWithWindow(m_canvasWindow);
    canvas->viewDidAppear();
}

QWidget* VeskRecordingAnnotationWindowController::view()
{
    if (!m_view) {
        // Whichever of view() and picker() is called first, both parts get made. Here picker()
        // sets m_picker and calls view() again; that inner call builds the panel, and this outer
        // one returns it.
        if (!m_picker) {
            picker(); // makes the panel too
            return m_view;
        }
        m_view = new VeskRecordingAnnotationToolPanel(m_picker);
        // At least 20 wider than the tools.
        const int width = qMax(m_view->sizeHint().width(), m_view->pickerFittingWidth() + 20);
        // The height never starts below 52: a hint of 46 gives 52, a hint of 60 gives 60.
        m_view->resize(width, qMax(m_view->sizeHint().height(), 52));
        if (m_picker->selectedIndex() < 0)
            m_picker->setSelectedIndex(0);
        if (m_canvasWC)
            m_picker->setAnnotateWindowController(m_canvasWC);
    }
    return m_view;
}

VeskRecordingAnnotationToolPanel* VeskRecordingAnnotationWindowController::toolPanel()
{
    view();
    return m_view;
}

// ---- Document and frame

void VeskRecordingAnnotationWindowController::resetDocument()
{
    resetDocumentWithWindow(nullptr);
}

void VeskRecordingAnnotationWindowController::resetDocumentWithWindow(QWidget* window)
{
    Q_UNUSED(window);
    Document* document = m_fakeDocument;
    QList<int> all;
    for (int i = 0; i < document->graphics().size(); ++i)
        all << i;
    // All indexes go in one call, {0, 1, 2} for three graphics, since removing them one by one
    // would shift those still to come.
    if (!all.isEmpty())
        document->removeGraphicsAtIndexes(all);
    if (m_canvasWC) {
        // The old selection pointed at graphics that have just been removed.
        m_canvasWC->setSelectionIndexes({});
        m_canvasWC->setDocument(document);
    }
    if (m_canvas && m_canvas->document() != document)
        m_canvas->setDocument(document);
    // The next switch to drawing counts as a first use again and sends the started event once
    // more.
    m_documentWasAnnotated = false;
    scheduleShapeUpdate();
}

void VeskRecordingAnnotationWindowController::applyFrame(const QRect& frame)
{
    // An empty frame is ignored and the window keeps its last geometry.
    if (!m_canvasWindow || frame.isEmpty())
        return;
    // Equal minimum and maximum sizes hold the window at the frame's size. The canvas view gets
    // the same size but starts at (0, 0), as the frame is in screen coordinates and the view's
    // geometry is relative to the window.
    m_canvasWindow->setMinimumSize(frame.size());
    m_canvasWindow->setMaximumSize(frame.size());
    m_canvasWindow->setGeometry(frame);
    if (m_canvas) {
        m_canvas->view()->setGeometry(QRect(QPoint(0, 0), frame.size()));
        m_canvas->scrollView()->setDocumentSize(QSizeF(frame.size()));
    }
    scheduleShapeUpdate();
}

void VeskRecordingAnnotationWindowController::prepareForRecordingOn(QScreen* screen)
{
    ensureCanvasWindow();
    WindowShape::setClickThrough(m_canvasWindow, true);
    // isNull() holds only for a 0 by 0 rectangle, so a stored confinement keeps its frame here and
    // the screen's full geometry is used only without one.
    if (m_confinementRect.isNull() && screen)
        applyFrame(screen->geometry());
    m_canvasWindow->show();
    m_canvasWindow->raise();
}

void VeskRecordingAnnotationWindowController::setConfinementRect(const QRect& rect, QScreen* screen)
{
    ensureCanvasWindow();
    resetDocument();
    m_confinementRect = rect;
    QRect frame = rect;
    // Only the local frame is replaced. The stored rectangle stays 0 by 0, so later calls still
    // read it as no confinement. Without a screen the frame stays empty and applyFrame ignores it.
    if (rect.width() == 0 && rect.height() == 0 && screen)
        frame = screen->availableGeometry();
    applyFrame(frame);
}

// ---- Drawing and click-through

void VeskRecordingAnnotationWindowController::toggleAnnotationWindowKeyStatus(bool drawing)
{
    updateToolsMenu(drawing);
    if (!m_canvasWindow)
        ensureCanvasWindow();
    // The one-argument setConfinementRect only stores its value, so the window may still have to
    // be moved to it here.
    if (!m_confinementRect.isNull() && m_canvasWindow->geometry() != m_confinementRect)
        applyFrame(m_confinementRect);
    if (!drawing) {
        // The cleared flag makes followPointer return early, the grab is given back, and the input
        // shape then lets clicks through. The window is not hidden, so finished drawings stay
        // visible; hideWindow takes them off the screen.
        m_takingPointer = false;
        m_pointerTimer.stop();
        releasePointer();
        WindowShape::setClickThrough(m_canvasWindow, true);
        if (m_view)
            m_view->hide();
        if (m_view)
            m_view->hideColorPopover();
        return;
    }
    m_takingPointer = true;
    WindowShape::setClickThrough(m_canvasWindow, false);
    m_canvasWindow->show();
    m_canvasWindow->raise();
    m_canvasWindow->activateWindow();
    canvas()->canvasView()->setFocus(); // the pen draws only in the focused canvas
    // A panel placed inside another window needs that window raised above the canvas, or the tools
    // would lie beneath it.
    if (m_view && m_view->window() != m_view)
        m_view->window()->raise();
    // Called directly so the grab need not wait for the first tick. The flag and show() must come
    // before it, since followPointer returns early without either.
    followPointer();
    m_pointerTimer.start();
    if (!m_documentWasAnnotated) {
        if (trackEvent())
            trackEvent()(AnnotationStartedEvent);
        m_documentWasAnnotated = true;
    }
}

void VeskRecordingAnnotationWindowController::followPointer()
{
    if (!m_takingPointer || !m_canvasWindow || !m_canvasWindow->isVisible())
        return;
    // A stroke under way keeps the pointer.
    if (m_pointerGrabbed && QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // Over another window of ours above it (the recording's panel, the notes)
    // the pointer is that window's.
    const QPoint position = QCursor::pos();
    bool overOurs = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Only windows kept above others lie over the canvas.
        if (window != m_canvasWindow && window->isVisible() && !window->isMinimized() &&
            window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
            window->frameGeometry().contains(position)) {
            overOurs = true;
            break;
        }
    }
    // Releasing the grab lets the window under the pointer get its clicks. A later tick takes the
    // grab back once the pointer has left, and m_pointerGrabbed prevents grabbing twice.
    if (overOurs)
        releasePointer();
    else if (!m_pointerGrabbed) {
        canvas()->canvasView()->grabMouse();
        m_pointerGrabbed = true;
    }
}

void VeskRecordingAnnotationWindowController::releasePointer()
{
    // The flag makes repeated calls harmless, so callers need not check whether the grab is held.
    if (!m_pointerGrabbed)
        return;
    m_pointerGrabbed = false;
    if (m_canvas && m_canvas->canvasView())
        m_canvas->canvasView()->releaseMouse();
}

void VeskRecordingAnnotationWindowController::updateToolsMenu(bool drawing)
{
    // While drawing only the tools 0 to 5 of the "Tools" menu stay enabled.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu || menu->title() != QStringLiteral("Tools"))
            continue;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // An action without data reads as 0 and so stays enabled. Tag 5 stays on while
            // drawing, tag 6 goes off, and a call with false turns both on.
            const int tag = action->data().toInt();
            action->setEnabled(!drawing || tag < 6);
        }
    }
}

void VeskRecordingAnnotationWindowController::showPicker(bool show)
{
    // view() builds the panel if needed, so m_view can be used below unchecked. hidePickers
    // instead does nothing when there is no panel.
    QWidget* panel = view();
    if (show) {
        panel->show();
        panel->raise();
        return;
    }
    panel->hide();
    m_view->hideColorPopover();
}

void VeskRecordingAnnotationWindowController::hidePickers()
{
    if (!m_view)
        return;
    m_view->hide();
    m_view->hideColorPopover();
}

void VeskRecordingAnnotationWindowController::hideWindow()
{
    // Unlike toggleAnnotationWindowKeyStatus(false), this makes no canvas window when there is
    // none, and it leaves the Tools menu and the input shape as they are.
    s_isDrawing = false;
    m_takingPointer = false;
    m_pointerTimer.stop();
    releasePointer();
    if (m_canvasWindow)
        m_canvasWindow->hide();
    hidePickers();
}

void VeskRecordingAnnotationWindowController::windowWillClose()
{
    toggleAnnotationWindowKeyStatus(false);
}

// ---- The window's shape follows the drawings

bool VeskRecordingAnnotationWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address only: asking the canvas for its view could make a
    // new one while the old one is being destroyed.
    if (watched && watched == m_watchedCanvas) {
        switch (event->type()) {
        case QEvent::Paint:
            // drawnRegion renders the canvas, which sends a paint event through this filter.
            // Without the flag each shape update would schedule the next one without end.
            if (!m_renderingShape)
                scheduleShapeUpdate();
            break;
        case QEvent::MouseButtonPress:
            // The press is not consumed, so the canvas still receives the click that puts the
            // tools away.
            hidePickers();
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                hidePickers();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void VeskRecordingAnnotationWindowController::scheduleShapeUpdate()
{
    // A running timer is not restarted, so steady painting cannot keep putting the update off.
    // Paints at 0, 5 and 12 ms share one update at about 15 ms.
    if (m_canvasWindow && !m_shapeTimer.isActive())
        m_shapeTimer.start();
}

QRegion VeskRecordingAnnotationWindowController::drawnRegion()
{
    // Reads the members instead of calling canvas() or canvasWindow(), so asking for the region
    // creates nothing.
    if (!m_canvas || !m_canvasWindow)
        return {};
    AnnotateCanvasView* view = m_canvas->canvasView();
    if (!view || view->size().isEmpty())
        return {};
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    m_renderingShape = true;
    // Empty render flags leave out the window background and child widgets, so only what the
    // canvas itself paints becomes opaque in the image.
    view->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    m_renderingShape = false;
    // The threshold makes each pixel either in or out, so faint edge pixels drop out instead of
    // leaving a dithered pattern in the shape.
    const QBitmap mask = QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither));
    QRegion region(mask);
    // Moves the region from canvas to window coordinates, then clips it to the window. With the
    // canvas at (10, 5), its pixel (3, 4) becomes (13, 9).
    return region.translated(view->mapTo(m_canvasWindow, QPoint(0, 0)))
        .intersected(QRect(QPoint(0, 0), m_canvasWindow->size()));
}

void VeskRecordingAnnotationWindowController::updateShape()
{
    if (!m_canvasWindow || !WindowShape::isAvailable())
        return;
    // With nothing drawn the region is empty and the window shows nothing, as when it was made.
    WindowShape::setBounding(m_canvasWindow, drawnRegion());
}
