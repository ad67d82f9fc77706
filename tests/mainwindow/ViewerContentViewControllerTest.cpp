/*
 * Drives the viewer through real widgets in a shown window, with a recording host in place of the
 * editor's controller. A drop's name and annotate flag decide which content the viewer builds; for
 * pictures the helper window also wires up a document, the canvas and both delegates. The tests
 * then click buttons, post a notification or ask for a drag, and read the outcome from the viewer,
 * the document, the host's records and the files on disk. Setting the drop has to come first,
 * since the canvas exists only after it.
 */
#include "mainwindow/ViewerContentViewController.h"
#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/controls/ZoomOptionsView.h"
#include "annotate/controls/ZoomToggle.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/ShapeRectangle.h"
#include "drops/VSKDrop.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/ui/controls/HeaderBox.h"
#include "mainwindow/AnnotateContentSaveHandler.h"
#include "mainwindow/AnnotateContentViewControllerDelegate.h"
#include "mainwindow/MainDropItemView.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The name matters most here, since its ending selects the content. An empty slug stands for a
// drop the service has not answered for yet, and the uuid is what ties a later answer to it.
VSKDropRef makeDrop(const QString& name, const QString& uuid = {}, const QString& slug = {},
                    bool fromAnnotate = false)
{
    VSKDropRef drop = VSKDrop::create();
    drop->setName(name);
    drop->setUuid(uuid);
    drop->setSlug(slug);
    drop->setIsFromAnnotate(fromAnnotate);
    return drop;
}

// The editor window's controller as the viewer sees it: it answers whether
// there is new content, exports into a folder of its own and records saves.
struct EditorHost : AnnotateContentViewControllerDelegate, AnnotateContentSaveHandler
{
    // Returned by shouldUploadNewContent: true makes the Share button save, false makes it leave
    // the saves alone.
    bool newContent = true;
    // The export of a still picture is queued on the main thread.
    bool exportLater = false;
    // Has to be set before a drag is asked for; left empty, the export path would be "/Export.png"
    // at the root of the file system.
    QString exportFolder;
    // Not owned. It points at the document of the surrounding ViewerWindow and stays null for
    // drops without a canvas.
    Document* document = nullptr;
    QList<bool> saves;
    int exports = 0;

    void prepareForAction(unsigned, QObject*, const std::function<void(const VSKDropRef&)>&) override {}
    void enterTapped() override {}
    void optionallyCloseWindow() override {}
    bool shouldUploadNewContent() const override { return newContent; }
    // Counts the request at once, even if the file is written later, so a test can tell "asked but
    // not answered" from "not asked".
    void prepareForDragging(const std::function<void(const QUrl& file)>& block) override
    {
        ++exports;
        const QString path = exportFolder + QStringLiteral("/Export.png");
        // Path and block are captured by value and the host is not captured at all, because a
        // queued run may happen after the host has been destroyed.
        auto write = [path, block] {
            QImage picture(40, 30, QImage::Format_ARGB32);
            picture.fill(Qt::red);
            picture.save(path, "PNG");
            block(QUrl::fromLocalFile(path));
        };
        // The timer gets no context object, so destroying the window does not cancel it. That is
        // what lets a late answer reach a viewer that is already gone.
        if (exportLater)
            QTimer::singleShot(0, write);
        else
            write();
    }
    Document* currentDocument() const override { return document; }
    void saveTapped(bool newContentFlag) override { saves.append(newContentFlag); }
};

// An editor window: the viewer as its content, the window core with a tool
// picker, and (for pictures) a document over a white picture.
struct ViewerWindow
{
    // Declared first and therefore destroyed last: host, document and picker go before it, and the
    // viewer, a child widget of the window, goes with it. The viewer's teardown thus runs when its
    // delegate and document no longer exist.
    QWidget window;
    ViewerContentViewController* viewer = new ViewerContentViewController(&window);
    AnnotateWindowCore* core = new AnnotateWindowCore(&window);
    VSKAnnotationToolPicker picker;
    Document document;
    EditorHost host;
    VSKDropRef drop;

