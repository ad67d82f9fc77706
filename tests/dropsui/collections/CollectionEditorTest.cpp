/*
 * Drives the collection editor in its popup with real keys and clicks, then compares the rows on
 * screen, the drop's own collections and what the local service holds. A test seeds drops and
 * collections on the service, puts records in the shared store and calls open(), which waits until
 * the name field is enabled. The store has to be filled before open(), because the rows are built
 * from it and an empty store makes the editor fetch instead. Faults and held answers are queued on
 * the service before the click that is to meet them. After a submit, tests wait for the controls,
 * a row or a link to change before they read the result.
 */
#include "dropsui/collections/CollectionEditorFixture.h"

#include "dropsui/collections/CollectionsLoadingView.h"
#include "dropsui/collections/VeskCollectionEditorDelegate.h"
#include "dropsui/collections/VeskCollectionPopover.h"

#include <QProgressBar>
#include <QScrollArea>

namespace {
// Counts the calls the editor makes to its delegate. It lives on a test's stack while the popover
// lives until TearDown, so the tests set the delegate back to null near their end.
struct CountingDelegate : VeskCollectionEditorDelegate
{
    void popoverClosed() override { ++closed; }
    void mouseEnteredPopover() override { ++entered; }
    int closed = 0;
    int entered = 0;
};
} // namespace

// The collection editor in its popup: the two modes, the list from the store,
// creating (and filing the drop), pushes and closing.
class CollectionEditorTest : public CollectionEditorFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: it empties the shared store and sets the signed-in user's email,
        // both of which the editor's list depends on.
        CollectionEditorFixture::SetUp();
        popover = std::make_unique<VeskCollectionPopover>();
        anchor = std::make_unique<QWidget>();
        // The popover is placed against this widget, so it needs a real size and position. With x
        // 100 and width 40, QRect::right() gives 139.
        anchor->setGeometry(100, 100, 40, 30);
        anchor->show();
        toggled.clear();
        // The address of observerContext identifies this registration, and TearDown removes it by
        // the same address. Opening and closing once leaves exactly one false in the list, so
        // showing the popover adds nothing to it.
        NotificationCenter::defaultCenter().addObserver(
            VeskCollectionEditor::ToggledNotification,
            [this](const Notification& n) { toggled << n.userInfo.value("status").toBool(); },
            &observerContext);
    }
    void TearDown() override
    {
        // The notification center is shared by the whole process and the callback captures this
        // fixture. It is removed before the popover goes, so that nothing posted from here on
        // reaches a fixture being taken down.
        NotificationCenter::defaultCenter().removeObserver(&observerContext);
        popover.reset();
        anchor.reset();
        CollectionEditorFixture::TearDown();
    }

    // Valid only between SetUp and TearDown, since it dereferences the popover.
    VeskCollectionEditor& editor() { return *popover->editor(); }
    // Shows the editor for the drop (none: create-only) and waits until the
    // list is up and the name field usable.
    void open(const VSKDropRef& drop)
    {
        // The result is false when the call closed the popover instead of showing it, so this
        // helper needs the popover closed or shown for another drop. A failed ASSERT here leaves
        // only the helper, and the calling test carries on.
        ASSERT_TRUE(popover->showForDrop(drop, anchor.get()));
        ASSERT_TRUE(popover->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([this] { return editor().collectionName()->isEnabled(); }, 20000));
        // The checkboxes are updated by work queued on the main thread. Without this run the rows
        // could be read before their checks are right.
        settle();
    }
    // The rows as "name:checked:count".
    QStringList rowList()
    {
        QStringList shown;
        for (int row = 0; row < editor().numberOfRows(); ++row) {
            VSKCollectionCellView* cell = editor().cellAt(row);
            // A missing cell becomes a marker in the list and ends it, so the comparison fails
            // with readable text instead of following a null pointer.
            if (!cell) {
                shown << QStringLiteral("<no cell %1>").arg(row);
                return shown;
            }
            // A collection titled Other that does not hold the drop and counts three reads
            // "Other:off:3 items".
            shown << QStringLiteral("%1:%2:%3")
                         .arg(cell->title()->text(), cell->checkbox()->isChecked() ? "on" : "off",
                              cell->dropCount()->text());
        }
        return shown;
    }
    // The same, joined, readable in a failure.
    std::string rows() { return rowList().join(QStringLiteral(" | ")).toStdString(); }
    static std::string rowsOf(const QStringList& list)
    {
        // Has to use the same separator as rows(), because the two strings are compared with each
        // other.
        return list.join(QStringLiteral(" | ")).toStdString();
    }
    void type(const QString& text) { QTest::keyClicks(editor().collectionName(), text); }
    void submit() { QTest::mouseClick(editor().addCollectionButton(), Qt::LeftButton); }
    bool waitIdle()
    {
        // A submit disables the name field at once and the handled answer enables it again, after
        // success and failure alike. Called straight after submit(), this therefore waits for the
        // answer.
        return QTest::qWaitFor([this] { return editor().collectionName()->isEnabled(); }, 20000);
    }

    std::unique_ptr<VeskCollectionPopover> popover;
    std::unique_ptr<QWidget> anchor;
    QObject observerContext;
    QList<bool> toggled;
};

