// Keys, menu commands, the text editor and insertions that do not come from a
// drag: pasted text, text typed after an arrow, emoji and dropped pictures.
#include "annotate/canvas/AnnotationCanvasViewController.h"

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationTool.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/graphics/ArrowNormal.h"
#include "annotate/graphics/Crop.h"
#include "annotate/graphics/Text.h"
#include "annotate/graphics/VeskImage.h"
#include "foundation/ui/controls/ModifierKeys.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QKeyEvent>
#include <QTextEdit>

#include <cmath>

namespace {
const QString fontSizeKey = QStringLiteral("fontSize");
const QString emojiTextKey = QStringLiteral("CreateEmojiText");

// Runs a step with "fontSize" set to a size for new texts, then puts it back.
template <class Step> void withFontSize(double size, Step&& step)
{
    UserDefaults& defaults = UserDefaults::standard();
    // Whether a value was stored is noted separately, because a size that was never stored must be
    // removed again afterwards. Writing something back would turn the default into a stored
    // choice.
    const bool stored = defaults.hasStoredValue(fontSizeKey);
    const QVariant saved = defaults.storedObjectForKey(fontSizeKey);
    defaults.setObject(fontSizeKey, size);
    step();
    if (stored)
        defaults.setObject(fontSizeKey, saved);
    else
        defaults.removeObject(fontSizeKey);
}
} // namespace

// The order decides who gets a key: an open crop first, then the fixed keys, the edit shortcuts,
// text for a fresh arrow and last the tool letters. The answer goes back through eventFilter,
// where true keeps the key from the canvas widget.
bool AnnotationCanvasViewController::keyDown(QKeyEvent* event)
{
    if (m_crop && m_crop->handleKeyPress(event))
        return true;
    const bool shift = ModifierKeys::isShiftDown(event->modifiers());
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_crop) {
            doCrop();
            return true;
        }
        if (!m_text) {
            const QList<Graphic*> selected = selectedGraphics();
            // Return opens the editor just for a single selected text; with several graphics
            // selected it would be unclear which one is meant.
            if (selected.size() == 1)
                if (auto* text = qobject_cast<Text*>(selected.first())) {
                    startEditingText(text);
                    return true;
                }
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // The key counts as used even when there is nothing to delete, so it travels no further.
        if (validateMenuItem(QStringLiteral("delete")))
            deleteSelection();
        return true;
    case Qt::Key_Escape:
        stopCrop();
        return true;
    case Qt::Key_Left:
        moveLeft(shift);
        return true;
    case Qt::Key_Right:
        moveRight(shift);
        return true;
    case Qt::Key_Up:
        moveUp(shift);
        return true;
    case Qt::Key_Down:
        moveDown(shift);
        return true;
    default:
        break;
    }
    // The edit menu's keys, as the menu validates them.
    if (event->matches(QKeySequence::Undo)) {
        // During a crop validateMenuItem refuses, so the document cannot change underneath the
        // crop. The key is used up all the same.
        if (validateMenuItem(QStringLiteral("undo")))
            undo();
        return true;
    }
    if (event->matches(QKeySequence::Redo)) {
        // undo() tests for a held mouse button and a missing undo manager itself; redo has no such
        // method, so the tests stand here.
        if (validateMenuItem(QStringLiteral("redo")) && !m_isMouseDown && undoManager())
            undoManager()->redo();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        if (validateMenuItem(QStringLiteral("selectAll")))
            selectAll();
        return true;
    }
    // This comes before the tool letters on purpose: typing "a" right after drawing an arrow
    // writes an "a" at the arrow and does not pick the tool marked (A).
    if (m_document && qobject_cast<ArrowNormal*>(m_document->lastGraphicAdded()) &&
        !event->text().isEmpty()) {
        addTextToLastArrow(event->text());
        // Cleared after the call, because addTextToLastArrow reads the same value to find its
        // arrow. From then on typed letters no longer start an arrow text.
        m_document->setLastGraphicAdded(nullptr);
        return true;
    }
    return selectToolForKey(event);
}