    // Builds the whole window and returns only once it is up, so a test can read visibility and
    // magnification straight away. The picture size matters only for drops that get a canvas.
    explicit ViewerWindow(const VSKDropRef& shown, QSize picture = QSize(800, 500)) : drop(shown)
    {
        Graphic::registerDefaults();
        window.resize(1200, 800);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(viewer);
        core->setAnnotationToolPicker(&picker);
        // Creates the content for this kind of drop. The check for a canvas below depends on it,
        // so it cannot move further down.
        viewer->setDrop(drop);
        if (viewer->canvasViewController()) {
            host.document = &document;
            viewer->setDelegate(&host);
            viewer->setSaveDelegate(&host);
            QImage base(picture, QImage::Format_ARGB32_Premultiplied);
            base.fill(Qt::white);
            // The document has its picture before the core or the viewer sees it, so neither is
            // handed an empty one.
            document.setImage(std::make_unique<Image>(base));
            core->setDocument(&document);
            core->setCanvasViewController(viewer->canvasViewController());
            // As the window controller does: the document first, then the window shows.
            viewer->setDocument(&document);
        }
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Tests take the first magnification as their base, so the canvas has to have appeared by
        // then. The result is dropped: a timeout shows up only in the checks of the test itself.
        if (viewer->canvasViewController())
            (void)QTest::qWaitFor([&] { return viewer->canvasHasAppeared(); }, 10000);
    }
    // For picture drops only, as the canvas controller is null for the other kinds.
    double magnification() const { return viewer->canvasViewController()->scrollView()->magnification(); }
};

} // namespace