TEST_F(CollectionEditorTest, DropModeListsTheVisibleCollectionsWithTheDropsChecked)
{
    const VSKDropRef drop = makeDrop();
    const VSKDropRef holding = makeCollection(QStringLiteral("Holding"));
    const VSKDropRef other = makeCollection(QStringLiteral("Other"));
    // Someone else's collection, not shared with everyone: not listed.
    VSKDropRef hidden = VSKDrop::create();
    hidden->setIsCollection(true);
    hidden->setSlug(QStringLiteral("foreign"));
    hidden->setName(QStringLiteral("Foreign"));
    hidden->setEmail(QStringLiteral("someone@else.test"));
    // Only the local record gets this count. The service holds no items in the collection, so the
    // row's "3 items" has to come from the store.
    other->setNumberOfItems(3);
    // Nothing is filed on the service here: the check mark comes from the drop's own list of
    // collections. The record of Holding still counts 0, and the row shows 1 because the drop
    // itself is in it.
    drop->addCollection(holding);
    CollectionsController::shared().setCollections({holding, hidden, other});

    open(drop);
    EXPECT_EQ(editor().heightConstraint(), 453);
    // The height the editor asks for and the height it was really given are checked separately, as
    // the popup could lay it out differently.
    EXPECT_EQ(editor().height(), 453);
    EXPECT_TRUE(editor().scrollView()->isVisible());
    EXPECT_EQ(rows(), rowsOf(QStringList{"Holding:on:1 item", "Other:off:3 items"}))
        << "a holding collection counted 0 shows 1";
    EXPECT_EQ(editor().cellAt(0)->height(), 42);
    EXPECT_EQ(editor().addCollectionButton()->text(), "Add to collection");
    EXPECT_FALSE(editor().addCollectionButton()->isEnabled()) << "only typing enables the button";
    EXPECT_EQ(editor().collectionName()->placeholderText(), "Title of new collection");
    EXPECT_FALSE(editor().loadingView()->isVisible());
    EXPECT_TRUE(recorded(QStringLiteral("/api/v4/collections"), "GET").isEmpty()) << "the store had them";

    type(QStringLiteral("x"));
    EXPECT_TRUE(editor().addCollectionButton()->isEnabled());
    QTest::keyClick(editor().collectionName(), Qt::Key_Backspace);
    EXPECT_FALSE(editor().addCollectionButton()->isEnabled());
    // Submitting an empty name with a drop does nothing.
    editor().createNewCollection();
    settle();
    EXPECT_TRUE(popover->isVisible());
    // The two posts are those of makeCollection for Holding and Other. The foreign record was
    // built locally and never sent.
    EXPECT_TRUE(recorded(QStringLiteral("/api/v4/collections"), "POST").size() == 2) << "only the fixture's";

    // Only visible collections, and none of them: the loading view stays.
    CollectionsController::shared().setCollections({hidden});
    // This text is left in the field on purpose, so that the next opening has something to clear.
    type(QStringLiteral("left over"));
    popover->hide();
    open(drop);
    EXPECT_TRUE(editor().collectionName()->text().isEmpty()) << "each showing starts with an empty name";
    EXPECT_EQ(editor().numberOfRows(), 0);
    EXPECT_TRUE(editor().loadingView()->isVisible());
    EXPECT_FALSE(editor().tableView()->isVisible());
    // isHidden() tells that the widget itself is hidden, while a false isVisible() could also come
    // from a hidden parent. The store is not empty here, so no fetch starts and neither the
    // spinner nor the "no results" text is due.
    EXPECT_TRUE(editor().loadingView()->loadingIndicator()->isHidden());
    EXPECT_TRUE(editor().loadingView()->noResultsTextField()->isHidden()) << "no fetch has run";
}

