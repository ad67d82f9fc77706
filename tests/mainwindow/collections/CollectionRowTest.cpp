// One collection row against the local service: its texts, the menu's
// enabling, rename in place, paging, pushed updates, the keyboard and the
// security entry for paid and free accounts.
#include "mainwindow/collections/CollectionsServiceFixture.h"

#include "dropsui/list/VeskDropsTableView.h"
#include "dropsui/security/VeskDropSecurityWindowController.h"
#include "foundation/VeskPreferences.h"
#include "mainwindow/collections/CollectionDropsModel.h"
#include "mainwindow/collections/VeskSecurityPopover.h"
#include "notifications/VeskNotification.h"
#include "platform/desktop/SystemNotifications.h"
#include "support/ButtonLegibility.h"
#include "support/NotificationTestServer.h"
#include "support/PrivateSessionBus.h"

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {
// Tests CollectionTableViewCell one row at a time. Tests of texts and menu entries fill a VSKDrop
// by hand. The others make a collection on the local service, fetch the store and build the row on
// the store's own record, in that order, so that changes made by the row can be read back from the
// record. Requests are answered through the event loop, so these tests wait for a state of the row
// and then look at what the service recorded.
class CollectionRowTest : public CollectionsServiceFixture
{
protected:
    // A row for the stored collection, shown at the given size.
    std::unique_ptr<CollectionTableViewCell> makeRow(const VSKDropRef& collection, bool expanded = true,
                                                     QSize size = QSize(400, 300))
    {
        auto row = std::make_unique<CollectionTableViewCell>(collection, expanded);
        row->resize(size);
        row->show();
        // Lets the events caused by showing the row be handled, so that visibility, geometry and
        // scroll range are settled before a test reads them.
        QCoreApplication::processEvents();
        return row;
    }
    static void key(QWidget* target, Qt::Key key, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        // The event goes straight to the widget and is handled before sendEvent() returns. The
        // widget needs no keyboard focus, and the effect can be checked on the next line.
        QCoreApplication::sendEvent(target, &event);
    }
    static QMap<QString, bool> enabling(QMenu* menu)
    {
        QMap<QString, bool> items;
        for (QAction* action : menu->actions()) {
            // Separators are left out because they carry no text and would all share one empty
            // key. The map also drops the order of the entries.
            if (!action->isSeparator())
                items.insert(action->text(), action->isEnabled());
        }
        return items;
    }
    static void scrollToEnd(CollectionTableViewCell& row)
    {
        QScrollBar* bar = row.tableView()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Called directly because setValue() emits nothing when the bar already stands at its end,
        // for example when a failed page is asked for a second time.
        row.scrollViewDidScroll();
    }
    // Counts only GET requests for this one collection; the fetch of the whole list goes to
    // another path and is not included.
    int pageRequests(const QString& id) { return int(recorded("/api/v4/collections/" + id, "GET").size()); }
};
} // namespace

