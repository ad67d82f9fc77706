/*
 * Drives a whole canvas with keys, clicks, drops and notifications, then reads the outcome from
 * the list of graphics, the selection, the current tool and the name of the undo step. Points are
 * in the canvas's own y-up coordinates. A new graphic goes to the end of the list, so the tests
 * take the last one as the one just made. Tests that depend on the stored font size set it first,
 * since the user defaults are shared.
 */
#include "annotate/CanvasHost.h"

#include "annotate/canvas/AnnotationTool.h"
#include "annotate/graphics/ArrowNormal.h"
#include "annotate/graphics/Crop.h"
#include "annotate/graphics/Text.h"
#include "annotate/graphics/VeskImage.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
constexpr int arrow = int(AnnotationTool::arrow);
constexpr int rectangle = int(AnnotationTool::rectangle);
constexpr int crop = int(AnnotationTool::crop);

// The sender goes along as the notification's object, which is what ties an emoji to a window. The
// user info is passed on as given, so a test can send a wrong key or none.
void postEmoji(QObject* from, const QVariantMap& userInfo)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("CreateEmojiTextNotification"),
                                             QVariant::fromValue(from), userInfo);
}

// Sends the enter event before the drop, in the order a real drag has. Both are handled by the
// time this returns; the mime data stays the caller's, who may delete it afterwards but not
// before.
void drop(CanvasHost& host, QMimeData* mime, QPointF at)
{
    QDragEnterEvent enter(host.widgetPoint(at).toPoint(), Qt::CopyAction, mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(host.view(), &enter);
    QDropEvent event(host.widgetPoint(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host.view(), &event);
}
} // namespace

TEST(CanvasCommandsTest, ReturnDeleteEscapeAndTheMenuFollowTheState)
{
    CanvasHost host;
    Graphic* box = host.draw(rectangle, QPointF(300, 300), QPointF(400, 400));
    host.canvas.createCenteredText(QStringLiteral("note"));
    auto* note = qobject_cast<Text*>(host.graphics().last());
    ASSERT_TRUE(box && note);

    EXPECT_TRUE(host.canvas.validateMenuItem(QStringLiteral("selectAll")));
    // Delete depends on there being a selection, so whatever the steps above left selected is
    // cleared first.
    host.canvas.deSelectAllGraphics();
    EXPECT_FALSE(host.canvas.validateMenuItem(QStringLiteral("delete")));
    host.canvas.selectAll();
    EXPECT_EQ(host.selection(), (QList<int>{0, 1}));
    EXPECT_TRUE(host.canvas.validateMenuItem(QStringLiteral("delete")));

    // Return opens the one selected text, and nothing with two selected.
    host.key(Qt::Key_Return);
    EXPECT_EQ(host.canvas.text(), nullptr);
    host.controller->setSelectionIndexes({host.indexOf(note)});
    host.key(Qt::Key_Enter);
    EXPECT_EQ(host.canvas.text(), note);
    // Cancelling does two things at once: it closes the editor and drops the selection.
    host.canvas.cancelOperation();
    EXPECT_EQ(host.canvas.text(), nullptr);
    EXPECT_TRUE(host.selection().isEmpty());

    for (const int key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        // Index 0 works both times: when the first graphic is gone, the second takes its place.
        host.controller->setSelectionIndexes({0});
        const int before = int(host.graphics().size());
        host.key(key);
        EXPECT_EQ(host.graphics().size(), before - 1) << key;
        EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Delete"));
    }

    // While cropping every item is off, and Escape drops the rectangle.
    host.draw(crop, QPointF(300, 200), QPointF(700, 500));
    ASSERT_TRUE(host.canvas.crop());
    for (const char* item : {"selectAll", "delete", "undo", "copy"})
        EXPECT_FALSE(host.canvas.validateMenuItem(QString::fromLatin1(item))) << item;
    host.key(Qt::Key_Escape);
    EXPECT_EQ(host.canvas.crop(), nullptr);
    // Until it is applied, the crop is only a rectangle over the picture, so dropping it leaves
    // the size as it was.
    EXPECT_EQ(host.document.image()->size(), QSizeF(1000, 600));
}

TEST(CanvasCommandsTest, ArrowKeysNudgeTheSelectionWithoutAGroupOfTheirOwn)
{
    CanvasHost host;
    Graphic* box = host.draw(rectangle, QPointF(300, 300), QPointF(400, 400));
    host.controller->setSelectionIndexes({0});
    const QPointF start = box->handle(0);
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QPointF by;
    };
    // Up adds to y because the canvas is y-up. Shift makes a step ten times as long.
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, {-1, 0}},     {Qt::Key_Right, Qt::NoModifier, {1, 0}},
        {Qt::Key_Up, Qt::NoModifier, {0, 1}},        {Qt::Key_Down, Qt::NoModifier, {0, -1}},
        {Qt::Key_Left, Qt::ShiftModifier, {-10, 0}}, {Qt::Key_Up, Qt::ShiftModifier, {0, 10}}};
    for (const Case& c : cases) {
        const QPointF before = box->handle(0);
        host.key(c.key, c.modifiers);
        EXPECT_EQ(box->handle(0), before + c.by) << c.key << " " << int(c.modifiers);
    }
    // The steps add up: -1 + 1 - 10 across, and 1 - 1 + 10 upwards.
    EXPECT_EQ(box->handle(0), start + QPointF(-10, 10));
}

