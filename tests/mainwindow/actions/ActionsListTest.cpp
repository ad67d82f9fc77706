/*
 * Drives the actions list through its model, through drag events sent to the table and through
 * clicks, and checks after each step that the shown actions, the visible rows and the saved order
 * agree. A test first writes an order with `store()` and then constructs `ActionsViewController`,
 * because construction is what reads the saved order and completes it. Drops are then judged by
 * the resulting order, the user flag, the analytics event and the toolbar notification, the last
 * two of which arrive through recorders in the fixture. Those recorders live as long as one test,
 * so a test that loops over cases and counts per case has to reset them itself.
 */
#include "mainwindow/actions/ActionsListTestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Request (13) is the last of the four primary actions and Annotate (4) the first additional one.
// Two header rows stand among the actions, so a list index below 4 is shown at row index + 1 and a
// later one at index + 2: id 4 has index 4 and row 6.
const QList<int> DefaultOrder{1, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Builds what a dragged row would carry: the action's name in UTF-8 under the list's own type. The
// Qt drop events take only a pointer to it, so the caller must keep the result alive until the
// drop has been handled.
std::unique_ptr<QMimeData> dragOf(const QString& name)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(ActionsViewController::accountPasteboardType, name.toUtf8());
    return data;
}

class ActionsListTest : public ActionsListFixture
{
};