// Each row opens its own window, compares the parts that exist and are visible with the table, and
// then sets a second drop to show that nothing is built twice.
TEST(ViewerContentViewController, ContentFollowsTheKindOfDropAndIsBuiltOnce)
{
    struct Case
    {
        QString name;
        bool fromAnnotate;
        bool canvas;
        bool zoomControls;
        bool dragImage;
        int leftBarWidth;
    };
    // "Photo.JPG" shows that the case of the ending does not matter. "Capture" has no ending at
    // all and gets its canvas from the annotate flag alone, but no drag image. The GIF has a
    // canvas without zoom controls.
    const Case cases[] = {
        {QStringLiteral("Screenshot.png"), false, true, true, true,
         ViewerContentViewController::LeftToolBarWidth},
        {QStringLiteral("Photo.JPG"), false, true, true, true, ViewerContentViewController::LeftToolBarWidth},
        {QStringLiteral("Loop.gif"), false, true, false, true, ViewerContentViewController::LeftToolBarWidth},
        {QStringLiteral("Capture"), true, true, true, false, ViewerContentViewController::LeftToolBarWidth},
        {QStringLiteral("Talk.mp4"), false, false, false, false,
         ViewerContentViewController::NarrowLeftToolBarWidth},
        {QStringLiteral("Notes.pdf"), false, false, false, false,
         ViewerContentViewController::NarrowLeftToolBarWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ViewerWindow w(makeDrop(c.name, QStringLiteral("u-1"), QStringLiteral("s1"), c.fromAnnotate));
        ViewerContentViewController* viewer = w.viewer;
        EXPECT_EQ(viewer->canvasViewController() != nullptr, c.canvas);
        const bool video = c.name.endsWith(QStringLiteral(".mp4"));
        EXPECT_EQ(viewer->videoEditor() != nullptr, video);
        EXPECT_EQ(viewer->placeholderView() != nullptr, !c.canvas && !video);
        if (video) {
            EXPECT_NE(viewer->saveDelegate(), nullptr) << "the trim editor saves a video";
        }
        ASSERT_NE(viewer->headerItem(), nullptr);
        EXPECT_EQ(viewer->headerItem()->delegate(), viewer);
        EXPECT_TRUE(viewer->headerBox()->isHeaderEnabled()) << "the drop has a slug";
        // isVisible is true only if the parents are shown too, so these checks rely on
        // ViewerWindow having shown the window.
        EXPECT_EQ(viewer->leftToolBarContentView()->isVisible(), c.canvas);
        EXPECT_EQ(viewer->undoButton()->isVisible(), c.canvas);
        EXPECT_EQ(viewer->zoomToggle()->isVisible(), c.zoomControls);
        EXPECT_EQ(viewer->zoomInButton()->isVisible(), c.zoomControls);
        EXPECT_EQ(viewer->zoomOutButton()->isVisible(), c.zoomControls);
        EXPECT_EQ(viewer->dragImageView()->isVisible(), c.dragImage);
        EXPECT_EQ(viewer->leftToolBarWidth(), c.leftBarWidth);
        EXPECT_EQ(viewer->saveDropButton()->text(), QStringLiteral("Share"));
        EXPECT_EQ(viewer->isFromAnnotate(), c.fromAnnotate);

        // Later drops only replace the reference: no second canvas or placeholder.
        const int children =
            viewer->annotateContentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
        // Made without the annotate flag, so in the "Capture" row the second drop differs in the
        // very property that led to the canvas, and still the content stays.
        const VSKDropRef again = makeDrop(c.name, QStringLiteral("u-1"), QStringLiteral("s1"));
        viewer->setDrop(again);
        EXPECT_EQ(viewer->drop(), again);
        EXPECT_EQ(viewer->annotateContentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
                  children);
    }
}

// Walks the step counter from 0 to 3 and, after a reset, down to -3. Each magnification is worked
// out from the starting one, not from the step before.
TEST(ViewerContentViewController, ZoomStepsFollowTheTableBetweenMinusThreeAndThree)
{
    ViewerWindow w(makeDrop(QStringLiteral("Shot.png"), QStringLiteral("u-2")), QSize(1600, 1000));
    ViewerContentViewController* viewer = w.viewer;
    EXPECT_EQ(viewer->desiredContentSize(), QSizeF(1600 + 220, 1000));
    const double start = w.magnification();
    EXPECT_DOUBLE_EQ(viewer->originalImageScale(), start);
    EXPECT_EQ(viewer->counter(), 0);
    EXPECT_EQ(viewer->zoomToggle()->text(), ViewerContentViewController::zoomTitleForMagnification(start));

    // Multiples of the starting magnification for steps 1 to 3, capped at 2.0. A start of 0.5
    // gives 0.625, 0.75 and 1.0; a start of 1.2 would give 1.5, 1.8 and then 2.0 instead of 2.4.
    const double factors[] = {1.25, 1.5, 2.0};
    for (int step = 1; step <= 3; ++step) {
        viewer->zoomInButton()->click();
        EXPECT_EQ(viewer->counter(), step);
        EXPECT_NEAR(w.magnification(), std::min(2.0, start * factors[step - 1]), 1e-9);
        EXPECT_EQ(viewer->zoomToggle()->text(),
                  ViewerContentViewController::zoomTitleForMagnification(w.magnification()));
    }
    EXPECT_FALSE(viewer->zoomInButton()->isEnabled());
    // Calls the method directly, because a disabled button would swallow the click: the limit has
    // to hold in zoomIn as well.
    viewer->zoomIn();
    EXPECT_EQ(viewer->counter(), 3);
    viewer->zoomOutButton()->click();
    // One step back from 3 is 2, which lies inside the range, so both directions are open again.
    EXPECT_TRUE(viewer->zoomInButton()->isEnabled());
    EXPECT_TRUE(viewer->zoomOutButton()->isEnabled());

    viewer->resetZoom();
    EXPECT_EQ(viewer->counter(), 0);
    EXPECT_NEAR(w.magnification(), start, 1e-9);
    // Two thirds, a half and a third of the start, with 0.01 as the floor. A start of 0.6 gives
    // 0.4, 0.3 and 0.2.
    const double smaller[] = {start / 3 * 2, start * 0.5, start / 3};
    for (int step = 1; step <= 3; ++step) {
        viewer->zoomOutButton()->click();
        EXPECT_EQ(viewer->counter(), -step);
        EXPECT_NEAR(w.magnification(), std::max(0.01, smaller[step - 1]), 1e-9);
    }
    EXPECT_FALSE(viewer->zoomOutButton()->isEnabled());
    EXPECT_TRUE(viewer->zoomInButton()->isEnabled());

    // Step 7 is outside the table, and the answer is then 1.0 whatever the start, not the 0.4
    // passed in.
    EXPECT_DOUBLE_EQ(ViewerContentViewController::magnificationForStep(7, 0.4), 1.0);
    // Titles cut off the fraction instead of rounding: 125.7 becomes 125 and 99.9 becomes 99. The
    // value 1.15 guards the other side, since 1.15 * 100 is slightly below 115 in doubles and a
    // bare cut would show 114.
    EXPECT_EQ(ViewerContentViewController::zoomTitleForMagnification(1.257), QStringLiteral("125 %"));
    EXPECT_EQ(ViewerContentViewController::zoomTitleForMagnification(0.999), QStringLiteral("99 %"));
    EXPECT_EQ(ViewerContentViewController::zoomTitleForMagnification(1.15), QStringLiteral("115 %"));
}

// The two ways out of the popover differ in the step counter: a percentage leaves it alone, while
// fitting sets it back to 0 and renews the base scale.
TEST(ViewerContentViewController, ZoomPopoverSetsAMagnificationOrFitsAndResetsTheStep)
{
    ViewerWindow w(makeDrop(QStringLiteral("Shot.png"), QStringLiteral("u-3")), QSize(1600, 1000));
    ViewerContentViewController* viewer = w.viewer;
    const double fitted = w.magnification();
    // Two steps in, so that a kept counter (2) and a reset one (0) can be told apart below.
    viewer->zoomIn();
    viewer->zoomIn();

    viewer->zoomToggle()->click();
    ASSERT_TRUE(viewer->zoomTools());
    EXPECT_EQ(viewer->zoomTools()->size(), QSize(92, 138));
    ZoomOptionsView* options = viewer->zoomOptionsView();
    ASSERT_TRUE(options);
    EXPECT_DOUBLE_EQ(options->currentMagnification(), w.magnification());
    options->zoom2()->click();
    // The popover may go away only after the event loop has run, so its disappearance is waited
    // for before the values are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->zoomTools(); }, 5000));
    EXPECT_DOUBLE_EQ(w.magnification(), 1.0);
    EXPECT_EQ(viewer->counter(), 2) << "a chosen percentage keeps the zoom step";
    EXPECT_EQ(viewer->zoomToggle()->text(), QStringLiteral("100 %"));

    // Opens the popover by the method that takes the pressed button, where the first round went
    // through a real click.
    viewer->buttonClick(viewer->zoomToggle());
    ASSERT_TRUE(viewer->zoomOptionsView());
    viewer->zoomOptionsView()->fitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->zoomTools(); }, 5000));
    EXPECT_EQ(viewer->counter(), 0);
    EXPECT_NEAR(w.magnification(), fitted, 1e-9);
    // Zoom steps are multiples of this scale, so after fitting it has to equal the magnification
    // on screen or the next step would start from a stale base.
    EXPECT_DOUBLE_EQ(viewer->originalImageScale(), w.magnification());
}