TEST_F(CollectionRowTest, HeaderTextsAndTheBareHeaderOfACollectionWithoutDropsList)
{
    VSKDropRef mine = VSKDrop::create();
    mine->setIsCollection(true);
    mine->setSlug(QStringLiteral("c1"));
    mine->setName(QStringLiteral("Mine"));
    // The count deliberately disagrees with the empty drops list below: "3 items" comes from this
    // number, while the empty text depends on the list.
    mine->setNumberOfItems(3);
    mine->setDropsInCollection({});
    auto row = makeRow(mine, true);
    ASSERT_TRUE(row->hasViews());
    EXPECT_EQ(row->collectionName()->text(), QStringLiteral("Mine"));
    // The name reads clearly on the row, though its field takes no click.
    const ButtonLegibility::Legibility name =
        ButtonLegibility::legibility(row->grab(row->collectionName()->geometry()).toImage());
    EXPECT_GE(name.ratio, 3.0) << name.title.name().toStdString() << " on "
                               << name.background.name().toStdString();
    EXPECT_EQ(row->collectionCount()->text(), QStringLiteral("3 items"));
    EXPECT_EQ(row->objectName(), QStringLiteral("c1"));
    // Empty: the empty text with its inline image, no list.
    EXPECT_TRUE(row->emptyCollectionLabel()->isVisible());
    EXPECT_TRUE(row->emptyCollectionLabel()->text().contains(QStringLiteral("This collection is empty.")));
    EXPECT_TRUE(row->emptyCollectionLabel()->text().contains(QStringLiteral("<img")));
    EXPECT_FALSE(row->tableView()->isVisible());

    // Read-only (shared to the organisation by someone else): count, owner.
    VSKDropRef shared = VSKDrop::create();
    shared->setIsCollection(true);
    shared->setNumberOfItems(2);
    shared->setEmail(QStringLiteral("owner@example.com"));
    shared->setSecurity(QVariantMap{{QStringLiteral("sharing"), QStringLiteral("og")}});
    shared->setDropsInCollection({});
    // The owner's address appears in the count only for a read-only collection, so this has to
    // hold before the text is worth checking.
    ASSERT_TRUE(shared->isReadOnly());
    auto readOnly = makeRow(shared, false);
    EXPECT_EQ(readOnly->collectionCount()->text(), QStringLiteral("2 items | owner@example.com"));

    // No drops list at all: a header without parts.
    VSKDropRef bare = VSKDrop::create();
    // setDropsInCollection() is not called on this record. A list never set differs from an empty
    // one: the empty list above gives a row with all its parts, this gives none, and tableView()
    // is null. Check hasViews() before using the parts of a row.
    bare->setIsCollection(true);
    bare->setName(QStringLiteral("Bare"));
    auto header = makeRow(bare, true);
    EXPECT_FALSE(header->hasViews());
    EXPECT_EQ(header->tableView(), nullptr);
}

TEST_F(CollectionRowTest, TheMenuEnablesItsEntriesByOwnershipOnboardingAndARunningSecurityFetch)
{
    const struct
    {
        bool readOnly;
        bool onboarding;
        // Read-only turns off the entries that change the collection. Delete is the exception for
        // the onboarding collection, which can be removed although it is read-only.
        QMap<QString, bool> expected;
    } cases[] = {
        {false,
         false,
         {{"Copy Link", true},
          {"Security Settings", true},
          {"Rename", true},
          {"View in Browser", true},
          {"Delete", true}}},
        {true,
         false,
         {{"Copy Link", true},
          {"Security Settings", false},
          {"Rename", false},
          {"View in Browser", true},
          {"Delete", false}}},
        {true,
         true,
         {{"Copy Link", true},
          {"Security Settings", false},
          {"Rename", false},
          {"View in Browser", true},
          {"Delete", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("readOnly %1 onboarding %2").arg(c.readOnly).arg(c.onboarding).toStdString());
        VSKDropRef collection = VSKDrop::create();
        collection->setIsCollection(true);
        collection->setSlug(QStringLiteral("m"));
        collection->setDropsInCollection({});
        collection->setOnboarding(c.onboarding);
        // An onboarding collection is read-only by itself, so only the other read-only case needs
        // a foreign owner and a sharing mode. The assertion after this block confirms that each
        // record came out as its case says.
        if (c.readOnly && !c.onboarding) {
            collection->setEmail(QStringLiteral("other@example.com"));
            collection->setSecurity(QVariantMap{{QStringLiteral("sharing"), QStringLiteral("oe")}});
        }
        ASSERT_EQ(collection->isReadOnly(), c.readOnly);
        auto row = makeRow(collection);
        QMenu* menu = row->buildMenu();
        EXPECT_EQ(menu->title(), QStringLiteral("Collection"));
        // The five entries compared on the next line and two separators. The map leaves separators
        // out, so they are covered only by this count.
        EXPECT_EQ(menu->actions().size(), 7);
        EXPECT_EQ(enabling(menu), c.expected);
    }
}

TEST_F(CollectionRowTest, RenameCommitsOnReturnRestoresOnEscapeAndIgnoresTab)
{
    const QString id = makeCollection(QStringLiteral("Before"));
    ASSERT_TRUE(fetchStore());
    // The row works on this same record, which is how the new name can be read from `collection`
    // further down.
    const VSKDropRef collection = storeCollection(id);
    auto row = makeRow(collection, false);
    QLineEdit* field = row->collectionName();

    // rename() opens the field for typing and keeps the current name as oldName(), the text that
    // Escape puts back.
    row->rename();
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_EQ(row->oldName(), QStringLiteral("Before"));
    field->setText(QStringLiteral("Typed"));
    key(field, Qt::Key_Tab);
    EXPECT_FALSE(field->isReadOnly()); // still editing
    key(field, Qt::Key_Escape);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->text(), QStringLiteral("Before"));

    row->rename();
    field->setText(QStringLiteral("After"));
    key(field, Qt::Key_Return);
    EXPECT_TRUE(field->isReadOnly());
    // The record takes the new name at once, before the service has answered. A refusal therefore
    // has to undo it, which the next test covers.
    EXPECT_EQ(collection->name(), QStringLiteral("After"));
    // Asks the service itself until it lists the new name. Element 0 is enough, as this test makes
    // only one collection.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return asUser("GET", "/api/v4/collections").json().array().at(0).toObject().value("name") ==
                   "After";
        },
        10000));
    // The rename's answer is in and handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().manager().jobCount() == 0; }, 10000));
    // The request having ended does not mean its result was handled, since that work may still be
    // queued for the main thread. Only after both waits does the last check show that the answer
    // left the field alone.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(field->text(), QStringLiteral("After"));
}

