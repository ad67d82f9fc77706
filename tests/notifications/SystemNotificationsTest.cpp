/*
 * Tests the D-Bus client for notices against the fixture's recording server: the fields and hints
 * it sends, the replacing of notices, clicks, failures and delays. A typical test adds a request,
 * waits until the server has counted the call, and then waits separately for the client to handle
 * the reply. That second wait matters because the client learns a notice's server id only from the
 * reply, and replacing, closing and clicking all depend on that id.
 */
#include "foundation/MainThreadMarks.h"
#include "notifications/NotificationBusFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

#include <thread>

namespace {

// The identifier is also stored as dropId in userInfo, so a test can tell from an activation which
// notice it belongs to.
SystemNotificationRequest notice(const QString& identifier, const QString& title = QStringLiteral("Title"))
{
    SystemNotificationRequest request;
    request.identifier = identifier;
    request.title = title;
    request.body = QStringLiteral("Body");
    request.userInfo = {{QStringLiteral("dropId"), identifier}};
    return request;
}

} // namespace

class SystemNotificationsTest : public NotificationBusFixture
{
};

TEST_F(SystemNotificationsTest, NotifyCarriesTheApplicationTextsAndAClickableDefaultAction)
{
    // Success is reported as an empty error, so the text starts non-empty; otherwise the wait
    // below would end before the callback had run.
    QString failure = QStringLiteral("not called");
    notifications->add(notice(QStringLiteral("a")), [&failure](const QString& error) { failure = error; });
    ASSERT_TRUE(server().waitForCalls(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure.isEmpty(); }, 5000));
    const auto& call = server().calls().first();
    EXPECT_EQ(call.appName, "Kivra");
    EXPECT_EQ(call.summary, "Title");
    EXPECT_EQ(call.body, "Body");
    EXPECT_EQ(call.replacesId, 0u);
    // D-Bus actions are a flat list of key and label pairs, so this is one action named default
    // with an empty label.
    EXPECT_EQ(call.actions, (QStringList{"default", ""}));
    // Minus one leaves the display time to the server.
    EXPECT_EQ(call.expireTimeout, -1);
    EXPECT_EQ(notifications->serverIdFor("a"), call.id);
}

TEST_F(SystemNotificationsTest, SoundChoiceBecomesTheMatchingHint)
{
    // An empty file is enough, as only its presence is looked up. The request says Glass without
    // the ending, and the hint must carry the full path of Glass.aiff.
    const QString sounds = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/sounds";
    ASSERT_TRUE(QDir().mkpath(sounds));
    QFile glass(sounds + "/Glass.aiff");
    ASSERT_TRUE(glass.open(QIODevice::WriteOnly));
    glass.close();

    using Sound = SystemNotificationRequest::Sound;
    // Each row pairs a sound choice with the one hint it must produce. A named sound that finds no
    // file, such as Missing or ../Glass, falls back to the same message sound as Default.
    const struct
    {
        Sound sound;
        QString name;
        QString key;
        QVariant value;
    } cases[] = {
        {Sound::None, {}, "suppress-sound", true},
        {Sound::Default, {}, "sound-name", "message-new-instant"},
        {Sound::Named, "Glass", "sound-file", QFileInfo(glass).absoluteFilePath()},
        {Sound::Named, "Missing", "sound-name", "message-new-instant"},
        {Sound::Named, "../Glass", "sound-name", "message-new-instant"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each row uses its own identifier, so no notice replaces the one before it.
        auto request = notice(QString::number(index));
        request.sound = c.sound;
        request.soundName = c.name;
        notifications->add(request);
        // Calls add up within the test, so row 0 waits for one call and row 4 for five.
        ASSERT_TRUE(server().waitForCalls(index + 1)) << index;
        const QVariantMap hints = server().calls().at(index).hints;
        EXPECT_EQ(hints.value(c.key), c.value) << index;
        // The three sound hints exclude each other: besides the expected key, neither of the other
        // two may be present.
        for (const char* other : {"suppress-sound", "sound-name", "sound-file"})
            if (c.key != QLatin1String(other)) {
                EXPECT_FALSE(hints.contains(other)) << index << other;
            }
        ++index;
    }
}

TEST_F(SystemNotificationsTest, SameIdentifierReplacesTheNoticeOnScreenUntilItIsClosed)
{
    notifications->add(notice("same"));
    ASSERT_TRUE(server().waitForCalls(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->serverIdFor("same") != 0; }, 5000));
    const uint first = notifications->serverIdFor("same");

    // The second notice with this identifier must carry the first one's server id as replacesId,
    // while an identifier not seen before carries 0, meaning a new notice.
    notifications->add(notice("same"));
    notifications->add(notice("other"));
    ASSERT_TRUE(server().waitForCalls(3));
    EXPECT_EQ(server().calls().at(1).replacesId, first);
    EXPECT_EQ(server().calls().at(2).replacesId, 0u);

    QSignalSpy closed(notifications.get(), &SystemNotifications::closed);
    server().closeByUser(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000));
    EXPECT_EQ(closed.first().at(0).toString(), "same");
    EXPECT_EQ(notifications->serverIdFor("same"), 0u);
    // Closing made the client forget the id, so the same identifier now starts a new notice.
    // Sending the old id would ask the server to replace something no longer on screen.
    notifications->add(notice("same"));
    ASSERT_TRUE(server().waitForCalls(4));
    EXPECT_EQ(server().calls().at(3).replacesId, 0u);
}

