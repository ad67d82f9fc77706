#pragma once

#include "drops/DropNoticesFixture.h"
#include "drops/PendingEvents.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/collections/VSKCollectionCellView.h"
#include "dropsui/collections/VeskCollectionEditor.h"
#include "foundation/VeskPreferences.h"
#include "notifications/VeskNotification.h"
#include "platform/NotificationCenter.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The collection editor and its rows against the local service, with the
// desktop notices going to a notification server on a private bus.
class CollectionEditorFixture : public DropNoticesFixture
{
protected:
    void SetUp() override
    {
        DropNoticesFixture::SetUp();
        CollectionsController::shared().setCollections({});
        email = VeskAccountController::sharedController().account()->email();
    }
    void TearDown() override
    {
        CollectionsController::shared().setCollections({});
        DropNoticesFixture::TearDown();
    }

    // A collection of the signed-in user on the service, as the store holds it.
    VSKDropRef makeCollection(const QString& name)
    {
        const auto answer = asUser(QStringLiteral("POST"), QStringLiteral("/api/v4/collections"),
                                   QJsonObject{{"name", name}});
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        const QJsonObject json = answer.json().object();
        VSKDropRef record = VSKDrop::create();
        record->setIsCollection(true);
        record->setSlug(json.value("id").toString());
        record->setName(json.value("name").toString());
        record->setEmail(email);
        return record;
    }
    // A drop of the signed-in user on the service.
    VSKDropRef makeDrop()
    {
        const QString slug = seedDrop();
        VSKDropRef drop = VSKDrop::create();
        drop->setSlug(slug);
        drop->setName(QStringLiteral("shot.png"));
        return drop;
    }
    void addOnService(const VSKDropRef& drop, const VSKDropRef& collection)
    {
        const auto answer =
            asUser(QStringLiteral("POST"), QStringLiteral("/api/v4/collection_items"),
                   QJsonObject{{"collection_id", collection->slug()}, {"item_id", drop->slug()}});
        ASSERT_EQ(answer.status, 200) << answer.body.constData();
    }
    // The slugs of the drops the service holds in the collection.
    QStringList itemsOnService(const VSKDropRef& collection)
    {
        const auto answer =
            asUser(QStringLiteral("GET"),
                   QStringLiteral("/api/v4/collections/%1?page=0&per_page=50").arg(collection->slug()));
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return slugsOf(answer.json().object().value("items").toArray());
    }
    // The names of the user's collections on the service.
    QStringList collectionNamesOnService()
    {
        QStringList names;
        const auto answer = asUser(QStringLiteral("GET"), QStringLiteral("/api/v4/collections"));
        for (const auto& value : answer.json().array())
            names << value.toObject().value("name").toString();
        return names;
    }
    void dropNext(const QString& path)
    {
        ASSERT_EQ(
            TestHttp::postJson(hook("/__test/drop-next"), QJsonDocument(QJsonObject{{"path", path}})).status,
            200);
    }
    // The notices shown so far as "summary|body".
    static QStringList notices()
    {
        QStringList shown;
        for (const auto& call : s_server->calls())
            shown << call.summary + QLatin1Char('|') + call.body;
        return shown;
    }
    static bool waitForNotices(int count) { return s_server->waitForCalls(count, 20000); }

    // Lets queued work on the main thread run (the checkbox updates).
    static void settle() { PendingEvents::run(); }

    QString email;
};
