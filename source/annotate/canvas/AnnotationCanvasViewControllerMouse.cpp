// Mouse editing of the canvas: creating, selecting, moving, resizing, the rubber
// band and the crop rectangle, the cursor, and fading drawings on a recording.
#include "annotate/canvas/AnnotationCanvasViewController.h"

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationTool.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/graphics/Arrow.h"
#include "annotate/graphics/ArrowLine.h"
#include "annotate/graphics/ArrowNormal.h"
#include "annotate/graphics/Crop.h"
#include "annotate/graphics/Highlighter.h"
#include "annotate/graphics/OverlayCircle.h"
#include "annotate/graphics/OverlayRectangle.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/Pixelate.h"
#include "annotate/graphics/Selection.h"
#include "annotate/graphics/ShapeCircle.h"
#include "annotate/graphics/ShapeRectangle.h"
#include "annotate/graphics/Text.h"
#include "annotate/graphics/VeskImage.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QTimer>

namespace {
// fadeOut() reads 0 as the short wait and 1 as the long one.
const QString fadeOutTimeKey = QStringLiteral("RecordingAnnotationFadeOutTime");

// These two tools are the ones for which a press may only clear the selection instead of drawing.
bool isPenOrText(int tool)
{
    return tool == int(AnnotationTool::pen) || tool == int(AnnotationTool::text);
}
} // namespace

// An empty name, given for -1, makes mouseDown() create nothing. Numbers without a case of their
// own, such as 11 (emoji), fall back to "Arrow".
QString AnnotationCanvasViewController::graphicClassForTool(int tool)
{
    switch (tool) {
    case -1:
        return {};
    case int(AnnotationTool::arrow):
        return QStringLiteral("ArrowNormal");
    case int(AnnotationTool::line):
        return QStringLiteral("ArrowLine");
    case int(AnnotationTool::pen):
        return QStringLiteral("Pen");
    case int(AnnotationTool::highlighter):
        return QStringLiteral("Highlighter");
    case int(AnnotationTool::oval):
        return QStringLiteral("ShapeCircle");
    case int(AnnotationTool::rectangle):
        return QStringLiteral("ShapeRectangle");
    case int(AnnotationTool::text):
        return QStringLiteral("Text");
    case int(AnnotationTool::crop):
        return QStringLiteral("Crop");
    case int(AnnotationTool::pixelate):
        return QStringLiteral("Pixelate");
    case int(AnnotationTool::spotlightCircle):
        return QStringLiteral("OverlayCircle");
    case int(AnnotationTool::spotlightRectangle):
        return QStringLiteral("OverlayRectangle");
    default:
        return QStringLiteral("Arrow");
    }
}

// Knows every name graphicClassForTool() can give except "Crop" and the empty one, which
// mouseDown() handles before calling. A new name must be added in both places, because mouseDown()
// uses the result without a null check.
std::unique_ptr<Graphic> AnnotationCanvasViewController::makeGraphic(const QString& name)
{
    if (name == QLatin1String("ArrowNormal"))
        return std::make_unique<ArrowNormal>();
    if (name == QLatin1String("ArrowLine"))
        return std::make_unique<ArrowLine>();
    if (name == QLatin1String("Pen"))
        return std::make_unique<Pen>();
    if (name == QLatin1String("Highlighter"))
        return std::make_unique<Highlighter>();
    if (name == QLatin1String("ShapeCircle"))
        return std::make_unique<ShapeCircle>();
    if (name == QLatin1String("ShapeRectangle"))
        return std::make_unique<ShapeRectangle>();
    if (name == QLatin1String("Text"))
        return std::make_unique<Text>();
    if (name == QLatin1String("Pixelate"))
        return std::make_unique<Pixelate>();
    if (name == QLatin1String("OverlayCircle"))
        return std::make_unique<OverlayCircle>();
    if (name == QLatin1String("OverlayRectangle"))
        return std::make_unique<OverlayRectangle>();
    if (name == QLatin1String("Arrow"))
        return std::make_unique<Arrow>();
    return nullptr;
}