// Opens twice: first with nothing in the store or on the service, then with a collection made on
// the service in between.
TEST_F(CollectionEditorTest, EmptyStoreFetchesFromTheService)
{
    const VSKDropRef drop = makeDrop();
    open(drop);
    EXPECT_EQ(editor().numberOfRows(), 0);
    EXPECT_TRUE(editor().loadingView()->isVisible());
    EXPECT_TRUE(editor().loadingView()->noResultsTextField()->isVisible()) << "No collections";
    EXPECT_FALSE(editor().loadingView()->isSpinning());
    // Counted before the second opening, so one request belongs to one showing with an empty
    // store.
    EXPECT_EQ(recorded(QStringLiteral("/api/v4/collections"), "GET").size(), 1);

    makeCollection(QStringLiteral("Fetched"));
    popover->hide();
    // Empties whatever the store has taken in since the first opening, so that the editor has to
    // fetch again and the row comes from the service's answer.
    CollectionsController::shared().setCollections({});
    open(drop);
    EXPECT_EQ(rows(), rowsOf(QStringList{"Fetched:off:0 items"}));
    EXPECT_TRUE(editor().tableView()->isVisible());
}

// One submit leads to two requests: the first creates the collection, the second files the drop in
// it. The row is checked and counts one item only when both went through.
TEST_F(CollectionEditorTest, CreatingWithADropFilesItInTheNewCollectionAtTheTop)
{
    const VSKDropRef drop = makeDrop();
    CollectionsController::shared().setCollections({makeCollection(QStringLiteral("Old"))});
    open(drop);
    type(QStringLiteral(" Trip "));
    submit();
    // Read without letting the event loop run, so the label and the disabled field are set by the
    // click itself. A second submit cannot slip in while the create is under way.
    EXPECT_EQ(editor().addCollectionButton()->text(), "Creating..");
    EXPECT_FALSE(editor().collectionName()->isEnabled());
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_EQ(rows(), rowsOf(QStringList{" Trip :on:1 item", "Old:off:0 items"}));
    EXPECT_TRUE(editor().collectionName()->text().isEmpty());
    EXPECT_EQ(editor().addCollectionButton()->text(), "Add to collection");
    EXPECT_FALSE(editor().addCollectionButton()->isEnabled()) << "disabled until the next edit";
    ASSERT_EQ(drop->collections().size(), 1);
    EXPECT_EQ(drop->collections().first()->name(), " Trip ") << "sent as typed";
    // Asks the service as well, because a check mark and the drop's own list would not prove that
    // the link was stored.
    EXPECT_EQ(itemsOnService(drop->collections().first()), QStringList{drop->slug()});
    EXPECT_TRUE(popover->isVisible()) << "drop mode stays open";
}

TEST_F(CollectionEditorTest, CreateOnlyModeCreatesAndCloses)
{
    CountingDelegate delegate;
    editor().setPopoverDelegate(&delegate);
    // A null drop selects the create-only mode: no list, a height of 48 instead of 453, and a
    // popover that closes once it is done.
    open(nullptr);
    EXPECT_EQ(editor().heightConstraint(), 48);
    EXPECT_EQ(editor().height(), 48);
    EXPECT_FALSE(editor().scrollView()->isVisible());
    EXPECT_EQ(editor().addCollectionButton()->text(), "Create");
    EXPECT_TRUE(recorded(QStringLiteral("/api/v4/collections"), "GET").isEmpty()) << "no list in this mode";

    // An empty name closes it.
    editor().createNewCollection();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popover->isVisible(); }, 5000));
    EXPECT_EQ(delegate.closed, 1);
    // Exactly one entry after one opening and one closing, so the closing is announced once.
    EXPECT_EQ(toggled, QList<bool>{false});

    open(nullptr);
    type(QStringLiteral("Fresh"));
    // Return in the name field has to work like a click on the button.
    QTest::keyClick(editor().collectionName(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popover->isVisible(); }, 20000));
    // The delegate has counted both closings of this test, one for the empty name and one for the
    // finished create.
    EXPECT_EQ(delegate.closed, 2);
    EXPECT_EQ(collectionNamesOnService(), QStringList{"Fresh"});
    EXPECT_EQ(editor().addCollectionButton()->text(), "Create");
    editor().setPopoverDelegate(nullptr);
}