bool AnnotationCanvasViewController::selectToolForKey(const QKeyEvent* event)
{
    // A tool's letter, as its label shows it ("Arrow Tool (A)"), picks the
    // tool; not while a text is being edited, and not with a modifier.
    if (m_text || (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) ||
        event->text().size() != 1)
        return false;
    AnnotateWindowCore* controller = windowController();
    VSKAnnotationToolPicker* picker = controller ? controller->annotationToolPicker() : nullptr;
    if (!picker)
        return false;
    // The brackets are part of the search, so a label that merely ends in the letter does not
    // match. Upper-casing makes "a" and "A" equal, which is why Shift is let through above.
    const QString key = QStringLiteral("(%1)").arg(event->text().toUpper());
    const QList<int> tools = picker->annotationTools();
    for (int index = 0; index < tools.size(); ++index) {
        if (AnnotationTools::labelForAnnotationToolWithTool(tools.at(index)).endsWith(key)) {
            // The picker wants the position in its own list, not the tool's number. The first
            // matching label wins.
            picker->setSelectedIndex(index);
            Log::info(QStringLiteral("[annotate] tool picked by its key: %1")
                          .arg(AnnotationTools::labelForAnnotationToolWithTool(tools.at(index))));
            return true;
        }
    }
    return false;
}

// An open crop blocks every command. Names other than the two below are allowed without a look at
// the document, so undo and redo pass even when there is no undo manager, and callers have to
// check for one.
bool AnnotationCanvasViewController::validateMenuItem(const QString& action) const
{
    if (m_crop)
        return false;
    if (action == QLatin1String("selectAll"))
        return m_document && !m_document->graphics().isEmpty();
    if (action == QLatin1String("delete"))
        return !selectionIndexes().isEmpty();
    return true;
}

void AnnotationCanvasViewController::deleteSelection()
{
    if (!m_document)
        return;
    // The removal clears the selection through graphicsRemoved while it runs. That does not
    // disturb it, since selectionIndexes hands out a copy.
    m_document->removeGraphicsAtIndexes(selectionIndexes());
    undoManager()->setActionName(QStringLiteral("Delete"));
}

void AnnotationCanvasViewController::cancelOperation()
{
    stopCrop();
    stopEditingText();
    // Ending the editing may already have cleared the selection by removing the text; the test
    // avoids posting a second change for nothing.
    if (!selectionIndexes().isEmpty())
        setSelectionIndexes({});
}

void AnnotationCanvasViewController::selectAll()
{
    if (!m_document)
        return;
    QList<int> all;
    for (int i = 0; i < m_document->graphics().size(); ++i)
        all << i;
    setSelectionIndexes(all);
}

void AnnotationCanvasViewController::nudge(const QPointF& delta)
{
    for (Graphic* graphic : selectedGraphics())
        graphic->translateWithDelta(delta, QPointF());
}

void AnnotationCanvasViewController::moveLeft(bool shift)
{
    nudge(QPointF(shift ? -10 : -1, 0));
}

void AnnotationCanvasViewController::moveRight(bool shift)
{
    nudge(QPointF(shift ? 10 : 1, 0));
}

// The canvas's y runs up, so moving up adds to y, the reverse of widget coordinates. The step is 1
// point, or 10 with Shift.
void AnnotationCanvasViewController::moveUp(bool shift)
{
    nudge(QPointF(0, shift ? 10 : 1));
}

void AnnotationCanvasViewController::moveDown(bool shift)
{
    nudge(QPointF(0, shift ? -10 : -1));
}

void AnnotationCanvasViewController::undo()
{
    // Undo waits while a button is held, since it could take away the graphic that the drag is
    // changing.
    if (m_isMouseDown || !undoManager())
        return;
    undoManager()->undo();
}

// The target index counts after the removal. With graphics A, B, C and B selected, moving A from 0
// to 2 gives B, C, A, and the selection goes from 1 to 0.
void AnnotationCanvasViewController::moveGraphic(Graphic* graphic, int from, int to)
{
    if (from == to || !m_document)
        return;
    // The selection is remembered as graphics, not indexes: the removal below clears it and the
    // move shifts the positions.
    const QList<Graphic*> selected = selectedGraphics();
    UndoManager* undo = undoManager();
    // Neither the removal nor the insertion is registered as an undo step. Each disabling needs
    // its matching enabling, so no return may be added in between.
    undo->disableUndoRegistration();
    m_document->removeGraphicsAtIndexes({from});
    m_document->insertGraphics({graphic}, {to});
    QList<int> indexes;
    for (Graphic* kept : selected)
        indexes << m_document->graphics().indexOf(kept);
    setSelectionIndexes(indexes);
    undo->enableUndoRegistration();
}

