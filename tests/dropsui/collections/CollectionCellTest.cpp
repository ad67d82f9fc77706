/*
 * Drives single rows of the collection editor against a test service and compares three things
 * after each step: the checkbox, the local item count and what the service holds. A click changes
 * the row's selection, disables the row and sends one request; the answer either confirms the
 * change and adjusts the count or puts the old state back. Because the answer arrives later, tests
 * wait until the row is idle before they check the outcome.
 */
#include "dropsui/collections/CollectionEditorFixture.h"

#include <QScopeGuard>

// One checkbox row of the collection editor: membership through the service,
// the count kept in step, the checkbox put back after a refusal.
class CollectionCellTest : public CollectionEditorFixture
{
protected:
    // A row for the collection and the drop, as the editor makes it.
    std::unique_ptr<VSKCollectionCellView> makeCell(const VSKDropRef& collection, const VSKDropRef& drop,
                                                    bool selected)
    {
        auto cell = std::make_unique<VSKCollectionCellView>(collection, drop);
        cell->resize(280, 42);
        // setSelected alone is not relied on to change the checkbox; updateCheckboxState carries
        // the selection over to it before the row is shown.
        cell->setSelected(selected);
        cell->updateCheckboxState();
        cell->show();
        settle();
        return cell;
    }
    // Both the row and its checkbox have to be usable again, since either may be released first.
    // The result is false after 20 seconds, so callers assert it before they look at anything
    // else.
    static bool waitIdle(VSKCollectionCellView& cell)
    {
        return QTest::qWaitFor([&] { return !cell.disabled() && cell.checkbox()->isEnabled(); }, 20000);
    }
    // Adding and removing use the same path and differ only in the method: POST adds a drop and
    // DELETE takes it out.
    QJsonArray linkRequests(const QString& method)
    {
        return recorded(QStringLiteral("/api/v4/collection_items"), method);
    }
};

TEST_F(CollectionCellTest, ShowsNameAndCountWithTheRightNoun)
{
    // Only exactly 1 takes the singular. 21 is in the table because a rule that looked at the last
    // digit would get it wrong.
    const struct
    {
        quint64 count;
        QString shown;
    } cases[] = {{0, "0 items"}, {1, "1 item"}, {2, "2 items"}, {21, "21 items"}};
    for (const auto& c : cases) {
        VSKDropRef collection = VSKDrop::create();
        collection->setName(QStringLiteral("Trips"));
        collection->setNumberOfItems(c.count);
        VSKCollectionCellView cell(collection, nullptr);
        EXPECT_EQ(cell.dropCount()->text(), c.shown);
        EXPECT_EQ(cell.title()->text(), "Trips");
        EXPECT_TRUE(cell.slug().isEmpty()) << "no drop: an empty slug";
    }
    // A row without collection and drop still has to show something sensible, and toggling it must
    // not leave it waiting for an answer that will never come.
    VSKCollectionCellView none(nullptr, nullptr);
    EXPECT_EQ(none.dropCount()->text(), "0 items");
    EXPECT_EQ(none.title()->text(), "");
    none.toggleMembership();
    EXPECT_FALSE(none.disabled()) << "without a collection nothing happens";
    EXPECT_FALSE(none.selected());
}

TEST_F(CollectionCellTest, CheckingAddsAndUncheckingRemovesOnTheService)
{
    const VSKDropRef drop = makeDrop();
    const VSKDropRef collection = makeCollection(QStringLiteral("Work"));
    auto cell = makeCell(collection, drop, false);
    EXPECT_FALSE(cell->checkbox()->isChecked());

    // The checkbox itself.
    QTest::mouseClick(cell->checkbox(), Qt::LeftButton);
    // The selection changes at once, before the service has answered; the count is checked only
    // after the wait.
    EXPECT_TRUE(cell->selected());
    ASSERT_TRUE(waitIdle(*cell));
    EXPECT_TRUE(cell->checkbox()->isChecked());
    EXPECT_EQ(itemsOnService(collection), QStringList{drop->slug()});
    EXPECT_EQ(collection->numberOfItems(), 1u);
    EXPECT_EQ(cell->dropCount()->text(), "1 item");

    // Anywhere on the line.
    QTest::mouseClick(cell.get(), Qt::LeftButton, {}, QPoint(150, 21));
    ASSERT_TRUE(waitIdle(*cell));
    EXPECT_FALSE(cell->checkbox()->isChecked());
    EXPECT_TRUE(itemsOnService(collection).isEmpty());
    EXPECT_EQ(cell->dropCount()->text(), "0 items");
    const QJsonArray removes = linkRequests("DELETE");
    ASSERT_EQ(removes.size(), 1);
    // The service knows both sides by their slugs, so the request has to name the collection and
    // the drop that way.
    const QJsonObject body = removes.at(0).toObject().value("body").toObject();
    EXPECT_EQ(body.value("collection_id").toString(), collection->slug());
    EXPECT_EQ(body.value("item_id").toString(), drop->slug());
}