TEST_F(CollectionEditorTest, FailedCreateShowsANoticeAndGivesTheControlsBack)
{
    const VSKDropRef drop = makeDrop();
    CollectionsController::shared().setCollections({makeCollection(QStringLiteral("Kept"))});
    open(drop);
    // Three ways for a create to fail: an error status, a refusal with a reason, and a success
    // status whose body describes no collection. The user gets the same notice for each.
    const struct
    {
        const char* fault;
        int status;
        QJsonObject body;
    } cases[] = {
        {"server error", 500, {}},
        {"refusal", 422, QJsonObject{{"errors", QJsonArray{"Name has already been taken"}}}},
        {"no record", 200, QJsonObject{{"message", "nothing made"}}},
    };
    // Notices pile up over the whole test, so each round waits for one more than the last: 1, 2
    // and 3 in the loop, then 4 for the name of spaces.
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        failNext(QStringLiteral("/api/v4/collections"), c.status, c.body);
        type(QStringLiteral("Taken"));
        submit();
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(waitForNotices(++expected));
        EXPECT_EQ(notices().last(),
                  "Collection could not be created.|A collection named Taken may already exist.");
        EXPECT_EQ(rows(), rowsOf(QStringList{"Kept:off:0 items"}));
        EXPECT_EQ(editor().addCollectionButton()->text(), "Add to collection");
        EXPECT_EQ(editor().collectionName()->text(), "Taken") << "the name stays for another try";
        EXPECT_TRUE(drop->collections().isEmpty());
        // The editor keeps the name after a failure. Without clearing it the next round would type
        // on and submit "TakenTaken".
        editor().collectionName()->clear();
    }
    // The queued answers took the place of real creates, so the service never stored a collection
    // named Taken.
    EXPECT_EQ(collectionNamesOnService(), QStringList{"Kept"});

    // A name of spaces counts as a name: it is sent, and the service's
    // refusal ends in the same notice.
    type(QStringLiteral("  "));
    EXPECT_TRUE(editor().addCollectionButton()->isEnabled());
    submit();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitForNotices(++expected));
    // Four spaces stand between "named" and "may": one from the sentence on each side and the two
    // of the name, which is neither trimmed nor quoted.
    EXPECT_EQ(notices().last(), "Collection could not be created.|A collection named    may already exist.");
    const QJsonArray posts = recorded(QStringLiteral("/api/v4/collections"), "POST");
    ASSERT_FALSE(posts.isEmpty());
    EXPECT_EQ(posts.last().toObject().value("body").toObject().value("name").toString(), "  ");
}

TEST_F(CollectionEditorTest, FailedLinkAfterCreateLeavesTheNewRowUncheckedWithANotice)
{
    const VSKDropRef drop = makeDrop();
    CollectionsController::shared().setCollections({makeCollection(QStringLiteral("Kept"))});
    open(drop);
    // Only the link request is made to fail. The create before it goes through, which leaves a
    // collection that does not hold the drop.
    failNext(QStringLiteral("/api/v4/collection_items"), 500);
    type(QStringLiteral("Unlinked"));
    submit();
    // Waits for the row itself: Kept and the new collection make two.
    ASSERT_TRUE(QTest::qWaitFor([this] { return editor().numberOfRows() == 2; }, 20000));
    settle();
    EXPECT_EQ(rows(), rowsOf(QStringList{"Unlinked:off:0 items", "Kept:off:0 items"}));
    EXPECT_TRUE(drop->collections().isEmpty());
    ASSERT_TRUE(waitForNotices(1));
    // Only the summary, the part before the bar, is compared.
    EXPECT_TRUE(notices().first().startsWith("Could not add to collection|"))
        << notices().first().toStdString();
    // A failed link does not undo the create, so the service keeps both collections.
    EXPECT_EQ(collectionNamesOnService().size(), 2);
}