TEST(CanvasCommandsTest, TheTextEditorGrowsWithWhatIsTyped)
{
    // At full size and magnified down (a window smaller than the picture).
    for (const QSize window : {QSize(1440, 900), QSize(640, 420)}) {
        CanvasHost host(QSize(1000, 600), window);
        host.canvas.createCenteredText(QStringLiteral("n"));
        auto* text = qobject_cast<Text*>(host.graphics().last());
        ASSERT_TRUE(text);
        host.controller->setSelectionIndexes({host.indexOf(text)});
        host.key(Qt::Key_Return);
        ASSERT_EQ(host.canvas.text(), text);
        QTextEdit* editor = text->textView();
        ASSERT_TRUE(editor);
        const QSize before = editor->size();
        // The typed words must follow the "n" already there to make "new"; with the cursor at the
        // start they would go before it.
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("ew comment on the picture"));
        EXPECT_EQ(text->contents(), QStringLiteral("new comment on the picture"));
        // The editor lies over the text's grown box, at the canvas's
        // magnification, so no typed line wraps over another.
        const double magnification = host.view()->magnification();
        EXPECT_NE(editor->size(), before) << window.width();
        // The aligned rectangle rounds outwards to whole pixels, so the editor covers the text's
        // box completely and never cuts off a fraction of it.
        EXPECT_EQ(editor->geometry(), host.view()->toWidget(text->bounds()).toAlignedRect())
            << window.width();
        // The canvas's magnification has to be worked into the editor's font as well as its place.
        // At the text's own size, a magnified-down editor would be too small for its letters.
        EXPECT_EQ(editor->font().pixelSize(), int(std::lround(text->font().pixelSize() * magnification)))
            << window.width();
        // The point of slack is for rounding. A wrapped line would add a whole line's height and
        // fail.
        EXPECT_LE(editor->document()->size().height(), editor->height() + 1.0) << window.width();
    }
}