// Takes one inserted rectangle through undo and redo and checks after each move that exactly the
// possible direction is enabled.
TEST(ViewerContentViewController, UndoAndRedoButtonsFollowTheDocument)
{
    ViewerWindow w(makeDrop(QStringLiteral("Shot.png"), QStringLiteral("u-4")));
    ViewerContentViewController* viewer = w.viewer;
    EXPECT_FALSE(viewer->undoButton()->isEnabled());
    EXPECT_FALSE(viewer->redoButton()->isEnabled());

    w.document.insertGraphics({Graphic::createAtPoint<ShapeRectangle>(QPointF(20, 20), &w.window).release()},
                              {0});
    ASSERT_TRUE(MainThreadMarks::waitForQueued()); // the undo group of this turn closes
    // The insertion went straight into the document, so the buttons are brought up to date by hand
    // here. After the clicks below they have to be right without such a call.
    viewer->validateUndoAndRedo();
    EXPECT_TRUE(viewer->undoButton()->isEnabled());
    EXPECT_FALSE(viewer->redoButton()->isEnabled());

    viewer->undoButton()->click();
    // The insertion forms a single undo group, so one click empties the document and leaves
    // nothing more to undo.
    EXPECT_TRUE(w.document.graphics().isEmpty());
    EXPECT_FALSE(viewer->undoButton()->isEnabled());
    EXPECT_TRUE(viewer->redoButton()->isEnabled());
    viewer->redoButton()->click();
    EXPECT_EQ(w.document.graphics().size(), 1);
    EXPECT_TRUE(viewer->undoButton()->isEnabled());
    EXPECT_FALSE(viewer->redoButton()->isEnabled());
}