// The editor is shared: it may be opened again for another drop, or for none,
// while a create-and-link for the first drop is still on its way. The answers
// still belong to the first drop.
TEST_F(CollectionEditorTest, LinkAnswerAfterAReopenMarksTheDropItWasAskedFor)
{
    // The first round reopens with a null drop, the second with another drop.
    for (const bool reopenWithDrop : {false, true}) {
        SCOPED_TRACE(reopenWithDrop ? "reopened for another drop" : "reopened to create only");
        const VSKDropRef drop = makeDrop();
        const VSKDropRef other = reopenWithDrop ? makeDrop() : VSKDropRef();
        // The collection of the first round remains on the service. Emptying the store and giving
        // each round its own name keeps the rounds apart.
        CollectionsController::shared().setCollections({});
        open(drop);
        // The link answer is held until the editor has been opened again.
        const QString name = reopenWithDrop ? QStringLiteral("Held B") : QStringLiteral("Held A");
        // The raw answer is sent as written, 1500 ms late, which leaves time to close the popover
        // and open it again before the link is answered.
        const QJsonObject held{{"path", "/api/v4/collection_items"},
                               {"method", "POST"},
                               {"status", 200},
                               {"text", R"({"message":"linked","items_count":1})"},
                               {"delay_ms", 1500}};
        ASSERT_EQ(TestHttp::postJson(hook("/__test/raw-next"), QJsonDocument(held)).status, 200);
        type(name);
        submit();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !recorded(QStringLiteral("/api/v4/collection_items"), "POST").isEmpty(); }, 20000));
        popover->close();
        // A show right after a closing counts as the opener's second click and does not open, so
        // the popover has to be past that state before open() is called.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popover->isShownOrJustClosed(); }, 5000));
        open(other);
        // The drop captured here is no longer the one shown. Its list filling up proves that the
        // late answer found the drop it was asked for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !drop->collections().isEmpty(); }, 20000));
        settle();
        EXPECT_EQ(drop->collections().first()->name(), name);
        if (other) {
            EXPECT_TRUE(other->collections().isEmpty()) << "the drop shown now is not marked";
        }
        // A finished create closes the popover in create-only mode. A late answer taken for the
        // new opening would close it here.
        EXPECT_TRUE(popover->isVisible()) << "the new opening stays";
        popover->close();
        // Takes back anything still queued on the hook before the next round queues its own
        // answer.
        TestHttp::send(QStringLiteral("DELETE"), hook("/__test/raw-next"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popover->isShownOrJustClosed(); }, 5000));
    }
}

TEST_F(CollectionEditorTest, CreatedCollectionAlreadyListedMovesToTheTop)
{
    const VSKDropRef drop = makeDrop();
    const VSKDropRef first = makeCollection(QStringLiteral("First"));
    // The push of the new collection beat the create answer: the list has it.
    const VSKDropRef second = makeCollection(QStringLiteral("Second"));
    CollectionsController::shared().setCollections({first, second});
    open(drop);
    EXPECT_EQ(rows(), rowsOf(QStringList{"First:off:0 items", "Second:off:0 items"}));
    // Used here to plant a successful answer: it carries the id of a collection already in the
    // list. A real create would make another one with a new id and the case would not arise.
    failNext(QStringLiteral("/api/v4/collections"), 200,
             QJsonObject{{"id", second->slug()}, {"name", "Second"}, {"items_count", 0}});
    type(QStringLiteral("Second"));
    submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drop->collections().isEmpty(); }, 20000));
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_EQ(rows(), rowsOf(QStringList{"Second:on:1 item", "First:off:0 items"}))
        << "listed once, at the top";
    EXPECT_EQ(drop->collections().first(), second) << "the listed record is the one kept";
    // The link was sent with the id from the planted answer. That collection really exists on the
    // service, so the drop can be found in it.
    EXPECT_EQ(itemsOnService(second), QStringList{drop->slug()});
}