TEST_F(CollectionCellTest, TwoQuickClicksSendOneRequest)
{
    const VSKDropRef drop = makeDrop();
    const VSKDropRef collection = makeCollection(QStringLiteral("Quick"));
    auto cell = makeCell(collection, drop, false);
    {
        // The service holds its answer until both clicks are in.
        s_service->pause();
        // The service resumes when this block ends, however it is left. The wait for the idle row
        // therefore has to come after the block, as no answer can arrive before.
        const auto answer = qScopeGuard([] { s_service->resume(); });
        QTest::mouseClick(cell.get(), Qt::LeftButton, {}, QPoint(150, 21));
        // The row is blocked within the click itself, with no event processing in between, and
        // this is what makes the second click harmless.
        EXPECT_TRUE(cell->disabled());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !cell->checkbox()->isEnabled() && cell->checkbox()->isChecked(); }, 10000))
            << "checked and greyed while the request runs";
        QTest::mouseClick(cell.get(), Qt::LeftButton, {}, QPoint(150, 21));
        settle();
        EXPECT_TRUE(cell->disabled());
        EXPECT_FALSE(cell->checkbox()->isEnabled());
        EXPECT_TRUE(cell->checkbox()->isChecked()) << "the second click changes nothing";
    }
    ASSERT_TRUE(waitIdle(*cell));
    settle();
    EXPECT_TRUE(cell->checkbox()->isChecked());
    // One POST and no DELETE: the second click was neither sent as a repeat nor kept back and sent
    // as an undo.
    EXPECT_EQ(linkRequests("POST").size(), 1);
    EXPECT_EQ(linkRequests("DELETE").size(), 0);
    EXPECT_EQ(collection->numberOfItems(), 1u);
    EXPECT_EQ(itemsOnService(collection), QStringList{drop->slug()});
}

TEST_F(CollectionCellTest, FailedRequestPutsTheCheckboxBackAndKeepsTheCount)
{
    const VSKDropRef drop = makeDrop();
    const VSKDropRef collection = makeCollection(QStringLiteral("Refused"));
    // One refusal while adding and one while removing, so the way back is checked in both
    // directions.
    const struct
    {
        const char* fault;
        bool startSelected;
    } cases[] = {{"500", false}, {"404", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.startSelected ? " removing" : " adding"));
        collection->setNumberOfItems(4);
        // The fault is set up before the row is used, since it applies to the next request on this
        // path.
        failNext(QStringLiteral("/api/v4/collection_items"), std::stoi(c.fault));
        auto cell = makeCell(collection, drop, c.startSelected);
        cell->selectRow();
        ASSERT_TRUE(waitIdle(*cell));
        settle();
        // Selection and checkbox both return to where they started, and the count stays at 4
        // instead of showing 5 or 3.
        EXPECT_EQ(cell->selected(), c.startSelected);
        EXPECT_EQ(cell->checkbox()->isChecked(), c.startSelected);
        EXPECT_EQ(collection->numberOfItems(), 4u);
        EXPECT_EQ(cell->dropCount()->text(), "4 items");
    }
    EXPECT_TRUE(itemsOnService(collection).isEmpty());
}

TEST_F(CollectionCellTest, RemovingFromAnEmptyCountStaysAtZero)
{
    const VSKDropRef drop = makeDrop();
    const VSKDropRef collection = makeCollection(QStringLiteral("Stale"));
    // The drop is on the service while the local count says 0, as happens when the local copy is
    // out of date.
    addOnService(drop, collection);
    collection->setNumberOfItems(0);
    auto cell = makeCell(collection, drop, true);
    EXPECT_TRUE(cell->checkbox()->isChecked());
    cell->toggleMembership();
    ASSERT_TRUE(waitIdle(*cell));
    // Taking one from an unsigned zero would wrap around to a huge number, so the count has to
    // stop at 0 while the removal still goes through on the service.
    EXPECT_EQ(collection->numberOfItems(), 0u);
    EXPECT_EQ(cell->dropCount()->text(), "0 items");
    EXPECT_TRUE(itemsOnService(collection).isEmpty());
}
