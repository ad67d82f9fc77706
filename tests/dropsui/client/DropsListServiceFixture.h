#pragma once

#include "service/DropServiceFixture.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/DropsListTestSupport.h"
#include "dropsui/client/FavoritesController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "service/VeskPusherClient.h"

#include "foundation/ui/windows/KivraAlert.h"
#include <QEvent>

#include <QApplication>

// What a drops list hears from its fetcher.
class RecordingListDelegate final : public VeskDropsApiClientControllerDelegate
{
public:
    void apiControllerDidStartFetchingWithType(VeskListType type) override
    {
        events << QStringLiteral("start:%1").arg(type);
    }
    void apiControllerDidFinishFetchingWithType(VeskListType type) override
    {
        events << QStringLiteral("finish:%1").arg(type);
    }
    void fetchingDropsError(const VSKError& error, VeskListType type) override
    {
        events << QStringLiteral("error:%1").arg(type);
        errors.push_back(error);
    }
    // Keeps the alert as a sheet would, until the test ends it.
    void showAlert(std::unique_ptr<KivraAlert> alert) override
    {
        alerts << alert->messageText();
        shown.push_back(std::move(alert));
    }

    QStringList events;
    std::vector<VSKError> errors;
    QStringList alerts;
    std::vector<std::unique_ptr<KivraAlert>> shown;
};

// The shared drops and favourites fetchers and the collections store against
// the local service, with a signed-in user; the push channel on request.
class DropsListServiceFixture : public DropServiceFixture
{
protected:
    void SetUp() override
    {
        DropServiceFixture::SetUp();
        for (VeskDropsApiClientController* controller : controllers()) {
            controller->setDelegate(nullptr);
            controller->invalidateInFlightFetches();
            controller->deleteCachedDrops();
            controller->setDelegate(&delegate);
        }
        CollectionsController::shared().setCollections({});
        delegate.events.clear();
    }

    void TearDown() override
    {
        for (VeskDropsApiClientController* controller : controllers()) {
            controller->setDelegate(nullptr);
            controller->invalidateInFlightFetches();
            controller->setEmptyNameAlert(nullptr);
        }
        if (pusher) {
            pusher.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            VeskPusherClient::setReachabilityForTesting({});
            VeskPusherClient::setTimeScaleForTesting(1.0);
        }
        // Answers still on their way land while the fetchers ignore them.
        QTest::qWait(20);
        for (VeskDropsApiClientController* controller : controllers())
            controller->deleteCachedDrops();
        CollectionsController::shared().setCollections({});
        DropServiceFixture::TearDown();
    }

    static QList<VeskDropsApiClientController*> controllers()
    {
        return {&DropsController::shared(), &FavoritesController::shared()};
    }
    static VeskDropsCollection& dropsList() { return *DropsController::shared().drops(); }
    static VeskDropsCollection& favoritesList() { return *FavoritesController::shared().drops(); }

    // Fetches the first page and waits for the service's answer.
    bool fetchFirstPage(VeskDropsApiClientController& controller)
    {
        controller.fetchDrops();
        return QTest::qWaitFor([&] { return !controller.getFetching(); }, 20000);
    }
    bool waitIdle(VeskDropsApiClientController& controller)
    {
        return QTest::qWaitFor([&] { return !controller.getFetching(); }, 20000);
    }

    // The texts of the alerts on screen (error alerts of the notices); closes
    // them.
    static QStringList takeAlerts()
    {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* alert = qobject_cast<KivraAlert*>(widget); alert && alert->isVisible()) {
                texts << alert->messageText();
                alert->closeAlert();
            }
        }
        return texts;
    }

    // The drop as the service describes it now.
    QJsonObject itemJson(const QString& slug)
    {
        const auto answer = asUser(QStringLiteral("GET"), QStringLiteral("/api/v4/items/") + slug);
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return answer.json().object();
    }

    // Starts the push client and waits until it listens on the user's channel.
    bool startPush()
    {
        VeskPusherClient::setTimeScaleForTesting(0.01);
        VeskPusherClient::setReachabilityForTesting([] { return true; });
        pusher = std::make_unique<VeskPusherClient>();
        pusher->start();
        const QString channel = QStringLiteral("private-user-") + userId;
        return QTest::qWaitFor(
            [&] {
                const auto connections = TestHttp::get(hook("/__test/push/connections"))
                                             .json()
                                             .object()
                                             .value("connections")
                                             .toArray();
                for (const QJsonValue& connection : connections) {
                    if (connection.toObject().value("channels").toArray().contains(QJsonValue(channel)))
                        return true;
                }
                return false;
            },
            10000);
    }
    // Publishes an event on the user's channel; answers how many got it.
    int push(const QString& event, const QJsonObject& data)
    {
        const QJsonObject body{
            {"channel", QStringLiteral("private-user-") + userId}, {"event", event}, {"data", data}};
        return TestHttp::postJson(hook("/__test/push"), QJsonDocument(body))
            .json()
            .object()
            .value("delivered")
            .toInt();
    }

    RecordingListDelegate delegate;
    std::unique_ptr<VeskPusherClient> pusher;
};
