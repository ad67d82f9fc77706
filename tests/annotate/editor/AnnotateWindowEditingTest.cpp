// What the controls and the Edit menu do to the selected graphics: colour
// control, size, font and alignment, paste.
#include "annotate/editor/EditorWindowFixture.h"
#include "foundation/MainThreadMarks.h"

#include "annotate/archive/GraphicPasteboard.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/graphics/Text.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/Pasteboard.h"
#include "upload/VeskPasteboardController.h"

#include <QClipboard>
#include <QMimeData>

namespace {

// Copies are matched to their originals by this one point, so a shift of the whole graphic shows
// up as the difference between two handles. The graphic must have at least one handle, because the
// index isn't checked.
QPointF firstHandle(const Graphic* graphic)
{
    return graphic->handles()[0];
}

} // namespace

// Each control is checked in two places: on the selected graphic, and in the user defaults under
// the matching key.
TEST_F(EditorWindowTest, SizeFontAndAlignmentReachTheSelectedGraphicsAndTheDefaults)
{
    EditorWindow editor;
    Graphic* shape = editor.addRectangle(QRectF(10, 10, 40, 40));
    auto* text = new Text;
    // Index 1 puts the text right behind the first rectangle, so selecting 0 and 1 takes both and
    // leaves the later rectangle out as the control.
    editor.document->insertGraphics({text}, {1});
    Graphic* unselected = editor.addRectangle(QRectF(100, 100, 40, 40));
    editor.controller->setSelectionIndexes({0, 1});
    // Read before the change, so the check below holds for whatever size a new rectangle starts
    // with.
    const double unselectedSize = unselected->valueForKey(Graphic::sizeKey).toDouble();

    // Line size: every selected graphic that has a size; not the text's font.
    const double fontBefore = text->fontSize();
    // The second argument picks the target: false sets the line size, true in the loop below sets
    // the text size.
    editor.controller->changeGraphicSizeWithValue(2, false);
    EXPECT_EQ(shape->valueForKey(Graphic::sizeKey).toDouble(), 2);
    EXPECT_EQ(unselected->valueForKey(Graphic::sizeKey).toDouble(), unselectedSize);
    EXPECT_EQ(UserDefaults::standard().doubleForKey(Graphic::sizeKey), 2);

    // Text size: a step (≤ 3) becomes the text's point size; a size is stored as given.
    struct TextCase
    {
        double value;
        // Expected both as the text's font size and as the saved default. A value of 2 gives
        // fontSizeForSize(2), while 36 stays 36.
        double storedDefault;
    };
    for (const TextCase c :
         {TextCase{0, Text::fontSizeForSize(0)}, TextCase{2, Text::fontSizeForSize(2)}, TextCase{36, 36}}) {
        SCOPED_TRACE(c.value);
        editor.controller->changeGraphicSizeWithValue(c.value, true);
        EXPECT_DOUBLE_EQ(text->fontSize(), c.storedDefault);
        EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleForKey(Graphic::fontSizeKey), c.storedDefault);
    }
    // The text didn't start at 36, so the last case can't pass on an untouched font.
    EXPECT_NE(fontBefore, 36);

    editor.controller->changeGraphicAlignmentWithValue(2);
    EXPECT_DOUBLE_EQ(text->fontAlignment(), 2);
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleForKey(Text::fontAlignmentKey), 2);

    // 31 differs from the 36 left by the loop, so the size checks below prove that the font call
    // itself wrote the size along with the name.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(31);
    editor.controller->changeTextFont(font);
    EXPECT_DOUBLE_EQ(text->fontSize(), 31);
    EXPECT_EQ(text->valueForKey(Graphic::fontNameKey).toString(), "DejaVu Serif");
    EXPECT_EQ(UserDefaults::standard().stringForKey(Graphic::fontNameKey), "DejaVu Serif");
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleForKey(Graphic::fontSizeKey), 31);
}

TEST_F(EditorWindowTest, PastedGraphicsLandTwelvePointsLowerAsOneUndoStep)
{
    EditorWindow editor;
    Graphic* a = editor.addRectangle(QRectF(10, 100, 40, 40), Qt::red);
    Graphic* b = editor.addRectangle(QRectF(80, 100, 40, 40), Qt::blue);
    // Drops the undo steps of the two insertions, so the undo below can only take back the paste.
    editor.document->undoManager()->removeAllActions();
    // Copy with a selection puts the selected graphics on the clipboard.
    editor.controller->setSelectionIndexes({0, 1});
    editor.controller->copy();
    // The clipboard may need turns of the event loop to deliver. Pasting before both graphics can
    // be read back could use older contents.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return GraphicPasteboard::graphicsFromMimeData(QApplication::clipboard()->mimeData()).size() == 2;
        },
        5000));

    editor.controller->paste();
    const QList<Graphic*> graphics = editor.document->graphics();
    ASSERT_EQ(graphics.size(), 4);
    // The originals stay at 0 and 1, the copies go on top at 2 and 3, and the selection moves to
    // the copies.
    EXPECT_EQ(editor.controller->selectionIndexes(), (QList<int>{2, 3}));
    // Lower means a smaller y here: a handle at y 100 lands at 88, with x unchanged.
    EXPECT_EQ(firstHandle(graphics[2]), firstHandle(a) + QPointF(0, -12));
    EXPECT_EQ(firstHandle(graphics[3]), firstHandle(b) + QPointF(0, -12));
    EXPECT_EQ(graphics[3]->color(), QColor(Qt::blue));
    EXPECT_EQ(graphics[2]->window(), editor.window.data());

    ASSERT_TRUE(MainThreadMarks::waitForQueued()); // the undo group of this turn closes
    UndoManager* undo = editor.document->undoManager();
    EXPECT_EQ(undo->undoActionName(), "add copied graphic");
    // A single undo goes from four graphics to two. If each copy were its own step, three would
    // remain.
    editor.controller->undo();
    EXPECT_EQ(editor.document->graphics().size(), 2);
    editor.controller->redo();
    EXPECT_EQ(editor.document->graphics().size(), 4);
}

TEST_F(EditorWindowTest, PastedTextWinsAndAnEmptyPasteboardOnlyClearsTheSelection)
{
    EditorWindow editor;
    Graphic* a = editor.addRectangle(QRectF(10, 100, 40, 40));
    // Graphics and text together: the text is pasted.
    QList<PasteboardItem> items;
    // The graphic is written first, so the text doesn't win merely by coming first in the list.
    items.append(GraphicPasteboard::pasteboardItem({a}));
    PasteboardItem textItem;
    textItem.setText(QStringLiteral("hello"));
    items.append(textItem);
    ASSERT_TRUE(Pasteboard::general()->writeItems(items));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Pasteboard::general()->text().isEmpty(); }, 5000));
    editor.controller->paste();
    // One rectangle plus the pasted text makes two. A third graphic would mean the copied
    // rectangle was pasted as well.
    ASSERT_EQ(editor.document->graphics().size(), 2);
    EXPECT_TRUE(dynamic_cast<Text*>(editor.document->graphics().last()));

    Pasteboard::general()->clearContents();
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QMimeData* mime = QApplication::clipboard()->mimeData();
            return !mime || mime->formats().isEmpty();
        },
        5000));
    // Something has to be selected first, or the empty selection checked below would prove
    // nothing.
    editor.controller->setSelectionIndexes({0});
    editor.controller->paste();
    EXPECT_EQ(editor.document->graphics().size(), 2);
    EXPECT_TRUE(editor.controller->selectionIndexes().isEmpty());
}
