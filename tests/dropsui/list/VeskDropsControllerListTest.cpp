// The drops list as a list: its first load and empty texts, paging by scroll,
// by the last row and by the window showing, fetching afresh after the system
// woke, rows that follow pushed changes, the selection kept over reloads and
// reloads coalesced.
#include "dropsui/list/DropsListControllerFixture.h"
#include "foundation/Debounce.h"

#include "dropsui/client/FavoritesController.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsLoadingIndicator.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "platform/desktop/SystemWake.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>

using namespace DropsListTestSupport;

namespace {

class VeskDropsControllerListTest : public DropsListControllerFixture
{
protected:
    void TearDown() override
    {
        FavoritesController::setIsFavoritesActive(false);
        DropsListControllerFixture::TearDown();
    }
    int itemRequests()
    {
        int count = 0;
        const auto requests =
            TestHttp::get(hook("/__test/requests")).json().object().value("requests").toArray();
        for (const QJsonValue& request : requests) {
            const QString path = request.toObject().value("path").toString();
            if (path.contains(QLatin1String("/items")) &&
                request.toObject().value("method").toString() == "GET")
                ++count;
        }
        return count;
    }
};

TEST_F(VeskDropsControllerListTest, FirstLoadShowsTheSpinnerOnlyWhileAnEmptyListFetches)
{
    seedDrops({{"count", 3}, {"name", "Shot.png"}});
    showList();
    // Fetching with nothing shown: the spinner turns, centred on the backdrop,
    // and the list's container is hidden until the drops are in place.
    ASSERT_TRUE(DropsController::shared().getFetching());
    EXPECT_FALSE(list->loadingIndicator()->isHidden());
    EXPECT_TRUE(list->loadingIndicator()->isAnimating());
    EXPECT_EQ(list->loadingIndicator()->geometry().center(), list->emptyBackground()->geometry().center());
    EXPECT_TRUE(list->dropsContainerView()->isHidden());

    ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 3; }, 20000));
    // The spinner shrinks away and the list fades in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->loadingIndicator()->isHidden(); }, 5000));
    EXPECT_FALSE(list->loadingIndicator()->isAnimating());
    EXPECT_EQ(list->loadingIndicator()->size(),
              QSize(VeskDropsLoadingIndicator::Size, VeskDropsLoadingIndicator::Size));
    EXPECT_FALSE(list->dropsContainerView()->isHidden());
    EXPECT_TRUE(list->emptyResultsTextField()->isHidden());
    EXPECT_TRUE(rowsMatchCollection());

    // A list that has drops shows no spinner when a fetch starts.
    DropsController::shared().fetchDrops();
    EXPECT_TRUE(list->loadingIndicator()->isHidden());
    ASSERT_TRUE(waitIdle(DropsController::shared()));
}

TEST_F(VeskDropsControllerListTest, EmptyTextsFollowTheNavigationViewRecordingPanelAndFetching)
{
    showList();
    ASSERT_TRUE(waitIdle(DropsController::shared()));
    QCoreApplication::processEvents(); // what the fetch's end queued for the list

    struct Case
    {
        int navigationHeight;
        bool recordingPanel;
        bool shown;
    };
    const Case cases[] = {{40, false, true}, {0, false, false}, {40, true, false}};
    QWidget panel;
    panel.resize(400, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.navigationHeight << " " << c.recordingPanel);
        windowController->navigationHeight = c.navigationHeight;
        list->setRecordingView(c.recordingPanel ? &panel : nullptr);
        list->updateNoSearchResultInfo();
        EXPECT_EQ(!list->emptyResultsTextField()->isHidden(), c.shown);
        EXPECT_EQ(list->emptyResultsTextField()->text(), VeskDropsController::EmptyDropsText);
        // Alone in the empty list, the recording panel sits at its top, across it.
        EXPECT_EQ(panel.isVisible(), c.recordingPanel);
        if (c.recordingPanel) {
            EXPECT_EQ(panel.geometry(), QRect(0, 0, list->tableView()->viewport()->width(), 60));
        }
    }
    list->setRecordingView(nullptr);
    EXPECT_TRUE(panel.isHidden());

    // The favourites list: the star hint once no fetch runs, none while one does.
    auto* favorites = new VeskDropsController(VeskDropsListTypeFavorites, listWindow.get());
    favorites->resize(400, 500);
    favorites->loadDataIfNeeded();
    ASSERT_TRUE(FavoritesController::shared().getFetching());
    favorites->updateNoSearchResultInfo();
    EXPECT_TRUE(favorites->emptyResultsTextField()->isHidden());
    ASSERT_TRUE(waitIdle(FavoritesController::shared()));
    favorites->updateNoSearchResultInfo();
    EXPECT_FALSE(favorites->emptyResultsTextField()->isHidden());
    EXPECT_TRUE(favorites->emptyResultsTextField()->text().contains("Click the "));
    EXPECT_TRUE(favorites->emptyResultsTextField()->text().contains("star_empty"));
    EXPECT_TRUE(favorites->emptyResultsTextField()->text().contains(
        "next to your file to favorite them for fast access!"));
}