// One button has three outcomes: it saves when the host reports new content, does not save when
// there is none, and does nothing without a save delegate.
TEST(ViewerContentViewController, ShareButtonAsksTheSaveDelegateWithTheNewContentAnswer)
{
    ViewerWindow w(makeDrop(QStringLiteral("Shot.png"), QStringLiteral("u-5")));
    ViewerContentViewController* viewer = w.viewer;
    w.document.insertGraphics({Graphic::createAtPoint<ShapeRectangle>(QPointF(20, 20), &w.window).release()},
                              {0});
    // Something has to be selected for the deselection below to be visible.
    w.core->setSelectionIndexes({0});

    QTest::mousePress(viewer->saveDropButton(), Qt::LeftButton);
    QTest::mouseRelease(viewer->saveDropButton(), Qt::LeftButton);
    // Exactly one entry: press and release together count as one save, and the flag handed over is
    // the host's own answer.
    ASSERT_EQ(w.host.saves, QList<bool>{true});
    EXPECT_TRUE(w.core->selectionIndexes().isEmpty()) << "graphics are deselected before the export";

    // Without new content the Share button copies what the setting asks for
    // (the share link) instead of saving again.
    w.host.newContent = false;
    viewer->saveDropButton()->click();
    EXPECT_EQ(w.host.saves, (QList<bool>{true}));

    // A viewer without a save delegate (no picture) does nothing.
    ViewerWindow other(makeDrop(QStringLiteral("Notes.pdf"), QStringLiteral("u-6")));
    // For a PDF there is no canvas, so ViewerWindow never set its host as a delegate, and the
    // host's list has to stay empty.
    other.viewer->saveDropButton()->click();
    EXPECT_TRUE(other.host.saves.isEmpty());
}

