/*
 * Lets a test send real D-Bus notices and see both ends of the exchange. The bus and the server
 * live in statics shared by a suite's tests, while SetUp builds a new client and host for each
 * test and hands them to VeskNotification through its static setters. A notice then travels from
 * the client over the private bus to the server, and whatever the notice code asks of the
 * application ends up in the host's lists and counters.
 */
#pragma once

#include "notifications/VeskNotification.h"
#include "notifications/VeskNotificationHost.h"
#include "platform/desktop/SystemNotifications.h"
#include "support/NotificationTestServer.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QDBusError>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Records what the notices ask of the rest of the application.
class RecordingNotificationHost final : public VeskNotificationHost
{
public:
    bool isRecording() const override { return recording; }
    VSKDropRef dropForIdentifier(const QString& identifier) const override
    {
        for (const auto& drop : drops)
            if (drop->slug() == identifier || drop->uuid() == identifier)
                return drop;
        // An unknown identifier gives an empty reference unless knowsEveryDrop is set. Then a new
        // drop carrying just the slug is returned; it is not added to drops, so a later lookup
        // makes another one.
        if (!knowsEveryDrop)
            return {};
        VSKDropRef made = VSKDrop::create();
        made->setSlug(identifier);
        return made;
    }
    void prepareFetchedDrop(const VSKDropRef& drop) override { prepared << drop->slug(); }
    void openAnnotate(const VSKDropRef& drop) override { opened << drop->slug(); }
    void retryLastUpload() override { ++retries; }
    void showMainWindow() override { ++windowsShown; }
    void showNotificationsPanel() override { ++panelsShown; }
    QWidget* mainWindow() const override { return window; }
    void openURL(const QUrl& url) override { urls << url; }

    bool recording = false;
    bool knowsEveryDrop = false;
    QList<VSKDropRef> drops;
    QStringList prepared;
    QStringList opened;
    int retries = 0;
    int windowsShown = 0;
    int panelsShown = 0;
    QWidget* window = nullptr;
    QList<QUrl> urls;
};

// A notification server of the test's own on a private bus (one per suite),
// and for each test a fresh client of it that VeskNotification sends to, with
// a recording host.
class NotificationBusFixture : public KivraTest
{
protected:
    // A fatal assertion only leaves this function, so a bus that fails to start leaves s_server
    // null, which SetUp checks before using it.
    static void SetUpTestSuite()
    {
        s_bus = std::make_unique<PrivateSessionBus>();
        ASSERT_TRUE(s_bus->start()) << s_bus->errorString().toStdString();
        s_server = std::make_unique<NotificationTestServer>(s_bus->connect(QStringLiteral("test-server")));
        ASSERT_TRUE(s_server->registerService());
    }
    static void TearDownTestSuite()
    {
        // The server goes first because it works on a connection made by the bus.
        s_server.reset();
        s_bus.reset();
    }

    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_TRUE(s_server);
        s_server->clear();
        s_server->setSilent(false);
        // An earlier test may have given up the service name, so it is claimed again here; the
        // call must also succeed when the name is still held.
        ASSERT_TRUE(s_server->registerService());
        // The counter is never reset, so each test gets its own connection name, such as
        // test-client-1 and then test-client-2.
        const QDBusConnection client = s_bus->connect(QStringLiteral("test-client-%1").arg(++s_clients));
        ASSERT_TRUE(client.isConnected()) << client.lastError().message().toStdString();
        notifications = std::make_unique<SystemNotifications>(client);
        VeskNotification::setSystemNotifications(notifications.get());
        host = std::make_shared<RecordingNotificationHost>();
        VeskNotification::setHost(host);
    }

    void TearDown() override
    {
        // VeskNotification was given a raw pointer to the client, so both setters are cleared
        // before the client is destroyed.
        VeskNotification::setHost(nullptr);
        VeskNotification::setSystemNotifications(nullptr);
        notifications.reset();
        KivraTest::TearDown();
    }

    static NotificationTestServer& server() { return *s_server; }

    static inline std::unique_ptr<PrivateSessionBus> s_bus;
    static inline std::unique_ptr<NotificationTestServer> s_server;
    static inline int s_clients = 0;
    std::unique_ptr<SystemNotifications> notifications;
    std::shared_ptr<RecordingNotificationHost> host;
};