TEST_F(VeskDropsControllerListTest, ARecordingPanelGrowsTheFirstRowAndSitsAboveItsContents)
{
    seedDrops({{"count", 10}, {"name", "Shot.png"}});
    showList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 10; }, 20000));
    VeskDropsTableView* table = list->tableView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->cellForRow(1) != nullptr; }, 5000));
    const auto rowRect = [&](int row) { return table->visualRect(list->model()->index(row, 0)); };
    const int rowHeight = VeskDropsTableView::RowHeight;

    QWidget panel;
    panel.resize(10, 48);
    list->setRecordingView(&panel);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->heightOfRow(0), rowHeight + 48);
    EXPECT_EQ(list->heightOfRow(1), rowHeight);
    EXPECT_EQ(rowRect(0).height(), rowHeight + 48);
    EXPECT_EQ(rowRect(1).top(), rowHeight + 48);
    EXPECT_EQ(rowRect(1).height(), rowHeight);
    // The panel takes the first row's top, the row's own contents come below it.
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.parentWidget(), table->viewport());
    EXPECT_EQ(panel.geometry(), QRect(0, 0, table->viewport()->width(), 48));
    ASSERT_NE(table->cellForRow(0), nullptr);
    EXPECT_EQ(table->cellForRow(0)->y(), 48);
    EXPECT_EQ(table->cellForRow(1)->y(), rowHeight + 48);
    // A press on the panel's background does not select the first row.
    table->selectionModel()->select(list->model()->index(3, 0), QItemSelectionModel::ClearAndSelect);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, 24));
    EXPECT_EQ(table->selectionModel()->selectedRows(), QModelIndexList{list->model()->index(3, 0)});

    // It scrolls with the rows.
    table->verticalScrollBar()->setValue(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.y(), -30);
    EXPECT_EQ(table->cellForRow(0)->y(), 48 - 30);
    table->verticalScrollBar()->setValue(0);

    // Taken away: every row is a row again.
    list->setRecordingView(nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(list->heightOfRow(0), rowHeight);
    EXPECT_EQ(rowRect(0).height(), rowHeight);
    EXPECT_EQ(rowRect(1).top(), rowHeight);
    EXPECT_EQ(table->cellForRow(0)->y(), 0);
    EXPECT_EQ(table->cellForRow(1)->y(), rowHeight);
}

TEST_F(VeskDropsControllerListTest, ScrollingAsksForAPageBelowOneHundredPointsLeft)
{
    seedDrops({{"count", 25}, {"name", "Shot.png"}});
    showList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 10; }, 20000));
    ASSERT_TRUE(waitIdle(DropsController::shared()));
    QScrollBar* bar = list->tableView()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 200; }, 10000)) << bar->maximum();

    // Rest below the visible part = maximum - value (in points).
    bar->setValue(bar->maximum() - 100);
    EXPECT_FALSE(DropsController::shared().getFetching());
    bar->setValue(bar->maximum() - 99);
    EXPECT_TRUE(DropsController::shared().getFetching());
    ASSERT_TRUE(waitIdle(DropsController::shared()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 20; }, 5000));
    EXPECT_TRUE(rowsMatchCollection());
}

TEST_F(VeskDropsControllerListTest, SelectingTheLastRowLoadsAPageExceptInFavourites)
{
    seedDrops({{"count", 15}, {"name", "Shot.png"}});
    seedDrops({{"count", 15}, {"name", "Liked.png"}, {"favorite", true}});
    showList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 10; }, 20000));
    ASSERT_TRUE(waitIdle(DropsController::shared()));

    // Selected without scrolling: only the selection asks.
    list->selectRows({4});
    EXPECT_FALSE(DropsController::shared().getFetching());
    list->selectRows({9});
    EXPECT_TRUE(DropsController::shared().getFetching());
    ASSERT_TRUE(waitIdle(DropsController::shared()));

    auto* favorites = new VeskDropsController(VeskDropsListTypeFavorites, listWindow.get());
    favorites->resize(400, 500);
    favorites->show();
    FavoritesController::setIsFavoritesActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return favorites->numberOfRowsInTableView() == 10; }, 20000));
    ASSERT_TRUE(waitIdle(FavoritesController::shared()));
    favorites->selectRows({9});
    EXPECT_FALSE(FavoritesController::shared().getFetching());
}

