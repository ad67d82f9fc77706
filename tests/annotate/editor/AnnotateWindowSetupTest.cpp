// The editor window as it opens: menus, toolbar, sizes by the drop's kind,
// title, centring, focus while a screenshot runs, and the close question.
#include "annotate/editor/EditorWindowFixture.h"
#include "foundation/MainThreadMarks.h"
#include "platform/UserDefaults.h"
#include <QSlider>

#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/editor/VeskAnnotateManager.h"
#include "capture/VeskScreenshotController.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "foundation/ui/windows/TaskbarPresence.h"
#include "mainwindow/OverlayView.h"
#include "mainwindow/OverlayViewController.h"
#include "mainwindow/ViewerContentViewController.h"

#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QToolBar>

namespace {

QStringList menuTitles(const AnnotateWindowController& controller)
{
    QStringList titles;
    for (QAction* action : controller.menuBar()->actions())
        titles.append(action->text());
    return titles;
}

// Separators are left out, as they would only add entries that are not items.
QStringList itemTitles(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            titles.append(action->text());
    }
    return titles;
}

} // namespace

TEST_F(EditorWindowTest, TheLineWidthSliderStartsAtTheStoredSize)
{
    // The stored size, a step out of range, and a stored value that is no number.
    struct Case
    {
        QVariant stored;
        int shown;
    };
    // A stored 2 or 0 is shown as it is, and 0.0 shows that a double is read too. 7 is beyond the
    // steps and falls back to 2, while text that is no number gives 1.
    for (const Case& c : {Case{2, 2}, Case{0.0, 0}, Case{7, 2}, Case{QStringLiteral("wide"), 1}}) {
        // Has to be stored before the editor is made, because the test looks at the value the
        // slider starts with.
        UserDefaults::standard().setObject(QStringLiteral("size"), c.stored);
        EditorWindow editor;
        ASSERT_TRUE(editor.controller);
        auto* slider = editor.controller->toolbar()->findChild<QSlider*>(QStringLiteral("slider"));
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->value(), c.shown) << c.stored.toString().toStdString();
    }
}

TEST_F(EditorWindowTest, EachWindowHasItsOwnWiredMenuBarAndTheToolbarInOrder)
{
    // Both windows are open at once, so a menu bar shared between them would show up as equal
    // pointers.
    EditorWindow first;
    EditorWindow second;
    ASSERT_TRUE(first.controller && second.controller);
    EXPECT_NE(first.controller->menuBar(), second.controller->menuBar());
    EXPECT_EQ(menuTitles(*first.controller),
              (QStringList{"File", "Edit", "Item", "Tools", "More", "Version History"}));

    // "Edit" has no "Cut"; "Item"'s copy-link item copies and is enabled.
    QMenu* edit = first.controller->menuWithTitle("Edit");
    ASSERT_TRUE(edit);
    EXPECT_FALSE(itemTitles(edit).contains("Cut"));
    EXPECT_TRUE(itemTitles(edit).contains("Copy"));
    QAction* copyLink = first.controller->menuItem("Item", "Copy Link");
    ASSERT_TRUE(copyLink);
    EXPECT_TRUE(copyLink->isEnabled());
    EXPECT_EQ(copyLink->property("kivraMenuAction").toString(), "copy");

    // Undo follows the document's undo manager.
    QAction* undo = first.controller->menuItem("Edit", "Undo");
    ASSERT_TRUE(undo);
    // Nothing is there to undo yet: giving the window its picture and document does not count as
    // an edit.
    EXPECT_FALSE(first.controller->validateMenuItem(undo));
    first.addRectangle(QRectF(10, 10, 50, 40));
    first.document->undoManager()->checkpoint();
    ASSERT_TRUE(MainThreadMarks::waitForQueued()); // the undo group of this turn closes
    EXPECT_TRUE(first.controller->validateMenuItem(undo));

    QStringList identifiers;
    for (QAction* action : first.controller->toolbar()->actions())
        identifiers.append(action->objectName());
    // The toolbar is compared with the controller's own list and then with one spelled out here,
    // so that a change to the controller's list is noticed as well.
    EXPECT_EQ(identifiers, AnnotateWindowController::toolbarDefaultItemIdentifiers());
    EXPECT_EQ(identifiers, (QStringList{"tools_group", "emojiTool", "separator", "color", "size",
                                        "resizeTool", AnnotateWindowController::FlexibleSpaceIdentifier, "do",
                                        "save", "share", "more"}));
    EXPECT_TRUE(first.controller->moreMenuToolbarItem()->isEnabled());
}

