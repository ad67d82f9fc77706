// The collections tab against the local service: loading and empty states,
// the count, the hint row, row heights, expansion with its scroll, the
// keyboard, and store updates that keep what the user sees.
#include "mainwindow/collections/CollectionsServiceFixture.h"

#include "dropsui/collections/CollectionsLoadingView.h"
#include "dropsui/list/VeskDropsController.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVariantAnimation>

namespace {
// Tests CollectionsTabContentView as a whole. Most tests put collections on the service first and
// then open a tab, whose first fetch shows them. Clicks and keys change which row is expanded,
// read through indexSelected(), where -1 means none. Expanding a row starts a scroll animation, so
// a test waits for scrolled() before it reads the scroll position or goes on to the next step.
class CollectionsTabTest : public CollectionsServiceFixture
{
protected:
    static void press(QWidget* target, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    static bool scrolled(CollectionsTabContentView& tab)
    {
        // No animation object means that the scroll has ended. This is also true at once if none
        // was started, so it does not prove that anything moved.
        return QTest::qWaitFor([&] { return !tab.scrollAnimation(); }, 5000);
    }
};
} // namespace

TEST_F(CollectionsTabTest, AnEmptyAccountSpinsWhileFetchingThenShowsTheNoResultsText)
{
    // Built by hand because makeTab() returns only after the first fetch, and the state before
    // that is what is checked here.
    CollectionsTabContentView tab;
    tab.resize(400, 500);
    tab.show();
    // The count stays empty until the first fetch completes.
    EXPECT_EQ(tab.collectionCountLabel()->text(), QString());
    EXPECT_TRUE(tab.loadingView()->isVisible());
    EXPECT_TRUE(tab.loadingView()->loadingIndicator()->isVisible());
    EXPECT_FALSE(tab.loadingView()->noResultsTextField()->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.collectionCountLabel()->text().isEmpty(); }, 20000));
    // The text gets its own wait, as it need not appear in the same moment as the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.loadingView()->noResultsTextField()->isVisible(); }, 5000));
    EXPECT_EQ(tab.collectionCountLabel()->text(), QStringLiteral("0 Collections"));
    EXPECT_FALSE(tab.loadingView()->loadingIndicator()->isVisible());
    EXPECT_FALSE(tab.scrollView()->isVisible());
}

TEST_F(CollectionsTabTest, TheOnboardingCollectionAloneGetsTheHintRowBelowIt)
{
    // The tab's own fetch gets the onboarding collection alone.
    answerNext("/api/v4/collections", 200,
               QJsonArray{QJsonObject{{"id", "onb"},
                                      {"name", "Getting started"},
                                      {"items_count", 0},
                                      {"items", QJsonArray()},
                                      {"onboarding", true},
                                      {"created_at", "2026-01-01T00:00:00.000Z"},
                                      {"user_id", userId.toInt()}}});
    // The prepared answer has to be in place before this line, since the tab fetches by itself
    // once it is made.
    const auto tab = makeTab(QSize(400, 500));
    EXPECT_EQ(tab->collectionCountLabel()->text(), QStringLiteral("1 Collections")); // no singular form
    TableViewPadded* table = tab->tableView();
    // One row for the collection and one for the hint, although the label counts only the
    // collection.
    ASSERT_EQ(table->numberOfRows(), 2);
    EXPECT_EQ(table->viewAtRow(1), tab->noUserCollectionsCell());
    // The hint fills what the tab leaves: 500 less 64 for the collapsed row and 46 more gives 390.
    EXPECT_EQ(table->rectOfRow(1).height(), 500 - 64 - 46);
    const auto* hint = tab->noUserCollectionsCell()->findChild<QLabel*>();
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->text().contains(QStringLiteral("Create new collection. Click ")));
    EXPECT_TRUE(hint->text().contains(QStringLiteral("<img")));

    // The hint row cannot be selected; a press on it expands nothing.
    QTest::mouseClick(table, Qt::LeftButton, {}, table->rectOfRow(1).center());
    EXPECT_EQ(tab->indexSelected(), -1);
    // The same view comes back after a reload.
    tab->reloadCollectionsTable();
    EXPECT_EQ(table->viewAtRow(1), tab->noUserCollectionsCell());
}