TEST_F(VeskDropsControllerListTest, WakeAndWindowShownFetchAfresh)
{
    seedDrops({{"count", 3}, {"name", "Shot.png"}});
    showList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 3; }, 20000));
    ASSERT_TRUE(waitIdle(DropsController::shared()));

    // logind's signal on a bus of the test's own, from the owner of its name.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(SystemWake::Service));
    SystemWake wake(bus.connect(QStringLiteral("list")));
    ASSERT_TRUE(wake.isListening());
    list->setSystemWake(&wake);
    auto* collections = new VeskDropsController(VeskDropsListTypeCollections, listWindow.get());
    collections->setSystemWake(&wake);
    QSignalSpy woke(&wake, &SystemWake::didWake);

    auto sleep = [&](bool sleeping) {
        QDBusMessage signal =
            QDBusMessage::createSignal(SystemWake::Path, SystemWake::Interface, SystemWake::Signal);
        signal << sleeping;
        ASSERT_TRUE(logind.send(signal));
    };
    sleep(true);
    QTest::qWait(200);
    EXPECT_EQ(woke.count(), 0);
    EXPECT_FALSE(DropsController::shared().getFetching());
    sleep(false);
    ASSERT_TRUE(woke.wait(5000));
    EXPECT_TRUE(DropsController::shared().getFetching());
    ASSERT_TRUE(waitIdle(DropsController::shared()));

    // Another peer sending the same signal is not logind.
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
    QDBusMessage forged =
        QDBusMessage::createSignal(SystemWake::Path, SystemWake::Interface, SystemWake::Signal);
    forged << false;
    ASSERT_TRUE(stranger.send(forged));
    QTest::qWait(300);
    EXPECT_EQ(woke.count(), 1);

    // The window shown with a list shorter than a page while the service has
    // more: a fresh fetch from the first page.
    VSKAPIv5::shared().setHasMoreDrops(true);
    VSKAPIv5::shared().setPageForDrops(3);
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskPopoverWindowDidShowNotification"));
    EXPECT_TRUE(DropsController::shared().getFetching());
    EXPECT_EQ(VSKAPIv5::shared().pageForDrops(), 0);
    ASSERT_TRUE(waitIdle(DropsController::shared()));
    EXPECT_EQ(list->numberOfRowsInTableView(), 3);
}

TEST_F(VeskDropsControllerListTest, RefreshKeepsOrMovesTheSelection)
{
    seedDrops({{"count", 5}, {"name", "Shot.png"}});
    showList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 5; }, 20000));
    ASSERT_TRUE(waitIdle(DropsController::shared()));
    const QStringList slugs = rowSlugs();

    // Nothing selected: the first row.
    list->clearSelection();
    list->refresh();
    EXPECT_EQ(tableSelection(), QList<int>({0}));

    // A selected drop that stays is selected where it now is.
    list->selectDropAtIndex(2);
    dropsList().addDrop(makeDrop("newest", -60 * 24 * 365 * 10));
    ASSERT_EQ(rowSlugs().value(0), "newest");
    list->refresh();
    EXPECT_EQ(tableSelection(), QList<int>({3}));
    EXPECT_EQ(slugsOf(list->selectedDrops()), QStringList({slugs.at(2)}));

    // The selected drop deleted: the row that took its place.
    dropsList().removeDrop(dropsList().dropForIdentifier(slugs.at(2)));
    list->refresh();
    EXPECT_EQ(tableSelection(), QList<int>({3}));
    EXPECT_EQ(slugsOf(list->selectedDrops()), QStringList({slugs.at(3)}));

    // The last row deleted while selected: the new last row.
    list->selectDropAtIndex(list->numberOfRowsInTableView() - 1);
    const QString last = rowSlugs().last();
    dropsList().removeDrop(dropsList().dropForIdentifier(last));
    list->refresh();
    EXPECT_EQ(tableSelection(), QList<int>({list->numberOfRowsInTableView() - 1}));
    EXPECT_TRUE(rowsMatchCollection());
}

TEST_F(VeskDropsControllerListTest, ReloadsWithinAQuarterSecondGiveOne)
{
    seedDrops({{"count", 3}, {"name", "Shot.png"}});
    showList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 3; }, 20000));
    ASSERT_TRUE(waitIdle(DropsController::shared()));
    // The list's own delayed reloads have run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Debounce::pendingCount(list) == 0; }, 10000));
    QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);

    // A burst of requests 40 ms apart; the event loop does not run between
    // them, so however slow the machine the delay never runs out mid-burst.
    QElapsedTimer sinceLast;
    for (int i = 0; i < 5; ++i) {
        QThread::msleep(40);
        sinceLast.start();
        list->refreshForProgressUpdate();
    }
    EXPECT_EQ(resets.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return resets.count() == 1; }, 10000));
    // Counted from the last request, not the first (to the timer's millisecond).
    EXPECT_GE(sinceLast.elapsed(), VeskDropsController::RefreshDelayMs - 1);
    EXPECT_EQ(Debounce::pendingCount(list), 0) << "no second reload on its way";
    EXPECT_EQ(resets.count(), 1);

    // Two requests further apart than that give two.
    list->popoverDidShow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resets.count() == 2; }, 10000));
    list->popoverDidShow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resets.count() == 3; }, 10000));
    EXPECT_EQ(Debounce::pendingCount(list), 0);
}

} // namespace