TEST_F(EditorWindowTest, TheDropsKindSetsMinimumSizeToolsMenuAndCrop)
{
    struct Case
    {
        QString name;
        QSize minimum;
        bool toolsShown;
        bool cropEnabled;
    };
    // The cases differ only in the drop's name, so the kind has to come from its extension. The
    // document is the same white picture each time.
    const Case cases[] = {
        {"shot.png", {688, 500}, true, true},
        {"clip.mp4", {880, 722}, false, true},
        {"notes.pdf", {688, 500}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EditorWindow editor(c.name);
        ASSERT_TRUE(editor.window);
        EXPECT_EQ(editor.window->minimumSize(), c.minimum);
        // Visibility is read from the menu's action, which stands for its entry in the menu bar.
        // The QMenu itself is visible only while it is popped up.
        EXPECT_EQ(editor.controller->menuWithTitle("Tools")->menuAction()->isVisible(), c.toolsShown);
        EXPECT_EQ(editor.controller->menuItem("Tools", "Crop")->isEnabled(), c.cropEnabled);
        // Where the tools are hidden no picker is created at all, so callers have to expect null
        // for a video or a PDF.
        EXPECT_EQ(editor.controller->annotationToolPicker() != nullptr, c.toolsShown);
        EXPECT_TRUE(editor.window->windowTitle().isEmpty());
    }
}

TEST_F(EditorWindowTest, TheWindowNeverShowsATitle)
{
    EditorWindow editor;
    // A title is set first, so that the synchronising call has something to clear.
    editor.window->setWindowTitle("shot.png");
    editor.controller->synchronizeWindowTitleWithDocumentName();
    EXPECT_TRUE(editor.window->windowTitle().isEmpty());
}

TEST_F(EditorWindowTest, CentringUsesThePrimaryScreensAvailableArea)
{
    EditorWindow editor;
    editor.window->resize(700, 520);
    editor.controller->centerWindow();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = editor.window->frameGeometry();
    // QRect::center() works in whole pixels: a width of 700 starting at 0 has its centre at 349.
    // One pixel of difference is therefore allowed.
    EXPECT_NEAR(frame.center().x(), available.center().x(), 1);
    EXPECT_NEAR(frame.center().y(), available.center().y(), 1);
}

TEST_F(EditorWindowTest, NoFocusWhileAScreenshotIsBeingTaken)
{
    EditorWindow editor;
    // The controller is shared by the whole process, so the flag must be reset below or later
    // tests would get windows that refuse the focus.
    VeskScreenshotController::shared().setIsTakingScreenshot(true);
    EXPECT_FALSE(editor.window->canBecomeKeyWindow());
    VeskScreenshotController::shared().setIsTakingScreenshot(false);
    EXPECT_TRUE(editor.window->canBecomeKeyWindow());
    // Sending the window to the back also bars it from the focus, and this lasts until it is
    // explicitly brought to the front.
    editor.window->orderBack();
    EXPECT_FALSE(editor.window->canBecomeKeyWindow());
    editor.window->makeKeyAndOrderFront();
    EXPECT_TRUE(editor.window->canBecomeKeyWindow());
}

TEST_F(EditorWindowTest, ClosingAsksOnlyWhileTheDocumentHoldsUnsavedChanges)
{
    // Clean (for instance after an upload without graphics): closes at once.
    {
        EditorWindow editor;
        editor.window->close();
        // The QPointer turns null once the window is destroyed, so this waits for its deletion and
        // not merely for it to be hidden. The fixture's destructor then finds nothing left to
        // close.
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor.window.isNull(); }, 5000));
    }
    // Edited (for instance after a failed upload): the question comes, the window stays.
    EditorWindow editor;
    // Marks the document as edited without adding a graphic, as the change count is what decides
    // whether to ask.
    editor.document->updateChangeCount(Document::ChangeDone);
    editor.window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.document->closeAlert() != nullptr; }, 5000));
    EXPECT_TRUE(editor.window);
    EXPECT_TRUE(editor.window->isVisible());
    // Dismisses the question, after which the fixture's destructor closes the window without
    // asking again.
    editor.document->closeAlert()->close();
}