TEST_F(CollectionsTabTest, RowHeightsFollowExpansionAndTheNumberOfDrops)
{
    const QString none = makeCollection(QStringLiteral("a none"));
    const QString one = makeCollection(QStringLiteral("b one"), 1);
    const QString two = makeCollection(QStringLiteral("c two"), 2);
    ASSERT_TRUE(fetchStore());
    const auto tab = makeTab(QSize(400, 600));
    // The names are in the same order as the collections were made, so rows 0, 1 and 2 hold none,
    // one and two drops.
    TableViewPadded* table = tab->tableView();
    ASSERT_EQ(table->numberOfRows(), 3);

    const struct
    {
        int row;
        // Up to one drop the expanded row has a fixed height of 290. From the two drops tested
        // here it follows the tab: 600 - 40 = 560.
        int expandedHeight;
    } cases[] = {{0, 290}, {1, 290}, {2, 600 - 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The point lies 10 below the row's top edge, inside the 64 of its header. The position is
        // asked for anew each time, because expanding one row moves those below it.
        QTest::mouseClick(table, Qt::LeftButton, {}, table->rectOfRow(c.row).topLeft() + QPoint(100, 10));
        ASSERT_EQ(tab->indexSelected(), c.row);
        // Only one row is expanded at a time, so the row of the previous case must be back at 64.
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(table->rectOfRow(row).height(), row == c.row ? c.expandedHeight : 64);
        EXPECT_TRUE(scrolled(*tab));
    }
    Q_UNUSED(none);
    Q_UNUSED(one);
    Q_UNUSED(two);
}

TEST_F(CollectionsTabTest, ExpandingScrollsTheRowToTheTopAndSelectingItAgainCollapses)
{
    // Two-digit numbers keep the order by name equal to the order of creation (c09 before c10), so
    // row 9 is the collection with three drops.
    for (int i = 0; i < 12; ++i)
        makeCollection(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), i == 9 ? 3 : 0);
    ASSERT_TRUE(fetchStore());
    const auto tab = makeTab(QSize(400, 400));
    TableViewPadded* table = tab->tableView();
    QScrollBar* bar = tab->scrollView()->verticalScrollBar();

    table->clickRow(9);
    EXPECT_EQ(tab->indexSelected(), 9);
    EXPECT_EQ(tab->scrollView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    ASSERT_TRUE(scrolled(*tab));
    // Nine collapsed rows of 64 lie above, so the row's top is at 576.
    EXPECT_EQ(bar->value(), 9 * 64);
    auto* cell = qobject_cast<CollectionTableViewCell*>(table->viewAtRow(9));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->selected());
    EXPECT_EQ(cell->drops().size(), 3);
    EXPECT_EQ(tab->veskDropsController()->selectedCollection(), tab->collections().at(9));

    table->clickRow(9);
    EXPECT_EQ(tab->indexSelected(), -1);
    EXPECT_EQ(tab->scrollView()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Looked up again instead of reusing the earlier pointer, as the table may have made a new
    // view for the row.
    cell = qobject_cast<CollectionTableViewCell*>(table->viewAtRow(9));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->selected());
    EXPECT_EQ(table->rectOfRow(9).height(), 64);
}

TEST_F(CollectionsTabTest, ArrowsMoveTheExpansionBetweenCollectionsButNotPastTheEnds)
{
    for (const char* name : {"a", "b", "c"})
        makeCollection(QString::fromUtf8(name));
    ASSERT_TRUE(fetchStore());
    const auto tab = makeTab();
    TableViewPadded* table = tab->tableView();

    press(table, Qt::Key_Down); // nothing expanded: nothing happens
    EXPECT_EQ(tab->indexSelected(), -1);

    const struct
    {
        int from;
        Qt::Key key;
        // Every case starts where the one before ended: 0, 0, 1, 2, 2, 1. Up and Down stop at the
        // first and last collection, and Left changes nothing.
        int expected;
    } cases[] = {{0, Qt::Key_Up, 0},   {0, Qt::Key_Down, 1}, {1, Qt::Key_Down, 2},
                 {2, Qt::Key_Down, 2}, {2, Qt::Key_Up, 1},   {1, Qt::Key_Left, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("from %1 key %2").arg(c.from).arg(c.key).toStdString());
        // Clicking the row that is already expanded would collapse it, so the click is made only
        // when another row has to be opened.
        if (tab->indexSelected() != c.from)
            table->clickRow(c.from);
        ASSERT_EQ(tab->indexSelected(), c.from);
        press(table, c.key);
        EXPECT_EQ(tab->indexSelected(), c.expected);
        EXPECT_TRUE(scrolled(*tab));
    }
}