// Tells whether a press on an empty spot should only deselect. The override lifts the block caused
// by a selection, but not the one caused by a canvas without focus.
bool AnnotationCanvasViewController::blockGraphicsCreationOnMouseDown(bool override) const
{
    if (!isPenOrText(currentTool()))
        return false;
    if (!m_canvasView || !m_canvasView->isFirstResponder())
        return true;
    if (override)
        return false;
    return !selectionIndexes().isEmpty();
}

bool AnnotationCanvasViewController::checkIfPointIsInZoomRect(const QPointF& point) const
{
    if (!m_canvasView)
        return false;
    // For a canvas 800 wide the zone runs from x 370 up to 445 and from y 24 up to 59; the far
    // edges are outside.
    const QRectF zone(m_canvasView->pointSize().width() / 2 - 30, 24, 75, 35);
    return point.x() >= zone.left() && point.x() < zone.right() && point.y() >= zone.top() &&
           point.y() < zone.bottom();
}

// Decides what the whole gesture does and leaves it in m_panType for mouseDragged() and mouseUp().
// A visible crop comes first, then a graphic under the pointer, then the Shift rubber band, and
// last the creation of something new.
void AnnotationCanvasViewController::mouseDown(const QPointF& p, int clickCount,
                                               Qt::KeyboardModifiers modifiers)
{
    // Clearing the flag makes the drags and the release that follow a press outside the canvas do
    // nothing.
    if (!m_document || !canvasView()->bounds().contains(p)) {
        m_isMouseDown = false;
        return;
    }
    m_isMouseDown = true;
    // The override is good for one press: it is read, then cleared, whatever this press turns out
    // to do.
    const bool override = m_overrideCreationBlock;
    m_overrideCreationBlock = false;
    stopEditingText();
    m_mouseLocation = p;
    m_panType = PanNone;
    m_resizeHandle = -1;
    QWidget* window = m_scrollView->window();

    // While a crop is shown it takes every press, so graphics can't be selected or created. Off
    // the handles a single press moves it and a double press applies it. After doCrop() the pan
    // type is still PanNone, so the release has no gesture to finish.
    if (m_crop) {
        const int h = m_crop->handleUnderPoint(p);
        m_crop->mouseDownOnHandle(h, p);
        if (h == -1) {
            if (clickCount < 2) {
                m_panType = PanCropMove;
                setCanvasCursor(Qt::ClosedHandCursor);
            } else {
                doCrop();
            }
        } else {
            m_resizeHandle = h;
            m_panType = PanCropResize;
        }
        return;
    }

    int h = -1;
    Graphic* g = Graphic::graphicUnderPoint(p, &h, m_document->graphics());
    if (g) {
        const int index = g->indexInGraphics(m_document->graphics());
        const int proposed = g->proposedIndexInGraphics(m_document->graphics());
        if (proposed != index)
            moveGraphic(g, index, proposed);
        // Returns before an undo group is opened and with PanNone set, so mouseUp() has no group
        // to close.
        if (clickCount > 1) {
            if (auto* text = qobject_cast<Text*>(g)) {
                startEditingText(text);
                return;
            }
        }
        // The index is read again because moveGraphic() may have changed the order, and the
        // selection is kept as indexes.
        const int now = g->indexInGraphics(m_document->graphics());
        // Stays open during the drag so that all its steps undo as one. Both branches below set a
        // pan type for which mouseUp() ends the group.
        undoManager()->beginUndoGrouping();
        if (h == -1) {
            m_panType = PanMove;
            setCanvasCursor(Qt::ClosedHandCursor);
            // Pressing a graphic that is already selected leaves the selection alone, so several
            // graphics can be dragged together. Shift or Control adds an unselected one; without
            // them it replaces the selection.
            QList<int> selection = selectionIndexes();
            if (!selection.contains(now)) {
                if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))
                    setSelectionIndexes(selection << now);
                else
                    setSelectionIndexes({now});
            }
        } else {
            m_panType = PanResize;
            m_resizeHandle = h;
            // The graphic must be the only one selected, because mouseDragged() resizes the first
            // selected graphic.
            setSelectionIndexes({now});
        }
        return;
    }

    // Tested before the tool is looked at, so Shift on an empty spot draws a band with any tool.
    if (modifiers & Qt::ShiftModifier) {
        setSelectionIndexes({});
        auto band = std::make_unique<Selection>();
        band->setStartPoint(p);
        setSelection(std::move(band));
        m_panType = PanRubberBand;
        return;
    }
    // A blocked press clears the selection, so with the canvas focused the next one can draw.
    if (blockGraphicsCreationOnMouseDown(override)) {
        setSelectionIndexes({});
        return;
    }
    const int tool = currentTool();
    const QString name = graphicClassForTool(tool);
    if (name.isEmpty())
        return;
    setSelectionIndexes({});
    // A crop is not inserted among the graphics and opens no undo group; accordingly the
    // PanCropCreate branch of mouseUp() ends none.
    if (name == QLatin1String("Crop")) {
        m_panType = PanCropCreate;
        m_resizeHandle = Crop::creationSizingHandle;
        auto* crop = new Crop(this);
        crop->initAtPoint(p, window);
        setCrop(crop);
    } else {
        // Leaves before the pan type is set and the undo group opened, so nothing has to be closed
        // on release.
        if (checkIfPointIsInZoomRect(p))
            return;
        std::unique_ptr<Graphic> graphic = makeGraphic(name);
        m_panType = PanCreate;
        m_resizeHandle = graphic->creationSizingHandle();
        // Opened before the insertion, so that adding the graphic and dragging it to size form one
        // step, which mouseUp() can name or take back as a whole.
        undoManager()->beginUndoGrouping();
        graphic->initAtPoint(p, window);
        // Released so that leaving the method does not delete the graphic just handed on.
        Graphic* created = graphic.release();
        setCreatingGraphic(created);
        insertGraphic(created);
    }
    setCanvasCursor(tool == int(AnnotationTool::text) ? Qt::IBeamCursor : Qt::CrossCursor);
}