// The graphic itself proposes its place in the stack. There is no check for a document here, so
// callers must have made it; they also give up their own hold on the graphic before calling.
void AnnotationCanvasViewController::insertGraphic(Graphic* graphic)
{
    m_document->insertGraphics({graphic}, {graphic->proposedIndexInGraphics(m_document->graphics())});
}

void AnnotationCanvasViewController::startEditingText(Text* text)
{
    if (!text || !m_document)
        return;
    // This has to come first, since positionTextView and the Escape handling in eventFilter both
    // go by m_text. The text must already be in the document, because its index there becomes the
    // selection.
    setText(text);
    setSelectionIndexes({text->indexInGraphics(m_document->graphics())});
    QTextEdit* editor = text->newEditingView();
    // As a child of the canvas the editor shares its coordinates, which the geometry set in
    // positionTextView relies on.
    editor->setParent(m_canvasView);
    editor->installEventFilter(this);
    // The box grows as the user types (the text has taken its new size by
    // then): the editor follows it, or the lines would wrap over each other.
    connect(editor, &QTextEdit::textChanged, this, [this, text] {
        // An editor that is no longer current can still send a change before it is deleted, and
        // must not move the one now in use.
        if (m_text != text)
            return;
        positionTextView();
        if (m_canvasView)
            m_canvasView->update();
    });
    positionTextView();
    editor->show();
    editor->setFocus();
    m_canvasView->setNeedsDisplayInRect(text->drawingBounds());
}

// The editor lies over the text's box; the canvas is y up and magnified.
void AnnotationCanvasViewController::positionTextView()
{
    if (!m_text || !m_text->textView() || !m_canvasView)
        return;
    QTextEdit* editor = m_text->textView();
    const QRectF bounds = m_text->bounds();
    QRectF box = m_canvasView->toWidget(bounds);
    // The typed text takes the canvas's magnification, so it lies on the
    // drawn text and wraps where the text does, not over itself.
    const double scale = bounds.width() > 0 ? box.width() / bounds.width() : 1.0;
    QFont font = m_text->font();
    font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
    // Each typed character leads here, and setting a font lays the whole text out again, so an
    // unchanged font is left alone.
    if (editor->font() != font)
        editor->setFont(font);
    if (const std::optional<double> width = m_text->textContainerWidth(); width && *width > 0) {
        editor->setLineWrapMode(QTextEdit::FixedPixelWidth);
        // The wrap width is rounded up so that the last word is not pushed to the next line by a
        // fraction: 120.5 at a scale of 1.5 is 180.75 and becomes 181. A text without a width
        // breaks only at typed line ends.
        editor->setLineWrapColumnOrWidth(int(std::ceil(*width * scale)));
    } else {
        editor->setLineWrapMode(QTextEdit::NoWrap);
    }
    // A text that is still empty may have almost no width; 20 pixels leave room for the cursor.
    box.setWidth(std::max(box.width(), 20.0));
    editor->setGeometry(box.toAlignedRect());
}

void AnnotationCanvasViewController::stopEditingText()
{
    if (!m_text)
        return;
    Text* text = m_text;
    QTextEdit* editor = text->textView();
    // Focus is read before hiding, because a hidden widget loses it. It goes back to the canvas
    // only if the editor had it, so keys keep working there and no other control is robbed of
    // focus.
    const bool focused = editor && editor->hasFocus();
    if (editor)
        editor->hide();
    if (focused && m_canvasView)
        m_canvasView->setFocus();
    // The text closes its editing while the editor still exists, and the answer tells whether it
    // stays in the document.
    const bool kept = text->finalizeEditingView();
    setText(nullptr);
    // The call can come from the editor's own key event by way of eventFilter, so the editor must
    // outlive it.
    if (editor)
        editor->deleteLater();
    if (!kept && m_document) {
        const int index = m_document->graphics().indexOf(text);
        if (index >= 0)
            m_document->removeGraphicsAtIndexes({index});
    }
    if (m_canvasView)
        m_canvasView->setNeedsDisplayInRect(text->drawingBounds());
}