// Constructing the list is enough to complete a short saved order and write it back. Both features
// count as seen here, so missing ids go to the end in catalogue order: with 5 and 13 missing, the
// list ends in 12, 5, 13. The user flag must survive this, whichever way it was set.
TEST_F(ActionsListTest, ShowsTheSavedOrderCompletedAndStoresIt)
{
    const struct
    {
        const char* what;
        QList<int> saved;
        bool userSet;
        QList<int> shown;
        // Differs from `shown` in the unknown-id case, where 14 stays in the settings but gets no
        // row.
        QList<int> storedAfter;
    } cases[] = {
        {"the default", DefaultOrder, false, DefaultOrder, DefaultOrder},
        {"eleven ids, not the user's",
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12},
         false,
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 5, 13},
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 5, 13}},
        {"eleven ids, the user's",
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12},
         true,
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 5, 13},
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 5, 13}},
        // An id the catalogue lacks has no row but keeps its place.
        {"an unknown id",
         {1, 14, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         true,
         DefaultOrder,
         {1, 14, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"fewer than four",
         {7},
         false,
         {7, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13},
         {7, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.saved, c.userSet);
        ActionsViewController list;
        EXPECT_EQ(idsOf(list.arrayWithActions()), c.shown);
        EXPECT_EQ(rowsOf(list), expectedRows(c.shown));
        // The two extra rows are the section headers, so 13 actions make 15 rows.
        EXPECT_EQ(list.tableView()->model()->rowCount(), c.shown.size() + 2);
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(userSet(), c.userSet);
        EXPECT_FALSE(list.actionExecuted());
    }
    // Completing the order is not a reordering by the user: across all the cases above it must
    // neither report an event nor make the toolbar refresh.
    EXPECT_TRUE(reorderedEvents().isEmpty());
    EXPECT_EQ(toolbarUpdates, 0);
}

// No id is missing here, so nothing is topped up, yet the saved order still changes: 13 stands
// fifth in the settings, is read as fourth, and the list stores what it read. The user flag stays
// false, since the user moved nothing.
TEST_F(ActionsListTest, WhileRequestIsNewItIsReadFourthAndStoredSo)
{
    // Overrides what the fixture's `SetUp` chose, and must come before the list is constructed,
    // which is when the order is read.
    setFeaturesSeen(false);
    store({1, 2, 3, 4, 13, 5, 6, 7, 8, 9, 10, 11, 12}, false);
    ActionsViewController list;
    EXPECT_EQ(stored(), DefaultOrder);
    EXPECT_EQ(idsOf(list.arrayWithActions()), DefaultOrder);
    EXPECT_FALSE(userSet());
}

// Drops above row r of the default order. Rows: 0 header, 1 Record,
// 2 Screenshot, 3 GIF, 4 Request, 5 header, 6 Annotate, 7 Scrolling
// Screenshot, ..., 14 Capture Previous Area; 15 (or -1) below the last row.
TEST_F(ActionsListTest, DropsBetweenRowsMoveTheActionOrAreRefused)
{
    const struct
    {
        const char* what;
        QString dragged;
        // The drop goes above this row. Rows 1 to 4 stand for list index row - 1 and rows from 6
        // on for row - 2, counted before the dragged action is taken out. Screenshot, from index 1
        // to row 6, aims at index 4 and ends at index 3 once its old place has closed up.
        int row;
        // Accepted does not mean that the order changed. Request dropped at row 6 is taken and
        // ends up fourth again, and it still sets the user flag, reports the event and updates the
        // toolbar.
        bool accepted;
        QList<int> order; // after the drop
    } cases[] = {
        {"fourth primary just below the second header stays fourth", "Request", 6, true, DefaultOrder},
        {"second primary just below the second header becomes fourth",
         "Screenshot",
         6,
         true,
         {1, 3, 13, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"fourth primary just above the second header", "Request", 5, false, DefaultOrder},
        {"first additional above the first primary",
         "Annotate",
         1,
         true,
         {4, 1, 2, 3, 13, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"primary below the first additional",
         "Record",
         7,
         true,
         {2, 3, 13, 4, 1, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"additional just above the second header", "Scrolling Screenshot", 5, false, DefaultOrder},
        {"first additional just above the second header", "Annotate", 5, false, DefaultOrder},
        {"above the first header", "Record", 0, false, DefaultOrder},
        {"right above itself", "GIF", 3, false, DefaultOrder},
        {"right below itself", "GIF", 4, false, DefaultOrder},
        {"last additional to the top of its section",
         "Capture Previous Area",
         6,
         true,
         {1, 2, 3, 13, 12, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"additional to a primary place",
         "Upload File",
         3,
         true,
         {1, 2, 6, 3, 13, 4, 5, 7, 8, 9, 10, 11, 12}},
        {"primary inside its section", "Record", 4, true, {2, 3, 1, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"first additional below the last row",
         "Annotate",
         -1,
         true,
         {1, 2, 3, 13, 5, 6, 7, 8, 9, 10, 11, 12, 4}},
        {"no such action", "Teleport", 1, false, DefaultOrder},
        {"no action named", "", 1, false, DefaultOrder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with the flag cleared, so that a flag found set afterwards can only
        // come from the drop.
        store(DefaultOrder, false);
        analytics->clear();
        // The fixture's recorders outlive the case, so they are emptied here; otherwise the counts
        // below would include the drops of earlier cases.
        toolbarUpdates = 0;
        ActionsViewController list;
        QAbstractItemModel* model = list.tableView()->model();
        const auto data = dragOf(c.dragged);

        // The check made while hovering says yes to every position between rows, even with a name
        // that matches no action. The refusal comes from `dropMimeData`, whose result is compared
        // next.
        EXPECT_TRUE(model->canDropMimeData(data.get(), Qt::MoveAction, c.row, 0, {}));
        EXPECT_EQ(model->dropMimeData(data.get(), Qt::MoveAction, c.row, 0, {}), c.accepted);

        EXPECT_EQ(idsOf(list.arrayWithActions()), c.order);
        EXPECT_EQ(rowsOf(list), expectedRows(c.order)) << "the rows follow the shown list";
        EXPECT_EQ(stored(), c.order);
        EXPECT_EQ(userSet(), c.accepted);
        EXPECT_EQ(toolbarUpdates, c.accepted ? 1 : 0);
        const auto events = reorderedEvents();
        // Has to be an ASSERT, because the first event is read below and an empty list has none.
        ASSERT_EQ(events.size(), c.accepted ? 1 : 0);
        if (c.accepted) {
            QStringList names;
            // The event names the four primary actions as they stand after the drop. Annotate
            // dropped above Record gives Annotate, Record, Screenshot, GIF.
            for (int id : c.order.mid(0, 4))
                names << Action::withId(id)->name;
            EXPECT_EQ(events.front().properties.value("actions").toStringList(), names);
        }
    }
}

// Drops as the table gets them from the pointer: the upper half of a row is
// above it, the lower half below it; no drop lands on a row.
TEST_F(ActionsListTest, ThePointerPlacesADropBetweenRows)
{
    const struct
    {
        const char* what;
        QString dragged;
        int row;
        double fraction; // of the row's height, from its top
        QList<int> order;
    } cases[] = {
        {"upper half of Record", "Annotate", 1, 0.4, {4, 1, 2, 3, 13, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"lower half of Record", "Annotate", 1, 0.6, {1, 4, 2, 3, 13, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"top edge of Annotate", "Record", 6, 0.05, {2, 3, 13, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"bottom edge of Annotate", "Record", 6, 0.95, {2, 3, 13, 4, 1, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(DefaultOrder, false);
        ActionsViewController list;
        // The window needs a real size and must be exposed before `visualRect` is asked, since the
        // pointer position is computed from the laid-out rows.
        list.resize(ActionsViewController::FitWidth, 700);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QTableView* table = list.tableView();
        const QRect rect = table->visualRect(table->model()->index(c.row, 0));
        // The fraction is cut down to whole pixels: in a row 40 pixels high, 0.4 would land 16
        // pixels below its top and 0.6 would land 24 below.
        const QPoint at(rect.center().x(), rect.top() + int(rect.height() * c.fraction));
        const auto data = dragOf(c.dragged);
        QWidget* viewport = table->viewport();
        // Enter, move and drop follow each other as in a real drag, and go to the viewport because
        // that is the widget of an item view that receives them.
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        // The two halves of a row lead to neighbouring gaps. Over Record, 0.4 means above row 1
        // and puts Annotate first, while 0.6 means above row 2 and puts it second.
        EXPECT_EQ(stored(), c.order);
        EXPECT_EQ(rowsOf(list), expectedRows(c.order));
    }
}

TEST_F(ActionsListTest, DropsOnARowAndDragsWithoutTheTypeAreRefused)
{
    store(DefaultOrder, false);
    ActionsViewController list;
    QAbstractItemModel* model = list.tableView()->model();
    const auto data = dragOf(QStringLiteral("Annotate"));
    const QModelIndex onRecord = model->index(1, 0);
    // Qt describes a drop onto an item as row -1 and column -1 with that item as the parent; a
    // drop between rows has an invalid parent instead.
    EXPECT_FALSE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, onRecord));
    EXPECT_FALSE(model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, onRecord));
    EXPECT_FALSE(model->flags(onRecord) & Qt::ItemIsDropEnabled);

    QMimeData text;
    // The text is a valid action name and the position below is one that accepts Annotate, so the
    // refusal can only be due to the missing type.
    text.setText(QStringLiteral("Annotate"));
    EXPECT_FALSE(model->dropMimeData(&text, Qt::MoveAction, 1, 0, {}));
    EXPECT_EQ(idsOf(list.arrayWithActions()), DefaultOrder);
    EXPECT_FALSE(userSet());
    EXPECT_TRUE(reorderedEvents().isEmpty());
}

TEST_F(ActionsListTest, DraggingARowCarriesTheActionsName)
{
    store(DefaultOrder, false);
    ActionsViewController list;
    QAbstractItemModel* model = list.tableView()->model();
    // Rows 0 and 5 are the section headers, which must not start a drag and have no payload to
    // offer.
    for (int header : {0, 5}) {
        EXPECT_FALSE(model->flags(model->index(header, 0)) & Qt::ItemIsDragEnabled);
        EXPECT_EQ(list.pasteboardWriterForRow(header), nullptr);
    }
    // `mimeData` hands its result over to the caller, hence the `unique_ptr`.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(7, 0)}));
    ASSERT_NE(data, nullptr);
    // The type is spelled out here instead of taken from the constant, so a changed constant makes
    // this test fail.
    EXPECT_EQ(QString::fromUtf8(data->data("orvane.action")), QStringLiteral("Scrolling Screenshot"));
    EXPECT_TRUE(model->flags(model->index(7, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(model->mimeTypes(), QStringList{QStringLiteral("orvane.action")});
}

// Moving by id: an unknown id in the saved order must not shift which action
// moves, and it stays where it was.
TEST_F(ActionsListTest, AnUnknownSavedIdKeepsItsPlaceWhenActionsMove)
{
    store({1, 14, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true);
    ActionsViewController list;
    const auto data = dragOf(QStringLiteral("Annotate"));
    ASSERT_TRUE(list.tableView()->model()->dropMimeData(data.get(), Qt::MoveAction, 1, 0, {}));
    // The shown list leaves 14 out, so the row number of the drop does not match an index in the
    // saved order. Annotate must still move to the front, and 14 must keep index 1 in the
    // settings.
    EXPECT_EQ(idsOf(list.arrayWithActions()), (QList<int>{4, 1, 2, 3, 13, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(stored(), (QList<int>{4, 14, 1, 2, 3, 13, 5, 6, 7, 8, 9, 10, 11, 12}));

    // Dragging the first additional action (Request now) to the end moves Request.
    const auto request = dragOf(QStringLiteral("Request"));
    ASSERT_TRUE(list.tableView()->model()->dropMimeData(request.get(), Qt::MoveAction, -1, 0, {}));
    EXPECT_EQ(stored(), (QList<int>{4, 14, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    const auto events = reorderedEvents();
    ASSERT_EQ(events.size(), 2);
    // The names follow the saved order, not the shown one. Its first four ids are 4, 14, 1 and 2,
    // and the unknown 14 gives an empty name instead of being skipped.
    EXPECT_EQ(events.back().properties.value("actions").toStringList(),
              (QStringList{"Annotate", "", "Record", "Screenshot"}));
}

// Each block below is one showing with its own controller, while `hides` and the fixture's
// `performed` carry on counting from block to block. After a first selection the controller
// refuses every later one tried here, whether it comes by mouse or through `shouldSelectRow`.
TEST_F(ActionsListTest, OnlyTheFirstClickOfAShowingRunsAndHidesTheList)
{
    store(DefaultOrder, false);
    int hides = 0;
    {
        ActionsViewController list;
        list.setHideList([&] { ++hides; });
        list.resize(ActionsViewController::FitWidth, 600);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QTableView* table = list.tableView();
        const QPoint screenshot = table->visualRect(table->model()->index(2, 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, screenshot);
        ASSERT_EQ(performed.size(), 1);
        EXPECT_EQ(performed.front().id, 2);
        EXPECT_EQ(hides, 1);
        EXPECT_TRUE(list.actionExecuted());

        const QPoint record = table->visualRect(table->model()->index(1, 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, record);
        EXPECT_FALSE(list.shouldSelectRow(6));
        EXPECT_EQ(performed.size(), 1);
        EXPECT_EQ(hides, 1);
    }
    {
        // A header uses the click up: nothing runs, the list stays.
        ActionsViewController list;
        list.setHideList([&] { ++hides; });
        // The header is accepted as a selection, which spends the one selection of this showing.
        // The action row tried next is refused, and both counters keep their values from the first
        // block.
        EXPECT_TRUE(list.shouldSelectRow(0));
        EXPECT_FALSE(list.shouldSelectRow(1));
        EXPECT_EQ(performed.size(), 1);
        EXPECT_EQ(hides, 1);
    }
    {
        // The next showing works again.
        ActionsViewController list;
        list.setHideList([&] { ++hides; });
        // Row 14 is the last row; less the two headers it is index 12, which holds id 12.
        EXPECT_TRUE(list.shouldSelectRow(14));
        ASSERT_EQ(performed.size(), 2);
        EXPECT_EQ(performed.back().id, 12);
        EXPECT_EQ(hides, 2);
    }
}

// Leaving by the back button hides the list once but does not count as running an action, so
// `actionExecuted` stays false.
TEST_F(ActionsListTest, TheBackButtonHidesTheList)
{
    int hides = 0;
    ActionsViewController list;
    list.setHideList([&] { ++hides; });
    list.backButton()->click();
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(performed.isEmpty());
    EXPECT_FALSE(list.actionExecuted());
}

} // namespace