// Each call passes on only the movement since the previous event, so m_mouseLocation must be
// updated every time or the distance would be counted twice.
void AnnotationCanvasViewController::mouseDragged(const QPointF& p)
{
    if (!m_isMouseDown)
        return;
    const QPointF delta = p - m_mouseLocation;
    m_mouseLocation = p;
    switch (m_panType) {
    case PanCreate:
        // The handle returned replaces the old one, since the graphic may answer with another
        // handle to go on with.
        if (m_creatingGraphic)
            m_resizeHandle = m_creatingGraphic->resizeByMovingHandle(m_resizeHandle, delta, p);
        break;
    case PanResize:
        if (const QList<Graphic*> selected = selectedGraphics(); !selected.isEmpty())
            m_resizeHandle = selected.first()->resizeByMovingHandle(m_resizeHandle, delta, p);
        break;
    case PanMove:
        // All selected graphics get the same delta and so keep their distances from each other.
        for (Graphic* graphic : selectedGraphics())
            graphic->translateWithDelta(delta, p);
        break;
    case PanRubberBand: {
        if (!m_selection)
            break;
        // The area of the old band is marked for redrawing before the end point changes, and the
        // new one afterwards; marking only the new one could leave traces when the band shrinks.
        m_canvasView->setNeedsDisplayInRect(m_selection->rect().adjusted(-10, -10, 10, 10));
        m_selection->setEndPoint(p);
        const QRectF band = m_selection->rect();
        // Picked afresh on each step, so a graphic drops out of the selection again when the band
        // leaves it.
        QList<int> picked;
        const QList<Graphic*> graphics = m_document->graphics();
        for (int i = 0; i < graphics.size(); ++i)
            if (graphics[i]->drawingBounds().intersects(band) && graphics[i]->isContentsInRect(band))
                picked << i;
        setSelectionIndexes(picked);
        m_canvasView->setNeedsDisplayInRect(band.adjusted(-10, -10, 10, 10));
        break;
    }
    case PanCropCreate:
    case PanCropResize:
        if (m_crop)
            m_resizeHandle = m_crop->resizeByMovingHandle(m_resizeHandle, delta, p);
        break;
    case PanCropMove:
        if (m_crop)
            m_crop->translateWithDelta(delta, p);
        break;
    default:
        break;
    }
}