TEST_F(CollectionRowTest, ARenameTheServiceRefusesOrThatFailsGoesBackToTheOldName)
{
    const QString id = makeCollection(QStringLiteral("Kept"));
    ASSERT_TRUE(fetchStore());
    const VSKDropRef collection = storeCollection(id);
    auto row = makeRow(collection, false);
    const struct
    {
        const char* what;
        // Runs just before the rename, because the prepared answer is meant for the next request
        // to that path.
        std::function<void()> arrange;
    } cases[] = {
        {"another message",
         [&] {
             // The status is 200 here, so the row cannot judge success by the status alone; an
             // unexpected message counts as a refusal as well.
             answerNext("/api/v4/collections/" + id, 200, QJsonObject{{"message", "Name taken"}});
         }},
        {"a failed request", [&] { failNext("/api/v4/collections/" + id, 500); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        row->rename();
        row->collectionName()->setText(QStringLiteral("Changed"));
        key(row->collectionName(), Qt::Key_Return);
        // Return has already set the record to "Changed", so this wait cannot succeed before the
        // answer came in. It also leaves the name at "Kept" for the next case to start from.
        ASSERT_TRUE(QTest::qWaitFor([&] { return collection->name() == QStringLiteral("Kept"); }, 10000));
        EXPECT_EQ(row->collectionName()->text(), QStringLiteral("Kept"));
    }
}

TEST_F(CollectionRowTest, PagingAsksForTheNextPageNearTheEndAndOnlyWhenMoreItemsExist)
{
    // A page holds 10 drops. With 10 nothing remains after the first page; with 11 exactly one
    // drop is left for a second page.
    const QString full = makeCollection(QStringLiteral("a full page"), 10);
    const QString more = makeCollection(QStringLiteral("b one more"), 11);
    ASSERT_TRUE(fetchStore());

    auto exact = makeRow(storeCollection(full), true, QSize(400, 300));
    EXPECT_EQ(exact->drops().size(), 10);
    EXPECT_FALSE(exact->hasMoreDrops());
    scrollToEnd(*exact);
    // Whatever was asked has been answered, so the service has seen it.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().manager().jobCount() == 0; }, 10000));
    // The row already shows 10 drops although its collection was never requested singly, so the
    // first page comes with the fetch of the store.
    EXPECT_EQ(pageRequests(full), 0);

    auto row = makeRow(storeCollection(more), true, QSize(400, 300));
    EXPECT_EQ(row->drops().size(), 10);
    EXPECT_TRUE(row->hasMoreDrops());
    // Far from the end: no request.
    row->tableView()->verticalScrollBar()->setValue(0);
    row->scrollViewDidScroll();
    EXPECT_FALSE(row->isFetching());

    // A failed page is asked for again: the page counter does not move.
    failNext("/api/v4/collections/" + more, 500);
    scrollToEnd(*row);
    // The service records the request before the row has handled the answer, so both conditions
    // are needed. Otherwise the next scroll could come while the row is still fetching.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRequests(more) == 1 && !row->isFetching(); }, 10000));
    // The counter holds the last page loaded, starting with 0 for the one from the store. Each
    // request asks for the counter plus one.
    EXPECT_EQ(row->currentPage(), 0);
    EXPECT_EQ(row->drops().size(), 10);

    scrollToEnd(*row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->drops().size() == 11 && !row->isFetching(); }, 10000));
    EXPECT_EQ(row->currentPage(), 1);
    EXPECT_FALSE(row->hasMoreDrops());
    const QJsonArray requests = recorded("/api/v4/collections/" + more, "GET");
    // One failed and one successful request, both for page 1: the failure left the counter at 0,
    // so 0 + 1 was asked for again. Pages count from 0, with drops 1 to 10 on page 0 and the
    // eleventh on page 1.
    ASSERT_EQ(requests.size(), 2);
    for (const QJsonValue& request : requests) {
        QMap<QString, QString> query;
        for (const QJsonValue& pair : request.toObject().value("query").toArray())
            query.insert(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
        EXPECT_EQ(query.value("page"), QStringLiteral("1"));
        EXPECT_EQ(query.value("per_page"), QStringLiteral("10"));
    }
    EXPECT_EQ(row->tableView()->model()->rowCount(), 11);
}

TEST_F(CollectionRowTest, APushedDropUpdateReloadsOnlyItsRow)
{
    const QString id = makeCollection(QStringLiteral("Pushed"), 3);
    ASSERT_TRUE(fetchStore());
    auto row = makeRow(storeCollection(id), true, QSize(400, 400));
    QAbstractItemModel* model = row->tableView()->model();
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    const VSKDropRef target = row->drops().at(1);

    VSKDropRef pushed = VSKDrop::create();
    // The pushed record shares nothing but the slug with the one in the row, so the slug alone
    // must be enough to find it.
    pushed->setSlug(target->slug());
    NotificationCenter::defaultCenter().post(CollectionTableViewCell::PusherDropUpdatedNotification,
                                             QVariant::fromValue(pushed));
    // Unknown drops are ignored.
    VSKDropRef stranger = VSKDrop::create();
    stranger->setSlug(QStringLiteral("not-here"));
    NotificationCenter::defaultCenter().post(CollectionTableViewCell::PusherDropUpdatedNotification,
                                             QVariant::fromValue(stranger));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() >= 1; }, 10000));
    // After the first change, work still queued gets its turn, so that a second reload caused by
    // the unknown drop would be counted too. Waiting for one change alone could end too early.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    ASSERT_EQ(changes.size(), 1);
    // Top left and bottom right of the change are both row 1, so the neighbouring rows are not
    // reloaded.
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changes.first().at(1).value<QModelIndex>().row(), 1);
    EXPECT_EQ(row->drops().at(1), target); // the record is not replaced
}