TEST_F(CollectionsTabTest, AStoreUpdateKeepsTheExpansionAndTheScrollPosition)
{
    for (int i = 0; i < 15; ++i)
        makeCollection(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), i == 5 ? 2 : 0);
    ASSERT_TRUE(fetchStore());
    const auto tab = makeTab(QSize(400, 400));
    tab->tableView()->clickRow(5);
    ASSERT_TRUE(scrolled(*tab));
    QScrollBar* bar = tab->scrollView()->verticalScrollBar();
    // Moves off the position the expansion scrolled to, 5 * 64 = 320, to 350. If the update
    // scrolled the row to the top again, the value would fall back and the check below would
    // notice.
    bar->setValue(bar->value() + 30);
    const int before = bar->value();

    // A collection arrives by push: the store posts its update.
    VSKDropRef added = VSKDrop::create();
    added->setIsCollection(true);
    added->setSlug(QStringLiteral("zz-pushed"));
    // The name sorts after c00 to c14, so index 5 still stands for the same collection after the
    // update.
    added->setName(QStringLiteral("zz pushed"));
    CollectionsController::shared().pusherDidCreateCollection(added);

    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->collections().size() == 16; }, 5000));
    EXPECT_EQ(tab->collectionCountLabel()->text(), QStringLiteral("16 Collections"));
    EXPECT_EQ(tab->indexSelected(), 5);
    EXPECT_EQ(bar->value(), before);
    auto* cell = qobject_cast<CollectionTableViewCell*>(tab->tableView()->viewAtRow(5));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->selected());
}

TEST_F(CollectionsTabTest, CreateNewCollectionOpensTheEditorForANewCollectionAtTheButton)
{
    const auto tab = makeTab();
    int calls = 0;
    // Starts as a real record, so that the null expected below can only have come from the hook.
    // Null is how the editor is told to make a new collection.
    VSKDropRef passed = VSKDrop::create();
    QWidget* anchor = nullptr;
    CollectionsTabContentView::hooks().showCollectionPopover = [&](const VSKDropRef& drop, QWidget* view) {
        ++calls;
        passed = drop;
        anchor = view;
    };
    QTest::mouseClick(tab->addCollectionButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(passed, nullptr);
    EXPECT_EQ(anchor, tab->addCollectionButton());
    EXPECT_EQ(tab->addCollectionButton()->text(), QStringLiteral("Create new collection"));
}

TEST_F(CollectionsTabTest, DeleteAsksTheServiceAndTheOnboardingCollectionLeavesTheStoreAtOnce)
{
    const struct
    {
        bool onboarding;
        // The number of collections right after the call. An ordinary one is still in the store at
        // that moment, while the onboarding one has already gone.
        qsizetype leftInStore;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onboarding);
        // Empties the store so that a collection left from the previous case cannot be counted in
        // this one.
        CollectionsController::shared().setCollections({});
        const QString id = makeCollection(QStringLiteral("Gone"));
        ASSERT_TRUE(fetchStore());
        const auto tab = makeTab();
        ASSERT_EQ(tab->collections().size(), 1);
        // Set on the store's shared record, and followed by a reload so that the row is built from
        // the changed state.
        tab->collections().first()->setOnboarding(c.onboarding);
        tab->reloadCollectionsTable();
        auto* row = qobject_cast<CollectionTableViewCell*>(tab->tableView()->viewAtRow(0));
        ASSERT_TRUE(row);
        ASSERT_EQ(row->delegate(), tab.get());

        row->deleteCollection();
        // Checked before the event loop runs again, so no answer from the service can have changed
        // the store yet.
        EXPECT_EQ(CollectionsController::shared().collections().size(), c.leftInStore);
        // Both kinds are deleted on the service too. Waiting for the request also keeps it from
        // running into the next case.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return recorded("/api/v4/collections/" + id, "DELETE").size() == 1; }, 10000));
    }
}