// Finishes the gesture chosen by mouseDown() and ends the undo group if that gesture opened one.
// The pan type is copied and reset first, so no gesture is left over for the next press.
void AnnotationCanvasViewController::mouseUp()
{
    if (!m_isMouseDown)
        return;
    m_isMouseDown = false;
    const int pan = m_panType;
    m_panType = PanNone;
    UndoManager* undo = undoManager();
    switch (pan) {
    case PanCreate: {
        Graphic* graphic = m_creatingGraphic;
        if (!graphic)
            break;
        if (graphic->didGetCreated() || qobject_cast<VeskImage*>(graphic)) {
            if (auto* text = qobject_cast<Text*>(graphic))
                startEditingText(text);
            undo->setActionName(
                QStringLiteral("Add %1").arg(QString::fromLatin1(graphic->metaObject()->className())));
            undo->endUndoGrouping();
        } else {
            // Too small to keep: it goes, and so does its step.
            undo->endUndoGrouping();
            // The group had to be ended first so that undo() reverses just this creation. Dropping
            // the redo steps keeps a redo from bringing the graphic back.
            undo->disableUndoRegistration();
            undo->undo();
            undo->enableUndoRegistration();
            undo->discardRedoSteps();
        }
        const AnnotateWindowCore* controller = windowController();
        const bool onRecording = controller && controller->annotationToolPicker() &&
                                 controller->annotationToolPicker()->isVideoAnnotation();
        // Off a recording, a new arrow is remembered for 3 s. The timer clears the mark only if it
        // still names this arrow: with a second arrow drawn 2 s after the first, the first timer
        // leaves it alone and the second clears it at 5 s.
        if (qobject_cast<ArrowNormal*>(graphic) && !onRecording) {
            m_document->setLastGraphicAdded(graphic);
            QPointer<Document> document = m_document;
            QPointer<Graphic> arrow = graphic;
            QTimer::singleShot(3000, Qt::PreciseTimer, m_document, [document, arrow] {
                if (document && document->lastGraphicAdded() == arrow)
                    document->setLastGraphicAdded(nullptr);
            });
        }
        m_canvasView->setNeedsDisplayInRect(graphic->drawingBounds());
        // A graphic that was just taken back as too small is no longer in the document and needs
        // no fading.
        if (onRecording && m_document->graphics().contains(graphic))
            fadeOut(graphic);
        setCreatingGraphic(nullptr);
        break;
    }
    case PanResize:
        undo->setActionName(QStringLiteral("Resize"));
        undo->endUndoGrouping();
        break;
    case PanMove:
        undo->setActionName(QStringLiteral("Move"));
        undo->endUndoGrouping();
        break;
    case PanRubberBand:
        // The band is redrawn away while its rectangle is still known. The graphics it picked stay
        // selected.
        if (m_selection)
            m_canvasView->setNeedsDisplayInRect(m_selection->rect().adjusted(-10, -10, 10, 10));
        setSelection(nullptr);
        break;
    case PanCropCreate:
        // A crop that is large enough stays on screen after the release, to be adjusted, applied
        // by a double press or dropped by a change of tool.
        if (m_crop && !m_crop->didGetCreated())
            stopCrop();
        break;
    default:
        break;
    }
    checkAndSetMouseCursor();
}

void AnnotationCanvasViewController::mouseMoved(const QPointF&)
{
    checkAndSetMouseCursor();
}

