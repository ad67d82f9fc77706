/*
 * Opens the shared "Add to collections" sheet over a parent window twice, once for a drop outside
 * the collection and once for a drop in it, and checks that the editor inside follows the drop it
 * was handed. The drop has to be set before the sheet begins. The sheet controller is shared and
 * outlives the test, so it has to be closed and detached when the test ends.
 */
#include "dropsui/collections/CollectionEditorFixture.h"

#include "dropsui/security/VeskDropSecurityWindowController.h"

#include <QDialog>

// The "Add to collections" sheet of the drops list holds the editor in drop
// mode, for the drop the list hands it, each time it opens.
class CollectionSheetTest : public CollectionEditorFixture
{
protected:
    void TearDown() override
    {
        auto& sheet = VeskDropSecurityWindowController::sharedCollectionsController();
        if (sheet.isSheetVisible())
            sheet.cancelButtonClicked();
        // The window may go away with a delay, so the next steps wait until it is really hidden.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.window()->isVisible(); }, 10000));
        // A Qt parent deletes its children. Detaching the sheet's window first keeps the shared
        // controller's window alive when parentWindow is destroyed.
        sheet.window()->setParent(nullptr);
        parentWindow.reset();
        CollectionEditorFixture::TearDown();
    }
    std::unique_ptr<QWidget> parentWindow = std::make_unique<QWidget>();
};

TEST_F(CollectionSheetTest, SheetShowsTheEditorForTheDrop)
{
    parentWindow->resize(600, 700);
    parentWindow->show();
    const VSKDropRef first = makeDrop();
    const VSKDropRef second = makeDrop();
    const VSKDropRef collection = makeCollection(QStringLiteral("Sheet"));
    addOnService(second, collection);
    // The service and the local record are both told, because the check mark is read from the
    // drop's own collections.
    second->addCollection(collection);
    CollectionsController::shared().setCollections({collection});

    auto& sheet = VeskDropSecurityWindowController::sharedCollectionsController();
    const struct
    {
        VSKDropRef drop;
        bool checked;
    } openings[] = {{first, false}, {second, true}};
    for (const auto& opening : openings) {
        sheet.setDrop(opening.drop);
        sheet.beginSheet(parentWindow.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.window()));
        VeskCollectionEditor* editor = sheet.collectionEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return editor->isVisible() && editor->collectionName()->isEnabled(); }, 20000));
        EXPECT_EQ(editor->drop(), opening.drop);
        EXPECT_EQ(editor->heightConstraint(), 453);
        EXPECT_EQ(editor->addCollectionButton()->text(), "Add to collection");
        settle();
        ASSERT_NE(editor->cellAt(0), nullptr);
        EXPECT_EQ(editor->cellAt(0)->checkbox()->isChecked(), opening.checked);

        // Filing the drop from the sheet reaches the service.
        if (!opening.checked) {
            // The row is disabled while its request is under way. Once it is enabled again, the
            // service can be asked for the drop.
            editor->cellAt(0)->selectRow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->cellAt(0)->disabled(); }, 20000));
            EXPECT_TRUE(itemsOnService(collection).contains(opening.drop->slug()));
        }
        sheet.cancelButtonClicked();
        // The same sheet is used for the next drop, so it has to be hidden before it begins again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.window()->isVisible(); }, 5000));
    }
}