TEST(CanvasCommandsTest, AKeySoonAfterAnArrowStartsTextAtItsHead)
{
    // A known stored size, different from the 28 the arrow's text gets, lets the check further
    // down tell whether that 28 was written back.
    UserDefaults::standard().setDouble(QStringLiteral("fontSize"), 20.0);
    CanvasHost host;
    auto* drawn = qobject_cast<ArrowNormal*>(host.draw(arrow, QPointF(300, 300), QPointF(400, 380)));
    ASSERT_TRUE(drawn);
    const QPointF head = drawn->isInverted() ? drawn->handle(0) : drawn->handle(1);
    EXPECT_TRUE(host.key(Qt::Key_H, Qt::ShiftModifier, QStringLiteral("H")));
    auto* text = qobject_cast<Text*>(host.graphics().last());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->fontSize(), 28.0);
    // The key that starts the text is also its first letter; it must not be lost when the editor
    // opens.
    EXPECT_EQ(text->textView()->toPlainText(), QStringLiteral("H"));
    EXPECT_EQ(host.canvas.text(), text);
    EXPECT_LE(std::abs(text->bounds().left() - head.x()), 10.0);
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Add Arrow Text"));
    // The 28 belongs to this text alone. Stored, it would become the size of texts made later.
    EXPECT_EQ(UserDefaults::standard().doubleForKey(QStringLiteral("fontSize")), 20.0);

    // A rejected arrow (a click) still takes the next key, at the click.
    host.click(QPointF(700, 200));
    const int before = int(host.graphics().size());
    EXPECT_TRUE(host.canvas.keyDown(
        std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")).get()));
    // The count was taken after the click, so the one graphic more is the text; the rejected arrow
    // adds none.
    ASSERT_EQ(host.graphics().size(), before + 1);
    EXPECT_LE(std::abs(qobject_cast<Text*>(host.graphics().last())->bounds().left() - 700), 10.0);

    // Three seconds on, the key goes up the chain.
    host.draw(arrow, QPointF(300, 500), QPointF(400, 550));
    // The wait below ends as soon as no graphic is remembered, so it proves something only if one
    // is remembered now.
    ASSERT_NE(host.document.lastGraphicAdded(), nullptr);
    // The wait keeps the event loop running, which lets the remembered arrow expire. Ten seconds
    // is only the upper limit, well above the three it should take.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.document.lastGraphicAdded() == nullptr; }, 10000));
    QKeyEvent late(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_FALSE(host.canvas.keyDown(&late));
}

TEST(CanvasCommandsTest, AToolsLetterPicksItUnlessATextIsTypedOrAModifierIsHeld)
{
    CanvasHost host;
    // The event is owned by a temporary, which lives until the end of the full statement and so
    // outlasts the call it is passed to.
    const auto key = [](Qt::Key code, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, code, modifiers, text);
    };
    struct Case
    {
        Qt::Key code;
        QString text;
        AnnotationTool tool;
    };
    // The letters the tools' labels show, either case.
    for (const Case& c :
         {Case{Qt::Key_T, "t", AnnotationTool::text}, Case{Qt::Key_B, "B", AnnotationTool::pixelate},
          Case{Qt::Key_U, "u", AnnotationTool::spotlightRectangle},
          Case{Qt::Key_A, "a", AnnotationTool::arrow}, Case{Qt::Key_C, "c", AnnotationTool::crop}}) {
        EXPECT_TRUE(host.canvas.keyDown(key(c.code, c.text).get())) << c.text.toStdString();
        EXPECT_EQ(host.picker.currentTool(), int(c.tool)) << c.text.toStdString();
    }
    // Ctrl+R is no tool, and a letter no tool has goes up the chain.
    EXPECT_FALSE(host.canvas.keyDown(key(Qt::Key_R, "r", Qt::ControlModifier).get()));
    EXPECT_FALSE(host.canvas.keyDown(key(Qt::Key_Z, "z").get()));
    // Crop was the last tool picked in the loop, so finding it here shows that neither refused key
    // changed the tool.
    EXPECT_EQ(host.picker.currentTool(), int(AnnotationTool::crop));

    // While a text is typed the letters are the text's.
    host.picker.setCurrentTool(int(AnnotationTool::text));
    host.click(QPointF(300, 300));
    ASSERT_NE(host.canvas.text(), nullptr);
    // Asked directly, the picking must refuse by returning false. R would otherwise switch tools
    // in the middle of a word.
    EXPECT_FALSE(host.canvas.selectToolForKey(key(Qt::Key_R, "r").get()));
    EXPECT_EQ(host.picker.currentTool(), int(AnnotationTool::text));
}

TEST(CanvasCommandsTest, PastedTextIsCentredAndAnEmptyTextGoesWhenItsEditorCloses)
{
    // As with the arrow's text, the stored size must outlive a text made at a fixed size, here 48.
    UserDefaults::standard().setDouble(QStringLiteral("fontSize"), 20.0);
    CanvasHost host;
    host.canvas.createCenteredText(QStringLiteral("Pasted"));
    ASSERT_EQ(host.graphics().size(), 1);
    auto* text = qobject_cast<Text*>(host.graphics().first());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->contents(), QStringLiteral("Pasted"));
    EXPECT_EQ(text->fontSize(), 48.0);
    EXPECT_EQ(host.canvas.text(), nullptr);
    const QSizeF canvas = host.view()->pointSize();
    // The text's box depends on the font, so the test asks only that it meets a square of 100
    // around the canvas's centre.
    EXPECT_TRUE(
        text->bounds().intersects(QRectF(canvas.width() / 2 - 50, canvas.height() / 2 - 50, 100, 100)));
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Add Emoji"));
    EXPECT_EQ(UserDefaults::standard().doubleForKey(QStringLiteral("fontSize")), 20.0);

    host.picker.setCurrentTool(int(AnnotationTool::text));
    host.settle();
    host.click(QPointF(300, 200));
    auto* empty = host.canvas.text();
    ASSERT_TRUE(empty);
    // The click alone adds the text, before a letter is typed, which is why an empty one has to be
    // removed again later.
    EXPECT_EQ(host.graphics().size(), 2);
    empty->textView()->clear();
    // The text tool is still chosen, yet this click makes no second text. The count falls from 2
    // to 1 because the emptied text goes with its editor.
    host.click(QPointF(900, 200)); // closes the editor only
    EXPECT_EQ(host.graphics().size(), 1);
    EXPECT_EQ(host.canvas.text(), nullptr);
}