// Follows the same order as mouseDown(): crop, graphic, tool. The cursor thus announces what a
// press would do.
void AnnotationCanvasViewController::checkAndSetMouseCursor()
{
    if (!m_canvasView || !m_document)
        return;
    const QPointF p = currentMouseLocation();
    if (m_crop) {
        // Without a cursor for this spot the current one stays.
        if (const auto cursor = m_crop->cursorForHandle(m_crop->handleUnderPoint(p)))
            setCanvasCursor(*cursor);
        return;
    }
    int h = -1;
    Graphic* g = Graphic::graphicUnderPoint(p, &h, m_document->graphics());
    // Only a selected graphic shows its own cursor; over others, and over the text in m_text, the
    // choice falls to the tool below.
    if (g && g != m_text && selectedGraphics().contains(g)) {
        if (const auto cursor = g->cursorForHandle(h)) {
            setCanvasCursor(*cursor);
            return;
        }
    }
    // The plain arrow marks places where the tool would draw nothing. The override is only looked
    // at here, so it is still there for the next press.
    if (blockGraphicsCreationOnMouseDown(m_overrideCreationBlock) || checkIfPointIsInZoomRect(p))
        setCanvasCursor(Qt::ArrowCursor);
    else
        setCanvasCursor(currentTool() == int(AnnotationTool::text) ? Qt::IBeamCursor : Qt::CrossCursor);
}

void AnnotationCanvasViewController::setCanvasCursor(const QCursor& cursor)
{
    canvasView()->setCanvasCursor(cursor);
}

void AnnotationCanvasViewController::currentToolChanged(const Notification& notification)
{
    const AnnotateWindowCore* controller = windowController();
    // Pickers of other windows may announce changes too; only the one of this window counts.
    if (!controller || !controller->annotationToolPicker() ||
        notification.object.value<QObject*>() != controller->annotationToolPicker())
        return;
    const int oldTool = notification.userInfo.value(VSKAnnotationToolPicker::OldToolKey).toInt();
    const int newTool = notification.userInfo.value(VSKAnnotationToolPicker::NewToolKey).toInt();
    // Lets the first press after choosing pen or text draw even though something is selected. It
    // is set again when the same tool is picked once more, and must be set before the cursor is
    // worked out below.
    m_overrideCreationBlock = isPenOrText(newTool);
    if (oldTool != newTool) {
        // A crop not yet applied is dropped, and the picture stays uncut.
        stopCrop();
        // Another tool ends the text being typed.
        stopEditingText();
    }
    checkAndSetMouseCursor();
}

// On a recording a drawing stays 1 s or 4 s, fades for 1 s and goes. The steps
// keep only weak references: a drawing deleted or undone meanwhile is left alone.
void AnnotationCanvasViewController::fadeOut(Graphic* graphic)
{
    const qint64 setting = UserDefaults::standard().integerForKey(fadeOutTimeKey);
    // With any other value the drawing stays for good.
    if (setting != 0 && setting != 1)
        return;
    const int wait = setting == 0 ? 1000 : 4000;
    QPointer<Graphic> weak = graphic;
    QPointer<Document> document = m_document;
    QTimer::singleShot(wait, Qt::PreciseTimer, this, [weak, document] {
        if (!weak || !document)
            return;
        // Read after the wait, so a colour changed in the meantime is the one that fades. Every
        // step starts from this colour, not from the step before, which would make the alpha fall
        // much faster.
        const QColor color = weak->color();
        // One step each 10 ms: step 0 has the full alpha, step 50 has half of it at 500 ms, and
        // step 99 has 1 % at 990 ms, just before the removal at 1000 ms.
        for (int i = 0; i < 100; ++i)
            QTimer::singleShot(i * 10, weak, [weak, document, color, i] {
                if (!weak || !document || !document->graphics().contains(weak.data()))
                    return;
                QColor faded = color;
                faded.setAlphaF(color.alphaF() * (100 - i) / 100.0f);
                // Registration is off around the change so that the fade does not add colour steps
                // to the undo history.
                document->undoManager()->disableUndoRegistration();
                weak->setColor(faded);
                document->undoManager()->enableUndoRegistration();
            });
        QTimer::singleShot(1000, Qt::PreciseTimer, document, [weak, document] {
            if (!weak || !document)
                return;
            // Looked up only now, because other graphics may have come or gone during the fade; -1
            // means it has already left the document.
            const int index = document->graphics().indexOf(weak.data());
            if (index >= 0)
                document->removeGraphicsAtIndexes({index});
        });
    });
}