void AnnotationCanvasViewController::createCenteredText(const QString& string)
{
    if (!m_document)
        return;
    UndoManager* undo = undoManager();
    // The group joins the insertion and the editing into one undo step.
    undo->beginUndoGrouping();
    withFontSize(48.0, [&] {
        const QSizeF size = canvasView()->pointSize();
        auto text = std::make_unique<Text>();
        text->initAtPoint(QPointF(size.width() / 2, size.height() / 2), m_scrollView->window());
        Text* created = text.release();
        insertGraphic(created);
        startEditingText(created);
        // The string goes in through the editor, so the text takes it over and resizes just as if
        // it had been typed.
        if (QTextEdit* editor = created->textView())
            editor->textCursor().insertText(string);
        // Ended inside the group, so that if the text is not kept, its removal belongs to the same
        // undo step as its insertion.
        stopEditingText();
    });
    undo->setActionName(QStringLiteral("Add Emoji"));
    undo->endUndoGrouping();
    m_canvasView->update();
    bringWindowToFront();
}

void AnnotationCanvasViewController::addTextToLastArrow(const QString& string)
{
    auto* arrow = m_document ? qobject_cast<ArrowNormal*>(m_document->lastGraphicAdded()) : nullptr;
    if (!arrow)
        return;
    UndoManager* undo = undoManager();
    undo->beginUndoGrouping();
    // Unlike createCenteredText, this leaves the editor open so that the user can go on typing.
    // The group therefore covers the insertion and the first characters.
    withFontSize(28.0, [&] {
        const QPointF anchor = arrow->isInverted() ? arrow->handle(0) : arrow->handle(1);
        auto text = std::make_unique<Text>();
        text->initAtPoint(anchor, m_scrollView->window());
        Text* created = text.release();
        insertGraphic(created);
        startEditingText(created);
        if (QTextEdit* editor = created->textView()) {
            editor->setPlainText(string);
            // setPlainText leaves the cursor at the start; without this, typing "H" and then "i"
            // would give "iH".
            editor->moveCursor(QTextCursor::End);
        }
    });
    undo->setActionName(QStringLiteral("Add Arrow Text"));
    undo->endUndoGrouping();
    m_canvasView->update();
    bringWindowToFront();
}

void AnnotationCanvasViewController::createCenteredEmojiTextWithString(const Notification& notification)
{
    const QVariant emoji = notification.userInfo.value(emojiTextKey);
    auto* control = qobject_cast<QWidget*>(notification.object.value<QObject*>());
    // The notification reaches the canvas of every window. It is acted on only where the control
    // that sent it sits in the same window.
    if (!m_document || !m_scrollView || emoji.toString().isEmpty() || !control ||
        control->window() != m_scrollView->window())
        return;
    UndoManager* undo = undoManager();
    undo->beginUndoGrouping();
    const QSizeF size = canvasView()->pointSize();
    // The emoji becomes a picture graphic, not a Text, so no editor is opened and the font size
    // default plays no part.
    auto image = std::make_unique<VeskImage>();
    image->initAtPointWithText(QPointF(size.width() / 2, size.height() / 2), m_scrollView->window(),
                               emoji.toString());
    VeskImage* created = image.release();
    insertGraphic(created);
    setSelectionIndexes({created->indexInGraphics(m_document->graphics())});
    if (m_text)
        m_canvasView->setNeedsDisplayInRect(m_text->drawingBounds());
    undo->setActionName(QStringLiteral("Add Emoji"));
    undo->endUndoGrouping();
    m_canvasView->update();
    bringWindowToFront();
}

void AnnotationCanvasViewController::drawImage(const QImage& image, const QPointF& point)
{
    if (!m_document || image.isNull())
        return;
    UndoManager* undo = undoManager();
    undo->beginUndoGrouping();
    // The width the picture will have once placed is needed beforehand to centre it on the point.
    // With x = 300 and a width of 200 it starts at 200; y is passed on as it is.
    const double width =
        VeskImage::getNormalSize(image.deviceIndependentSize(), canvasView()->pointSize()).width();
    auto picture = std::make_unique<VeskImage>();
    picture->initAtPointWithImage(QPointF(point.x() - width / 2, point.y()), m_scrollView->window(), image,
                                  m_canvasView);
    VeskImage* created = picture.release();
    insertGraphic(created);
    setSelectionIndexes({created->indexInGraphics(m_document->graphics())});
    undo->setActionName(QStringLiteral("Add image"));
    undo->endUndoGrouping();
    m_canvasView->update();
    bringWindowToFront();
}

void AnnotationCanvasViewController::bringWindowToFront()
{
    // A hidden window is left alone, so an insertion never brings one forward that the user does
    // not see.
    if (QWidget* window = m_scrollView ? m_scrollView->window() : nullptr; window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
}
