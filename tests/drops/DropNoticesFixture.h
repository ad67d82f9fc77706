#pragma once

#include "service/DropServiceFixture.h"

#include "foundation/VeskPreferences.h"
#include "notifications/VeskNotification.h"
#include "platform/desktop/SystemNotifications.h"
#include "support/NotificationTestServer.h"
#include "support/PrivateSessionBus.h"

#include <memory>

// The drop endpoints against the local service, with Kivra's desktop notices
// going to the test's notification server on a private bus: one bus and server
// for the suite, a fresh client connection and an empty record per test.
class DropNoticesFixture : public DropServiceFixture
{
protected:
    static void SetUpTestSuite()
    {
        DropServiceFixture::SetUpTestSuite();
        s_bus = std::make_unique<PrivateSessionBus>();
        ASSERT_TRUE(s_bus->start()) << s_bus->errorString().toStdString();
        s_server = std::make_unique<NotificationTestServer>(s_bus->connect(QStringLiteral("notices-server")));
        ASSERT_TRUE(s_server->registerService());
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_bus.reset();
        DropServiceFixture::TearDownTestSuite();
    }

    void SetUp() override
    {
        DropServiceFixture::SetUp();
        VeskPreferences::registerDefaults();
        s_server->clear();
        notifications = std::make_unique<SystemNotifications>(
            s_bus->connect(QStringLiteral("notices-client-%1").arg(++s_clients)));
        VeskNotification::setSystemNotifications(notifications.get());
    }
    void TearDown() override
    {
        VeskNotification::setSystemNotifications(nullptr);
        notifications.reset();
        DropServiceFixture::TearDown();
    }

    static inline std::unique_ptr<PrivateSessionBus> s_bus;
    static inline std::unique_ptr<NotificationTestServer> s_server;
    static inline int s_clients = 0;
    std::unique_ptr<SystemNotifications> notifications;
};