TEST_F(CollectionEditorTest, PushesRefreshTheList)
{
    const VSKDropRef drop = makeDrop();
    const VSKDropRef a = makeCollection(QStringLiteral("A"));
    const VSKDropRef b = makeCollection(QStringLiteral("B"));
    CollectionsController::shared().setCollections({a, b});
    open(drop);
    EXPECT_EQ(rows(), rowsOf(QStringList{"A:off:0 items", "B:off:0 items"}));

    // The drop now belongs to B.
    VSKDropRef pushedDrop = VSKDrop::create();
    // A different object with the same slug: the editor has to match pushes by slug and then take
    // the pushed record as its drop.
    pushedDrop->setSlug(drop->slug());
    pushedDrop->addCollection(b);
    NotificationCenter::defaultCenter().post(VSKAPIv5::PusherDropUpdatedNotification,
                                             QVariant::fromValue(pushedDrop));
    // Waits for both effects, the replaced drop and the check on the second row. value(1) gives an
    // empty string when there is no such row, so a short list only keeps the wait going.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor().drop() == pushedDrop && rowList().value(1) == "B:on:1 item"; }, 5000))
        << rows();

    // Another drop, or an object that is no drop: nothing changes.
    VSKDropRef stranger = VSKDrop::create();
    stranger->setSlug(QStringLiteral("stranger"));
    NotificationCenter::defaultCenter().post(VSKAPIv5::PusherDropUpdatedNotification,
                                             QVariant::fromValue(stranger));
    // A string here and a number below stand in for the drop record, so the handlers have to cope
    // with a payload of the wrong type.
    NotificationCenter::defaultCenter().post(VSKAPIv5::PusherDropUpdatedNotification,
                                             QVariant(QStringLiteral("x")));
    NotificationCenter::defaultCenter().post(VSKAPIv5::PusherCollectionUpdatedNotification, QVariant(42));
    settle();
    EXPECT_EQ(editor().drop(), pushedDrop);

    // A renamed collection with two drops.
    VSKDropRef pushedCollection = VSKDrop::create();
    pushedCollection->setSlug(a->slug());
    pushedCollection->setIsCollection(true);
    // Without the user's own email the pushed record would count as someone else's collection, and
    // those are not listed.
    pushedCollection->setEmail(email);
    pushedCollection->setName(QStringLiteral("A renamed"));
    // Two blank drops are enough, as only their number reaches the row: "2 items".
    pushedCollection->setDropsInCollection({VSKDrop::create(), VSKDrop::create()});
    NotificationCenter::defaultCenter().post(VSKAPIv5::PusherCollectionUpdatedNotification,
                                             QVariant::fromValue(pushedCollection));
    settle();
    EXPECT_EQ(rows(), rowsOf(QStringList{"A renamed:off:2 items", "B:on:1 item"}));

    // Once hidden, pushes reach it no more.
    popover->hide();
    pushedCollection->setName(QStringLiteral("Ignored"));
    NotificationCenter::defaultCenter().post(VSKAPIv5::PusherCollectionUpdatedNotification,
                                             QVariant::fromValue(pushedCollection));
    settle();
    // The cell is read while the popover is hidden, so a push still being handled would show up as
    // the title "Ignored".
    EXPECT_EQ(editor().cellAt(0)->title()->text(), "A renamed");
}

TEST_F(CollectionEditorTest, OpenersToggleAndEscapeCloses)
{
    const VSKDropRef drop = makeDrop();
    const VSKDropRef other = makeDrop();
    CollectionsController::shared().setCollections({makeCollection(QStringLiteral("C"))});
    CountingDelegate delegate;
    editor().setPopoverDelegate(&delegate);

    open(drop);
    // False means that this call closed the popover. The closing is done when the call returns, so
    // no wait is needed.
    EXPECT_FALSE(popover->showForDrop(drop, anchor.get())) << "the same button again closes it";
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(toggled, QList<bool>{false});

    open(drop);
    EXPECT_TRUE(popover->showForDrop(other, anchor.get())) << "another drop: shown for that one";
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(editor().drop(), other);

    QTest::keyClick(editor().collectionName(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    // A lower bound, because at least the second click and Escape close the popover. Switching to
    // the other drop may or may not count as a closing.
    EXPECT_GE(delegate.closed, 2);

    // A click outside closes it; when that click was on the opener's button,
    // the button's call that follows does not open it again.
    open(other);
    // Clicks the native window of the anchor, not the widget, so that the event takes the way of a
    // real click outside the popup. The point (5, 5) lies within the 40 by 30 anchor.
    QTest::mouseClick(anchor->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popover->isVisible(); }, 5000));
    // Stands for the button's own handler, which runs after the same click has already closed the
    // popover.
    EXPECT_FALSE(popover->showForDrop(other, anchor.get()));
    EXPECT_FALSE(popover->isVisible());
    // Shown beside the anchor's right edge, once the closing click is over.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popover->isShownOrJustClosed(); }, 10000));
    open(nullptr);
    EXPECT_GE(popover->geometry().left(), anchor->geometry().right());
    EXPECT_EQ(popover->height(), 48);
    editor().setPopoverDelegate(nullptr);
    // The last closing is asked of the editor itself, and it has to work with no delegate set.
    editor().closePopover();
    EXPECT_FALSE(popover->isVisible());
}
