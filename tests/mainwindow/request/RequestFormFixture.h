/*
 * Gives each request form test a signed-in user, an empty request record and a notification server
 * to look at. The bus and that server live for the whole suite, while the bus client, the account
 * and the browser are made anew for each test. SetUp installs them through process-wide objects
 * and static hooks, and TearDown takes them out again before they are destroyed. Tests show a
 * form, work it with mouse and key events, and compare its state with what the service, the server
 * and the browser received.
 */
#pragma once

#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesKeys.h"
#include "foundation/ui/controls/Action.h"
#include "mainwindow/request/OpenedAddresses.h"
#include "mainwindow/request/RequestVideoView.h"
#include "mainwindow/request/RequestVideoWrapper.h"
#include "notifications/VeskNotification.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/SystemNotifications.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "support/LocalServiceTest.h"
#include "support/NotificationTestServer.h"
#include "support/PrivateSessionBus.h"
#include "support/TestHttp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusError>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

// The request form against the local service with a fresh user signed in, the
// desktop notices on a private bus of the test's own, the real clipboard and
// a stand-in browser. What the form asks of the application is counted.
class RequestFormFixture : public LocalServiceTest
{
protected:
    static void SetUpTestSuite()
    {
        LocalServiceTest::SetUpTestSuite();
        // The bus has to run before the server can connect and register on it.
        s_bus = std::make_unique<PrivateSessionBus>();
        ASSERT_TRUE(s_bus->start()) << s_bus->errorString().toStdString();
        s_server = std::make_unique<NotificationTestServer>(s_bus->connect(QStringLiteral("test-server")));
        ASSERT_TRUE(s_server->registerService());
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_bus.reset();
        LocalServiceTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_SERVICE_RUNNING();
        // The notification server is shared by the suite; calls from an earlier test would spoil
        // the counts.
        s_server->clear();
        // The counter gives each test a connection name of its own: test-client-1, then
        // test-client-2.
        const QDBusConnection client = s_bus->connect(QStringLiteral("test-client-%1").arg(++s_clients));
        ASSERT_TRUE(client.isConnected()) << client.lastError().message().toStdString();
        notifications = std::make_unique<SystemNotifications>(client);
        // Only the bare pointer is handed over; the fixture keeps ownership, so TearDown withdraws
        // it before the object goes.
        VeskNotification::setSystemNotifications(notifications.get());

        VSKAPIv5::setTimeScaleForTesting(0.001);
        // The reset comes before the base address and the token, which are meant for the client
        // that exists after it.
        VSKAPIv5::resetShared();
        VSKAPIv5::shared().setBaseURL(api().toString());
        const QJsonObject user =
            TestHttp::postJson(hook("/__test/users"), QJsonDocument(QJsonObject{})).json().object();
        const QString token = user.value("access_token").toString();
        ASSERT_FALSE(token.isEmpty());
        VSKAPIv5::shared().setToken(token);
        VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
            QString::number(user.value("id").toInt()), user.value("email").toString(), token,
            user.value("refresh_token").toString()));
        setOrganization({}, {});
        VeskAccountController::sharedController().setLastSelectedLogCollectionDomain(QString());
        // Done after the user was created, so the tests start with an empty record and no fault
        // waiting for the form's first request.
        TestHttp::send("DELETE", hook("/__test/requests"));
        TestHttp::send("DELETE", hook("/__test/faults"));

        // Reset before the hooks are set, or the counting hooks would be wiped again. They capture
        // this fixture, so TearDown resets them too.
        RequestVideoWrapper::resetServices();
        RequestVideoWrapper::Services& services = RequestVideoWrapper::services();
        services.closeForm = [this] { ++closed; };
        services.copyRequestVideoURL = [this] { ++freshForms; };
        services.openWebApp = [this](const QString&) { ++webAppsOpened; };
        browser = std::make_unique<OpenedAddresses>();
    }

    void TearDown() override
    {
        // errorAlert searches all top-level windows, so a box left open here could be found by the
        // next test.
        closeAlerts();
        browser.reset();
        RequestVideoWrapper::resetServices();
        VeskAccountController::sharedController().setAccount(nullptr);
        setOrganization({}, {});
        VSKAPIv5::resetShared();
        VSKAPIv5::setTimeScaleForTesting(1.0);
        VeskNotification::setSystemNotifications(nullptr);
        notifications.reset();
        KivraTest::TearDown();
    }

    static QUrl api() { return serviceApiUrl(); }
    static QUrl hook(const QString& path) { return QUrl(api().toString() + path); }

    // What the main window would have set from the current organisation.
    static void setOrganization(const QStringList& domains, const QVariantMap& defaults)
    {
        VeskAccountController::sharedController().setLogCollectionDomains(domains);
        VeskAccountController::sharedController().setRequestContentDefaults(defaults);
    }

    // The request bodies the service received for new links.
    static QList<QJsonObject> sentBodies()
    {
        // The query limits the record to POSTs that create links. A request whose body is no JSON
        // object still counts, as an empty object.
        const QJsonArray requests =
            TestHttp::get(hook("/__test/requests?path=/api/v5/request_contents&method=POST"))
                .json()
                .object()
                .value("requests")
                .toArray();
        QList<QJsonObject> bodies;
        for (const QJsonValue& request : requests)
            bodies << request.toObject().value("body").toObject();
        return bodies;
    }
    static void postFault(const QString& kind, const QJsonObject& fault)
    {
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(TestHttp::postJson(hook("/__test/" + kind), QJsonDocument(fault)).status, 200);
    }

    // A form in a window of its own, shown (which applies the kind's defaults).
    std::unique_ptr<RequestVideoView> showForm()
    {
        // The check is an EXPECT because a function that returns a value cannot use ASSERT. The
        // caller owns the form.
        auto view = std::make_unique<RequestVideoView>();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    template <typename T> static T* child(QWidget* parent, const QString& name)
    {
        // Looks through all descendants by type and object name; without a match the test is
        // marked failed and the caller gets null.
        T* found = parent->findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    static void click(QWidget* parent, const QString& name)
    {
        auto* button = child<QAbstractButton>(parent, name);
        if (!button)
            return;
        // A check box takes clicks on its indicator.
        if (auto* box = qobject_cast<QCheckBox*>(button)) {
            // The default click lands in the middle of the widget, which on a wide box can miss
            // the part that reacts.
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Creates the link and waits until the answer was handled.
    static bool createAndWait(RequestVideoView* view)
    {
        // If the click is refused, loading does not start and the wait ends at once with true, so
        // callers still have to look at the state or the views.
        click(view, QStringLiteral("createRequestLinkButton"));
        return QTest::qWaitFor([view] { return !view->state().isLoading; }, 20000);
    }
    static QMessageBox* formAlert(RequestVideoView* view)
    {
        return view->findChild<QMessageBox*>(QStringLiteral("requestAlert"));
    }
    // The application's error alert with that title, when one is up.
    static QMessageBox* errorAlert(const QString& title)
    {
        // Compares with the main text of the box, not its window title, and skips the form's own
        // alert by its object name.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->text() == title && box->objectName() != "requestAlert")
                return box;
        }
        return nullptr;
    }
    static void closeAlerts()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                box->done(QMessageBox::Cancel);
        }
    }
    static QPushButton* alertButton(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text)
                return qobject_cast<QPushButton*>(button);
        }
        return nullptr;
    }

    static inline std::unique_ptr<PrivateSessionBus> s_bus;
    static inline std::unique_ptr<NotificationTestServer> s_server;
    static inline int s_clients = 0;
    std::unique_ptr<SystemNotifications> notifications;
    std::unique_ptr<OpenedAddresses> browser;
    // GoogleTest builds a new fixture for each test, so these counters start from zero, unlike the
    // static members above.
    int closed = 0;
    int freshForms = 0;
    int webAppsOpened = 0;
};