TEST(CanvasCommandsTest, EmojiLandOnlyInTheWindowWhoseButtonPostedThem)
{
    CanvasHost host;
    // What differs between the two buttons is the window they sit in; neither has to be shown or
    // pressed.
    QPushButton here(&host.window);
    QWidget elsewhere;
    QPushButton there(&elsewhere);

    // Three posts that must do nothing: one from another window's button, one without the expected
    // key and one with no info at all.
    postEmoji(&there, {{QStringLiteral("CreateEmojiText"), QStringLiteral("🙂")}});
    postEmoji(&here, {{QStringLiteral("Other"), QStringLiteral("🙂")}});
    postEmoji(&here, {});
    EXPECT_TRUE(host.graphics().isEmpty());

    postEmoji(&here, {{QStringLiteral("CreateEmojiText"), QStringLiteral("🙂")}});
    ASSERT_EQ(host.graphics().size(), 1);
    // The emoji arrives as a string but is placed as an image graphic and not as a text.
    auto* emoji = qobject_cast<VeskImage*>(host.graphics().first());
    ASSERT_TRUE(emoji);
    EXPECT_TRUE(emoji->isEmoji());
    EXPECT_EQ(host.selection(), QList<int>{0});
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Add Emoji"));
}

TEST(CanvasCommandsTest, DropsPlaceImagesAndRetitleTheWindow)
{
    CanvasHost host;
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    auto* withImage = new QMimeData;
    withImage->setImageData(picture);
    drop(host, withImage, QPointF(500, 400));
    ASSERT_EQ(host.graphics().size(), 1);
    auto* placed = qobject_cast<VeskImage*>(host.graphics().first());
    ASSERT_TRUE(placed);
    // Centred on the drop across (200 wide); the picture itself starts 5
    // points left of its point and is centred on it vertically.
    EXPECT_NEAR(placed->bounds().left(), 400 - 5, 1.0);
    EXPECT_NEAR(placed->bounds().center().y(), 400, 1.0);
    EXPECT_EQ(host.selection(), QList<int>{0});
    EXPECT_EQ(host.undo()->undoActionName(), QStringLiteral("Add image"));
    // Bare image data has no address to show, so the window gets this placeholder.
    EXPECT_EQ(host.window.windowTitle(), QStringLiteral("(no name)"));
    delete withImage;

    QTemporaryDir folder;
    const QString notAnImage = folder.filePath(QStringLiteral("notes.txt"));
    QFile file(notAnImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just words");
    // Closing writes the buffered words to disk before the drop can read the file.
    file.close();
    auto* withFile = new QMimeData;
    withFile->setUrls({QUrl::fromLocalFile(notAnImage)});
    drop(host, withFile, QPointF(500, 400));
    EXPECT_EQ(host.graphics().size(), 1);
    // The title follows the dropped file even though it holds no picture and no graphic was added.
    EXPECT_EQ(host.window.windowTitle(), QUrl::fromLocalFile(notAnImage).toString(QUrl::FullyEncoded));
    delete withFile;
}