TEST_F(EditorWindowTest, TheFirstWindowShowsTheTaskbarEntryAndTheLastOneHidesIt)
{
    struct Case
    {
        bool keepIcon;
        bool otherWindowOpen;
        TaskbarPresence::ProcessType afterClose;
    };
    // The taskbar entry goes only when the preference does not keep it and no other editor is
    // open. Either one alone is enough to hold it.
    const Case cases[] = {
        {false, false, TaskbarPresence::ProcessType::UIElement},
        {false, true, TaskbarPresence::ProcessType::Foreground},
        {true, false, TaskbarPresence::ProcessType::Foreground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("keep %1 other %2").arg(c.keepIcon).arg(c.otherWindowOpen).toStdString());
        VeskPreferences::setShowIconInDock(c.keepIcon);
        // Begins each case with the entry hidden, so that the Foreground state checked below must
        // come from opening the editor.
        TaskbarPresence::shared().setProcessType(TaskbarPresence::ProcessType::UIElement);
        std::unique_ptr<EditorWindow> other;
        EditorWindow editor;
        EXPECT_EQ(TaskbarPresence::shared().processType(), TaskbarPresence::ProcessType::Foreground);
        if (c.otherWindowOpen)
            other = std::make_unique<EditorWindow>("other.png");
        // Called directly, so the state can be read at once without waiting for a real close.
        editor.controller->windowWillClose();
        EXPECT_EQ(TaskbarPresence::shared().processType(), c.afterClose);
        // The version history menu is emptied with the window.
        EXPECT_TRUE(editor.controller->menuWithTitle("Version History")->actions().isEmpty());
    }
    // The last case left the preference on, so it is switched off again here.
    VeskPreferences::setShowIconInDock(false);
}

// While a screen recording shows its camera window, closing an editor gives
// that window the focus back, a moment later; without one nothing is raised.
TEST_F(EditorWindowTest, ClosingTheEditorDuringARecordingMakesItsCameraWindowActive)
{
    QWidget camera;
    camera.setWindowTitle(QStringLiteral("camera"));
    camera.setGeometry(40, 40, 160, 160);
    camera.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&camera));
    bool recording = true;
    // The hook reads the flag by reference, so clearing it later ends the recording without
    // installing another hook.
    VeskAnnotateManager::hooks().recordingCameraWindow = [&]() -> QWidget* {
        return recording ? &camera : nullptr;
    };
    // The hook refers to locals of this test and must not outlive them. The guard is declared
    // after them and so runs before they are destroyed, also when an ASSERT leaves the test early.
    const auto unhook = qScopeGuard([] { VeskAnnotateManager::hooks().recordingCameraWindow = {}; });

    EditorWindow editor;
    editor.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.window));
    editor.controller->windowWillClose();
    // windowWillClose() alone leaves the window on the screen, so hiding it completes the closing.
    editor.window->hide();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&camera, 10000));

    recording = false;
    EditorWindow second;
    second.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second.window));
    second.controller->windowWillClose();
    // Waits four times the reactivation delay, so that a wrongly scheduled focus change would have
    // happened before the check.
    QTest::qWait(AnnotateWindowController::CameraReactivationDelayMs * 4);
    EXPECT_TRUE(second.window->isActiveWindow()) << "no recording: the editor keeps the focus";
}

// A press on the viewer's "Drag" that drops nowhere brings up the drag notice,
// a panel that is itself a handle for the same picture; a drag from it ends
// the notice. A drop that worked needs no notice.
TEST_F(EditorWindowTest, ADragThatDropsNowhereBringsUpTheDragNotice)
{
    EditorWindow editor;
    ViewerContentViewController* viewer = editor.controller->contentViewController();
    ASSERT_NE(viewer, nullptr);
    auto* handle = viewer->findChild<AnnotateContentDraggingView*>(QStringLiteral("draggingView"));
    ASSERT_NE(handle, nullptr);
    OverlayViewController* overlay = editor.controller->overlayViewController();
    ASSERT_NE(overlay, nullptr);

    // CopyAction stands for a drop that some target accepted. Qt reports IgnoreAction when none
    // did, and that is the case that brings up the notice.
    handle->draggingEnded(Qt::CopyAction);
    EXPECT_FALSE(overlay->isShown());

    handle->draggingEnded(Qt::IgnoreAction);
    // The notice may take several turns of the event loop to appear, so both conditions are polled
    // before its contents are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isShown() && overlay->view()->isDraggable(); }, 5000));
    EXPECT_EQ(overlay->view()->message(), OverlayViewController::DragMessage);
    EXPECT_EQ(overlay->view()->iconType(), OverlayView::IconDrag);
    AnnotateContentDraggingView* panel = overlay->view()->draggingView();
    ASSERT_NE(panel, nullptr);
    // The cast converts the viewer to its delegate base, so that two pointers of the same type are
    // compared. The panel thus reports to the same viewer as the handle that was dragged first.
    EXPECT_EQ(panel->delegate(), static_cast<AnnotateContentDraggingViewDelegate*>(viewer));

    panel->draggingEnded(Qt::CopyAction);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->isShown(); }, 5000));
}