TEST_F(CollectionRowTest, KeyboardMovesWithinTheDropsAndSpaceOnAnUncachedDropBeeps)
{
    const QString id = makeCollection(QStringLiteral("Keys"), 3);
    ASSERT_TRUE(fetchStore());
    auto row = makeRow(storeCollection(id), true, QSize(400, 400));
    int beeps = 0;
    // The hook refers to a local of this test. It must not outlive the test, which the fixture's
    // TearDown() ensures by clearing the hooks.
    CollectionTableViewCell::hooks().beep = [&] { ++beeps; };

    row->selectDropRow(0);
    const struct
    {
        Qt::Key key;
        // The row expected after the key, each move starting where the last one ended. From 0 the
        // selection goes 0, 1, 2, 2, 1: it stops at both ends and does not wrap. Row 1 is then the
        // one that Space acts on.
        int expected;
    } moves[] = {{Qt::Key_Up, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}};
    for (const auto& move : moves) {
        key(row->tableView(), move.key);
        EXPECT_EQ(row->selectedDropRow(), move.expected);
    }
    // The beep is expected only for a drop that is not cached, so the test stops here if the drop
    // is.
    ASSERT_FALSE(row->drops().at(1)->isCached());
    key(row->tableView(), Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(row->previewWindow());
}

TEST_F(CollectionRowTest, SecurityOpensTheSheetForAPaidPlanAndReEnablesTheEntryAfterAnError)
{
    const QString id = makeCollection(QStringLiteral("Secure"));
    ASSERT_TRUE(fetchStore());
    auto row = makeRow(storeCollection(id), false);
    QWidget host;
    host.resize(400, 400);
    host.show();
    CollectionTableViewCell::hooks().isProAccount = [] { return true; };
    CollectionTableViewCell::hooks().sheetWindow = [&] { return &host; };

    // Desktop notices go to the test's notification server on a bus of its own.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
    NotificationTestServer server(bus.connect(QStringLiteral("server")));
    ASSERT_TRUE(server.registerService());
    SystemNotifications notifications(bus.connect(QStringLiteral("client")));
    VeskNotification::setSystemNotifications(&notifications);
    VeskPreferences::registerDefaults();
    // Takes back the pointer to the local object, also when an assertion ends the test early.
    // Being declared after `notifications`, the guard runs before that object is destroyed.
    const auto restore = qScopeGuard([] { VeskNotification::setSystemNotifications(nullptr); });

    // A failure: the error notice, and the entry is enabled again.
    failNext("/api/v4/items/" + id + "/forms", 500);
    row->securitySettings();
    // The flag is set before securitySettings() returns, and a menu built meanwhile has the entry
    // disabled, so it offers no second fetch. The menu is built anew for each check because the
    // entries are enabled when it is built.
    EXPECT_TRUE(row->isFetchingSecuritySettings());
    EXPECT_FALSE(enabling(row->buildMenu()).value("Security Settings"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->isFetchingSecuritySettings(); }, 10000));
    EXPECT_TRUE(enabling(row->buildMenu()).value("Security Settings"));
    // The notice travels over the bus and may arrive after the flag has been cleared, so it needs
    // a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.calls().isEmpty(); }, 10000));
    EXPECT_EQ(server.calls().first().summary, CollectionTableViewCell::SecurityErrorTitle);
    EXPECT_EQ(server.calls().first().body, CollectionTableViewCell::SecurityErrorText);

    // Success: the shared security window as a sheet on the main window.
    row->securitySettings();
    VeskDropSecurityWindowController& controller = VeskDropSecurityWindowController::sharedController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.window()->isVisible(); }, 10000));
    EXPECT_EQ(controller.drop(), storeCollection(id));
    // After a success the flag stays set for as long as the sheet is open, and not only during the
    // request. Closing the sheet is what clears it.
    EXPECT_TRUE(row->isFetchingSecuritySettings());
    controller.window()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->isFetchingSecuritySettings(); }, 5000));
}

TEST_F(CollectionRowTest, SecurityShowsTheUpgradePopoverToAFreeAccount)
{
    const QString id = makeCollection(QStringLiteral("Free"));
    ASSERT_TRUE(fetchStore());
    auto row = makeRow(storeCollection(id), false);
    CollectionTableViewCell::hooks().isProAccount = [] { return false; };
    row->securitySettings();
    EXPECT_TRUE(row->securityPopover()->isVisible());
    EXPECT_FALSE(row->isFetchingSecuritySettings());
    // Whatever was asked has been answered, so the service has seen it.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().manager().jobCount() == 0; }, 10000));
    // The plan is checked before anything is fetched. The zero means something only because the
    // two waits before it let any request reach the service.
    EXPECT_EQ(recorded("/api/v4/items/" + id + "/forms", "GET").size(), 0);
    row->securityPopover()->closePopover();
}
