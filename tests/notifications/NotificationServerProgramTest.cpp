/*
 * Runs the notification server as a separate process and talks to it over two channels. Notices go
 * from a SystemNotifications client to the program over a private D-Bus session, while the
 * program's reports and the test's commands pass through its standard output and input. One notice
 * is followed from sending to report, click and the activated signal, and then the program is told
 * to quit.
 */
#include "platform/desktop/SystemNotifications.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// The notification server program that whole-application tests run beside
// Kivra: it reports each notice as a JSON line and clicks on command.
TEST(NotificationServerProgramTest, ReportsNoticesAndClicksThemOnCommand)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The address must be in the environment before the start, so that the child joins the private
    // bus rather than the user's session.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    program.setProcessEnvironment(environment);
    program.start(KIVRA_BINARY_DIR "/tests/kivra-test-notification-server", {});
    ASSERT_TRUE(program.waitForStarted(5000));
    // Yields an empty array if no full line comes within five seconds, so a silent program fails
    // the next comparison instead of hanging the test.
    auto readLine = [&program]() -> QByteArray {
        if (!QTest::qWaitFor([&program] { return program.canReadLine(); }, 5000))
            return {};
        return program.readLine().trimmed();
    };
    // The client sends nothing until the program has announced itself; a notice sent earlier could
    // find no server.
    ASSERT_EQ(readLine(), "ready");

    SystemNotifications notifications(bus.connect(QStringLiteral("program-test-client")));
    QSignalSpy clicks(&notifications, &SystemNotifications::activated);
    notifications.add({QStringLiteral("id-1"),
                       QStringLiteral("A link to your file is ready to share!"),
                       QStringLiteral("(⌘+V to paste)"),
                       SystemNotificationRequest::Sound::None,
                       {},
                       {{QStringLiteral("dropId"), QStringLiteral("abc")}},
                       0});
    const QJsonObject line = QJsonDocument::fromJson(readLine()).object();
    EXPECT_EQ(line.value("app_name").toString(), "Kivra");
    EXPECT_EQ(line.value("summary").toString(), "A link to your file is ready to share!");
    EXPECT_EQ(line.value("body").toString(), "(⌘+V to paste)");
    EXPECT_TRUE(line.value("hints").toObject().value("suppress-sound").toBool());
    const int id = line.value("id").toInt();
    ASSERT_GT(id, 0);

    // The id reaches the test by two routes, the JSON line and the D-Bus reply. The click has to
    // wait for the reply, since the client matches clicks by the server id it has stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.serverIdFor("id-1") == uint(id); }, 5000));
    program.write(QByteArray("invoke ") + QByteArray::number(id) + "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 1; }, 5000));
    // The click hands back the notice's own userInfo map, which is how the receiver knows which
    // drop was meant.
    EXPECT_EQ(clicks.first().at(0).toMap().value("dropId"), "abc");

    program.write("quit\n");
    EXPECT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
}
