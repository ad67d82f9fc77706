// Scaling the image from the resize menu and resizing the window: graphics keep
// their spot on the image.
#include "annotate/editor/EditorWindowFixture.h"
#include "foundation/MainThreadMarks.h"

#include "annotate/canvas/AnnotateImageView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/UndoManager.h"

#include <QMenu>
#include <QProcess>
#include <QSlider>
#include <QTest>

namespace {

// A canvas point as a fraction of the shown image (0..1 on each axis).
QPointF onImage(const EditorWindow& editor, const QPointF& point)
{
    // Dividing by the image's size cancels both its scale and its place on the canvas, so results
    // taken at different scales can be compared. With the image at (100, 50) and 400 by 300 in
    // size, the point (300, 200) gives (0.5, 0.5). The image must not be empty, or the division is
    // by zero.
    const QRectF image = editor.controller->canvasViewController()->imageView()->imageRect();
    return QPointF((point.x() - image.x()) / image.width(), (point.y() - image.y()) / image.height());
}

// Keeps the menu's order, so a test can compare the whole list and also catch a second tick left
// behind.
QStringList checkedItems(const QMenu* menu)
{
    QStringList checked;
    for (QAction* action : menu->actions()) {
        if (action->isChecked())
            checked.append(action->text());
    }
    return checked;
}

// Matches the whole text and returns the first hit, or null when there is none. The scaling test
// triggers the result without a check, so its titles must exist in the menu.
QAction* itemTitled(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace

TEST_F(EditorWindowTest, ScalingKeepsEveryGraphicOnItsSpotOfTheImage)
{
    EditorWindow editor("shot.png", QSize(400, 300));
    ASSERT_TRUE(editor.controller->canvasViewController());
    Graphic* shape = editor.addRectangle(QRectF(300, 200, 60, 40));
    // Taken once, before the first scaling, so that rounding drift across the later steps would
    // add up and show. Handle 0 is the top left corner, as addRectangle() sets it.
    const QPointF spot = onImage(editor, shape->handles()[0]);
    // Drops the insertion of the rectangle from the undo stack, so the action name read at the end
    // can only come from the scalings.
    editor.document->undoManager()->removeAllActions();

    editor.controller->showResizeMenuTapped(editor.window);
    QMenu* menu = editor.controller->resizeMenu();
    ASSERT_TRUE(menu);
    menu->hide();
    EXPECT_EQ(checkedItems(menu), QStringList{"100%"});

    struct Case
    {
        QString item;
        double width; // of the rectangle, 60 at 100%
    };
    // The cases run on one editor, each starting from the scale the last one left. Choosing 50%
    // twice shows that the percentage refers to the original size: the width goes 60, 30, 30 and
    // not on to 15. Then 100% brings back 60, and 25% gives 15.
    for (const Case& c : {Case{"50%", 30}, Case{"50%", 30}, Case{"100%", 60}, Case{"25%", 15}}) {
        SCOPED_TRACE(c.item.toStdString());
        itemTitled(menu, c.item)->trigger();
        // Cuts off the percent sign, so "25%" is compared as 25.
        EXPECT_EQ(editor.document->image()->scale(), c.item.chopped(1).toInt());
        const GraphicHandles& handles = shape->handles();
        // Handles 0 and 1 are the two ends of the top edge, so their distance in x is the
        // rectangle's width.
        EXPECT_NEAR(handles[1].x() - handles[0].x(), c.width, 1e-6);
        const QPointF now = onImage(editor, handles[0]);
        EXPECT_NEAR(now.x(), spot.x(), 1e-6);
        EXPECT_NEAR(now.y(), spot.y(), 1e-6);
    }
    // One undo step per scaling, named "Scale", once the turn's group has closed.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(editor.document->undoManager()->undoActionName(), "Scale");
}

TEST_F(EditorWindowTest, TheSliderScalesToWholePercentagesRoundedUp)
{
    EditorWindow editor;
    editor.controller->showResizeMenuTapped(editor.window);
    QMenu* menu = editor.controller->resizeMenu();
    menu->hide();
    auto* slider = menu->findChild<QSlider*>("resizeSlider");
    ASSERT_TRUE(slider);

    struct Case
    {
        double value;
        int scale;
        QStringList checked;
    };
    // 33.2 lies between two whole percentages and becomes 34, where rounding to nearest would give
    // 33. 75 is whole, stays as it is and ticks its menu item; 40 has no item, so nothing is
    // ticked.
    for (const Case& c : {Case{33.2, 34, {}}, Case{75.0, 75, {"75%"}}, Case{40, 40, {}}}) {
        SCOPED_TRACE(c.value);
        // The slider counts in tenths of a per cent: 33.2 is set as 332. Rounding keeps a product
        // that falls just short of a whole number from losing a step.
        slider->setValue(qRound(c.value * 10));
        editor.controller->scaleImage(slider);
        EXPECT_EQ(editor.document->image()->scale(), c.scale);
        EXPECT_EQ(checkedItems(menu), c.checked);
    }
    // Opening the menu again at 40 % marks nothing and the slider shows 40,
    // whatever it showed before.
    {
        // With its signals blocked the slider moves to 1000 while the image stays at 40 %.
        // Otherwise the move itself could scale the image, and the check below would prove
        // nothing.
        const QSignalBlocker quiet(slider);
        slider->setValue(100 * 10);
    }
    editor.controller->showResizeMenuTapped(editor.window);
    menu->hide();
    EXPECT_TRUE(checkedItems(menu).isEmpty());
    EXPECT_EQ(slider->value(), 40 * 10);

    // Not only a drag scales: an arrow key moves one per cent, Page Up ten.
    QTest::keyClick(slider, Qt::Key_Right);
    // The slider stood at 400, and one step adds 10, giving 410 or 41 %. Page Up then adds 100,
    // giving 510 or 51 %.
    EXPECT_EQ(editor.document->image()->scale(), 41);
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_EQ(editor.document->image()->scale(), 51);
}

TEST_F(EditorWindowTest, WideningTheWindowMovesGraphicsHalfTheChangeOfASmallImage)
{
    struct Case
    {
        QSize picture;
        bool zoomToActualSize; // else fitted into the window
        double expectedDx;
    };
    // The small picture has free space around it and stays centred, so 200 more units of width
    // shift it by 100. The large one at actual size is wider than the window, so there is no free
    // space to share out and nothing shifts.
    for (const Case& c : {Case{QSize(300, 200), false, 100}, Case{QSize(3000, 2000), true, 0}}) {
        SCOPED_TRACE(c.picture.width());
        EditorWindow editor("shot.png", c.picture);
        editor.window->resize(1000, 700);
        if (c.zoomToActualSize)
            editor.controller->canvasViewController()->scrollView()->setMagnification(1.0);
        // The window has its size and its content is laid out (on the resize itself).
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.window->size() == QSize(1000, 700); }, 10000));
        ASSERT_TRUE(MainThreadMarks::waitForQueued());
        // Added only after the first resize has settled, so that layout work cannot move it before
        // its position is noted.
        Graphic* shape = editor.addRectangle(QRectF(50, 50, 40, 40));
        const QPointF before = shape->handles()[0];
        // The first event only records the content area.
        editor.controller->windowDidResize();
        EXPECT_EQ(shape->handles()[0], before);
        const double m = editor.controller->canvasViewController()->scrollView()->magnification();
        // The widening is given in window pixels but expected in canvas units, hence the factor.
        // At a magnification of 0.5 the window grows by 100 pixels, which is 200 canvas units, and
        // half of that is the expected 100.
        editor.window->resize(1000 + qRound(200 * m), 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.window->width() == 1000 + qRound(200 * m); }, 10000));
        ASSERT_TRUE(MainThreadMarks::waitForQueued());
        editor.controller->windowDidResize();
        // The tolerance of one unit absorbs the rounding of the window's width to whole pixels.
        // The height stays at 700, so y has to match almost exactly.
        EXPECT_NEAR(shape->handles()[0].x() - before.x(), c.expectedDx, 1.0);
        EXPECT_NEAR(shape->handles()[0].y(), before.y(), 1e-6);
    }
}