// When the service announces a created drop, the viewer may take over its slug only if the uuid
// matches and the shown drop has no slug yet. The rows break one condition at a time.
TEST(ViewerContentViewController, CreatedDropIsAdoptedOnlyWhenItIsTheShownDropByFolderId)
{
    struct Case
    {
        const char* name;
        QString shownUuid;
        QString shownSlug;
        QString createdUuid;
        QString createdSlug;
        bool adopted;
    };
    // Only the first row fulfils both conditions. In the last one the two uuids are equal but
    // empty, which must not count as a match: otherwise every drop without a uuid would take on a
    // stranger's slug.
    const Case cases[] = {
        {"same uuid, no slug yet",
         QStringLiteral("up-1"),
         {},
         QStringLiteral("up-1"),
         QStringLiteral("abc"),
         true},
        {"same name, other uuid",
         QStringLiteral("up-1"),
         {},
         QStringLiteral("up-2"),
         QStringLiteral("abc"),
         false},
        {"shown drop has its slug", QStringLiteral("up-1"), QStringLiteral("old"), QStringLiteral("up-1"),
         QStringLiteral("abc"), false},
        {"no uuid: matched by slug", {}, {}, {}, QStringLiteral("abc"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerWindow w(makeDrop(QStringLiteral("Shot.png"), c.shownUuid, c.shownSlug, true));
        // Starts out true so that adoption, which clears it, can be told from a notification that
        // was ignored.
        w.document.setCreatedFromAnnotate(true);
        const VSKDropRef created = makeDrop(QStringLiteral("Shot.png"), c.createdUuid, c.createdSlug);
        // The service's drop arrives over the push channel.
        NotificationCenter::defaultCenter().post(QStringLiteral("VeskPusherDropCreatedNotification"),
                                                 QVariant::fromValue(created));
        // Read without waiting, so the notification has to be handled inside post. The slug is
        // looked up on the drop the test holds, so adoption has to change that object in place and
        // not swap in the created one.
        EXPECT_EQ(w.drop->slug(), c.adopted ? c.createdSlug : c.shownSlug);
        EXPECT_EQ(w.document.isDocumentEdited(), c.adopted);
        EXPECT_EQ(w.document.createdFromAnnotate(), !c.adopted);
        EXPECT_EQ(w.viewer->isFromAnnotate(), !c.adopted);
        if (c.adopted) {
            EXPECT_EQ(w.drop->localURL(), created->prepareCacheURL());
        }
        // Holds for both outcomes: adopting the created drop does not mark the upload as finished.
        EXPECT_FALSE(w.viewer->uploadFinished());
    }
}

// Follows a drag from the host's export to the file that is offered, then covers hiding the window
// during a drag and drops that have no editor to export from.
TEST(ViewerContentViewController, DraggedFileCarriesTheDropsNameAndTheZoomResets)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case
    {
        QString dropName;
        QString fileName;
        bool exportLater;
    };
    // Every "/" in the name becomes "-", so "../Up/Away.png" turns into "..-Up-Away.png" and stays
    // inside the export folder.
    const Case cases[] = {
        {QStringLiteral("Meeting notes.png"), QStringLiteral("Meeting notes.png"), false},
        {QStringLiteral("Meeting notes.png"), QStringLiteral("Meeting notes.png"), true},
        // A separator in the name leads into no other folder.
        {QStringLiteral("../Up/Away.png"), QStringLiteral("..-Up-Away.png"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropName.toStdString() + (c.exportLater ? " (queued export)" : ""));
        // A folder for each row, because the export is always called Export.png and a leftover
        // from an earlier row would satisfy the checks.
        QTemporaryDir exports(folder.filePath(QStringLiteral("export-XXXXXX")));
        if (c.exportLater) {
            // Nothing waits for a queued export (no event loop runs while the
            // window could be closed): no file is offered, and the late
            // answer, arriving once the window is gone, touches nothing.
            {
                ViewerWindow w(makeDrop(c.dropName, QStringLiteral("u-7")));
                w.host.exportFolder = exports.path();
                w.host.exportLater = true;
                // The host has been asked, but its block has not run when the call returns, so
                // there is no file to offer and the result is null.
                EXPECT_EQ(w.viewer->draggingView()->pasteboardData(), nullptr);
                EXPECT_EQ(w.host.exports, 1);
                EXPECT_FALSE(QFile::exists(exports.filePath(QStringLiteral("Export.png"))));
            }
            // Waiting runs the event loop and so the queued export, by now without a window.
            // Writing the file and calling the viewer's block happen in the same timer call, so
            // once the file is seen the block has run too.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return QFile::exists(exports.filePath(QStringLiteral("Export.png"))); }));
            EXPECT_FALSE(QFile::exists(exports.filePath(c.fileName)));
            continue;
        }
        ViewerWindow w(makeDrop(c.dropName, QStringLiteral("u-7")));
        w.host.exportFolder = exports.path();
        // Moves the counter to 1, so that the reset to 0 caused by the drag can be seen.
        w.viewer->zoomIn();
        // The caller owns the returned data, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(w.viewer->draggingView()->pasteboardData());
        ASSERT_TRUE(data);
        EXPECT_EQ(w.host.exports, 1);
        EXPECT_EQ(w.viewer->counter(), 0);
        ASSERT_EQ(data->urls().size(), 1);
        const QString expected = exports.filePath(c.fileName);
        EXPECT_EQ(data->urls().first(), QUrl::fromLocalFile(expected));
        EXPECT_TRUE(QFile::exists(expected));
        // The exported file stays where the editor put it.
        EXPECT_TRUE(QFile::exists(exports.filePath(QStringLiteral("Export.png"))));
    }

    // The window steps aside while the picture is dragged and comes back after.
    ViewerWindow dragged(makeDrop(QStringLiteral("Shot.png"), QStringLiteral("u-9")));
    // The first flag decides here: false hides the window and true brings it back.
    dragged.viewer->toggleWindowFocus(false, false);
    EXPECT_FALSE(dragged.window.isVisible());
    dragged.viewer->toggleWindowFocus(true, true);
    EXPECT_TRUE(dragged.window.isVisible());

    // Without an editor (another kind of drop) the cached file is handed out.
    const QString cached = folder.filePath(QStringLiteral("cached.bin"));
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    ViewerWindow other(makeDrop(QStringLiteral("Report.pdf"), QStringLiteral("u-8")));
    other.drop->setLocalURL(QUrl::fromLocalFile(cached));
    QUrl handed;
    other.viewer->imageForDraggingViewWithCompletion([&](const QUrl& url) { handed = url; });
    // The handler was called before the method returned, as nothing waits here. The cached file is
    // offered under the drop's name in the same folder: cached.bin becomes Report.pdf.
    EXPECT_EQ(handed, QUrl::fromLocalFile(folder.filePath(QStringLiteral("Report.pdf"))));
    EXPECT_TRUE(QFile::exists(handed.toLocalFile()));
    EXPECT_TRUE(QFile::exists(cached)) << "the viewer's own file is not moved away";
}

TEST(ViewerContentViewController, DraggedNameReplacesOnlyTheLastComponentAndFailuresHandOnTheOldFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A folder on the way carries the same text as the file's name.
    const QString nested = folder.filePath(QStringLiteral("clip.mov/inner"));
    ASSERT_TRUE(QDir().mkpath(nested));
    const QString cached = nested + QStringLiteral("/clip.mov");
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("movie");
    file.close();
    ViewerWindow w(makeDrop(QStringLiteral("Holiday.mov"), QStringLiteral("u-10")));
    w.drop->setLocalURL(QUrl::fromLocalFile(cached));
    const QUrl renamed = w.viewer->urlWithNewDropNameFromURL(QUrl::fromLocalFile(cached));
    EXPECT_EQ(renamed, QUrl::fromLocalFile(nested + QStringLiteral("/Holiday.mov")));
    // The renamed file is a copy, so the drop's own local URL keeps pointing at a file that is
    // there.
    EXPECT_TRUE(QFile::exists(cached));
    QFile copy(renamed.toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("movie"));

    // Names that are no file name keep the file's own.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        // Changes the drop the viewer already holds, so the name has to be read at each call and
        // not remembered from setDrop.
        w.drop->setName(name);
        EXPECT_EQ(w.viewer->urlWithNewDropNameFromURL(QUrl::fromLocalFile(cached)),
                  QUrl::fromLocalFile(cached));
    }
    // A folder in the way of the new name: the old file is handed on.
    w.drop->setName(QStringLiteral("Blocked"));
    // A directory already has the target name, so no file can be created there. The caller then
    // gets the old URL back and still has something to drag.
    ASSERT_TRUE(QDir().mkpath(nested + QStringLiteral("/Blocked")));
    EXPECT_EQ(w.viewer->urlWithNewDropNameFromURL(QUrl::fromLocalFile(cached)), QUrl::fromLocalFile(cached));
}
