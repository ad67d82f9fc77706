/*
 * Base for the tests of collection rows and of the collections tab. Collections are made on the
 * service with makeCollection(), and reach the views only after fetchStore() or a tab's own fetch
 * has read them. storeCollection() then hands out the store's record. The hooks of both view
 * classes are shared by all tests in the process, so they are cleared around each one.
 */
#pragma once

#include "dropsui/client/DropsListServiceFixture.h"
#include "foundation/MainThreadMarks.h"

#include "mainwindow/collections/CollectionTableViewCell.h"
#include "mainwindow/collections/CollectionsTabContentView.h"

#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

// The collections views against the local service with a signed-in user:
// collections made on the service, the store fetched from it.
class CollectionsServiceFixture : public DropsListServiceFixture
{
protected:
    void SetUp() override
    {
        DropsListServiceFixture::SetUp();
        CollectionTableViewCell::hooks() = {};
        CollectionsTabContentView::hooks() = {};
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, since a hook may refer to locals of the test
        // that has just ended.
        CollectionTableViewCell::hooks() = {};
        CollectionsTabContentView::hooks() = {};
        DropsListServiceFixture::TearDown();
    }

    // A collection on the service holding `drops` new drops (newest first);
    // answers its id.
    QString makeCollection(const QString& name, int drops = 0)
    {
        const auto created = asUser("POST", "/api/v4/collections", {{"name", name}});
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(created.status, 200) << created.body.constData();
        const QString id = created.json().object().value("id").toString();
        if (drops > 0) {
            const QJsonArray items = seedDrops({{"count", drops}, {"name", "shot.png"}});
            // Goes from the last item to the first, so of three items number 2 is linked first and
            // number 0 last. This gives the collection its newest-first order.
            for (qsizetype i = items.size() - 1; i >= 0; --i) {
                const auto linked = asUser(
                    "POST", "/api/v4/collection_items",
                    {{"collection_id", id}, {"item_id", items.at(i).toObject().value("slug").toString()}});
                EXPECT_EQ(linked.status, 200) << linked.body.constData();
            }
        }
        return id;
    }

    bool fetchStore()
    {
        bool done = false;
        CollectionsController::shared().fetchCollectionsWithCompletion([&] { done = true; });
        // The completion arrives through the event loop, which this wait keeps running. False
        // means that it did not come in time.
        return QTest::qWaitFor([&] { return done; }, 20000);
    }

    static VSKDropRef storeCollection(const QString& id)
    {
        for (const VSKDropRef& collection : CollectionsController::shared().collections()) {
            if (collection->slug() == id)
                return collection;
        }
        // Null also when the store was not fetched after the collection was made.
        return nullptr;
    }

    // A tab of the given size whose first fetch has ended.
    std::unique_ptr<CollectionsTabContentView> makeTab(QSize size = QSize(400, 500))
    {
        auto tab = std::make_unique<CollectionsTabContentView>();
        tab->resize(size);
        tab->show();
        // The count label stays empty until the first fetch has completed, which makes its text
        // the sign to wait for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->collectionCountLabel()->text().isEmpty(); }, 20000));
        EXPECT_TRUE(MainThreadMarks::waitForQueued());
        return tab;
    }
};