TEST_F(EditorWindowTest, AGifDocumentDisablesCropAndItsGraphicsNeverMoveOnResizes)
{
    const QString pngPath = TestEnvironment::root() + "/frame.png";
    const QString gifPath = TestEnvironment::root() + "/anim.gif";
    QImage frame(120, 80, QImage::Format_ARGB32);
    frame.fill(Qt::darkCyan);
    ASSERT_TRUE(frame.save(pngPath, "PNG"));
    QProcess convert;
    // Qt reads GIF files but does not write them, so ImageMagick makes one from the PNG frame. The
    // test fails where the tool is not installed at this path.
    convert.start("/usr/bin/convert", {pngPath, gifPath});
    ASSERT_TRUE(convert.waitForFinished(30000));
    ASSERT_EQ(convert.exitCode(), 0);

    // Without a document the fixture returns early and ignores the picture size, which leaves the
    // test to install its own document.
    EditorWindow editor("anim.gif", QSize(), false);
    auto* document = new Document(editor.controller);
    ASSERT_TRUE(document->readGifFromURL(QUrl::fromLocalFile(gifPath), 0));
    ASSERT_EQ(document->documentType(), 1u);
    // addRectangle() inserts into the fixture's document, so this has to point at the GIF's
    // document before a graphic is added.
    editor.document = document;
    editor.controller->setDocument(document);
    (void)QTest::qWaitForWindowExposed(editor.window);

    EXPECT_FALSE(editor.controller->menuItem("Tools", "Crop")->isEnabled());
    EXPECT_TRUE(editor.controller->menuItem("Tools", "Arrow Tool (A)")->isEnabled());

    Graphic* shape = editor.addRectangle(QRectF(10, 10, 30, 30));
    const QPointF before = shape->handles()[0];
    editor.window->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.window->size() == QSize(1000, 700); }, 10000));
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    // The first call gives the controller a content area to compare with. Only the second, after
    // the window has grown by 300 pixels, could move the graphic.
    editor.controller->windowDidResize();
    editor.window->resize(1300, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.window->width() == 1300; }, 10000));
    editor.controller->windowDidResize();
    EXPECT_EQ(shape->handles()[0], before);
}