TEST_F(SystemNotificationsTest, OnlyTheDefaultActionOfOurOwnNoticesComesBack)
{
    QSignalSpy activated(notifications.get(), &SystemNotifications::activated);
    notifications->add(notice("mine"));
    ASSERT_TRUE(server().waitForCalls(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->serverIdFor("mine") != 0; }, 5000));
    const uint id = notifications->serverIdFor("mine");

    // The client never received this id in a reply, so the signal must be ignored. The bus
    // delivers such signals for other programs' notices too.
    server().invokeAction(id + 100);                    // another application's notice
    server().invokeAction(id, QStringLiteral("other")); // not the click
    server().invokeAction(id);
    // The other two came over the bus before the click, so they were handled first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.size() == 1; }, 10000));
    // The wait above ends at the first activation; letting queued work run gives a surplus one the
    // chance to show up in the count.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.first().at(0).toMap().value("dropId"), "mine");
}

TEST_F(SystemNotificationsTest, WithoutAServerTheFailureIsLoggedAndTheFallbackShowsTheNotice)
{
    QStringList shown;
    notifications->setFallback(
        [&shown](const QString& title, const QString& body) { shown << title + "|" + body; });

    // With the name given up, the bus itself answers the call with a ServiceUnknown error, so this
    // failure arrives without waiting for a time limit.
    server().unregisterService();
    QString failure;
    notifications->add(notice("gone", "Nobody listens"),
                       [&failure](const QString& error) { failure = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failure.isEmpty(); }, 5000));
    EXPECT_TRUE(failure.contains("ServiceUnknown")) << failure.toStdString();
    EXPECT_EQ(shown, QStringList{"Nobody listens|Body"});

    // A server that takes the call and never answers: the time limit ends it.
    ASSERT_TRUE(server().registerService());
    server().setSilent(true);
    notifications->setCallTimeout(300);
    // The next wait looks for a non-empty text, so the error left from the first half would end it
    // at once.
    failure.clear();
    QElapsedTimer timer;
    timer.start();
    notifications->add(notice("stuck", "Too slow"), [&failure](const QString& error) { failure = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failure.isEmpty(); }, 3000));
    // The limit is 300 ms; the bound leaves ample room for a slow machine yet stays below the 3000
    // ms wait.
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(shown.size(), 2);
    // No reply means no server id, so the identifier must not be remembered as a notice on screen.
    EXPECT_EQ(notifications->serverIdFor("stuck"), 0u);
}

TEST_F(SystemNotificationsTest, DelayedNoticeAddedFromAnotherThreadArrivesAfterItsDelay)
{
    auto request = notice("later");
    request.delayMs = 300;
    QElapsedTimer timer;
    timer.start();
    // The worker runs no event loop and has ended before the server is checked, so the delay
    // cannot depend on a timer living in that thread.
    std::thread worker([this, request] { notifications->add(request); });
    worker.join();
    ASSERT_TRUE(server().waitForCalls(1));
    // Ten milliseconds of slack allow for a timer that fires slightly early.
    EXPECT_GE(timer.elapsed(), 290);
}
