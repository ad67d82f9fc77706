/*
 * Hands the data of a clicked notice to VeskNotification and checks where the click leads: to a
 * drop in the editor, to a link, or to the notifications panel. click() turns the asynchronous
 * call into a number of completions, while the recording host collects what was opened or shown. A
 * drop id takes precedence over a link: a drop the host has is opened directly, another is fetched
 * from the service first, and one the service does not know opens nothing, not even the link
 * beside it.
 */
#include "foundation/MainThreadMarks.h"
#include "notifications/NotificationBusFixture.h"
#include "service/DropServiceFixture.h"
#include "shell/KivraUserNotificationsService.h"

// A click on a notice, against the local service for drops the list lacks.
class VeskNotificationClickTest : public DropServiceFixture
{
protected:
    void SetUp() override
    {
        DropServiceFixture::SetUp();
        host = std::make_shared<RecordingNotificationHost>();
        VeskNotification::setHost(host);
        UserNotificationsService::install(std::make_shared<KivraUserNotificationsService>());
    }
    void TearDown() override
    {
        VeskNotification::setHost(nullptr);
        UserNotificationsService::install(nullptr);
        DropServiceFixture::TearDown();
    }

    // Clicks and waits for the completion; answers how often it ran.
    int click(const QVariantMap& userInfo)
    {
        // Shared with the callback, so a completion that comes after click() has returned still
        // finds a live counter; atomic, so it may come from another thread.
        auto calls = std::make_shared<std::atomic_int>(0);
        VeskNotification::performNotificationActionForUserInfo(userInfo, [calls] { ++*calls; });
        EXPECT_TRUE(QTest::qWaitFor([calls] { return calls->load() > 0; }, 20000));
        // What was queued to the main thread, and no second completion.
        EXPECT_TRUE(MainThreadMarks::waitForQueued());
        return calls->load();
    }

    std::shared_ptr<RecordingNotificationHost> host;
};

TEST_F(VeskNotificationClickTest, DropInTheListOpensInTheEditorWithoutAskingTheService)
{
    VSKDropRef known = VSKDrop::create();
    known->setSlug("known1");
    known->setUuid("0190aaaa-0000-7000-8000-000000000001");
    host->drops << known;

    EXPECT_EQ(click({{"dropId", "0190aaaa-0000-7000-8000-000000000001"}, {"shareURL", "https://x.example"}}),
              1);
    // The drop was looked up by its uuid but is opened under its slug.
    EXPECT_EQ(host->opened, QStringList{"known1"});
    EXPECT_TRUE(host->urls.isEmpty());
    EXPECT_TRUE(recorded("/api/v4/items/0190aaaa-0000-7000-8000-000000000001").isEmpty());
}

TEST_F(VeskNotificationClickTest, DropMissingFromTheListIsFetchedPreparedAndOpened)
{
    const QString slug = seedDrop({{"name", "fetched.png"}});
    ASSERT_FALSE(slug.isEmpty());

    EXPECT_EQ(click({{"dropId", slug}, {"error", false}}), 1);
    // The completion may run before the editor is asked to open the drop, so this is awaited
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !host->opened.isEmpty(); }, 5000));
    EXPECT_EQ(host->prepared, QStringList{slug});
    EXPECT_EQ(host->opened, QStringList{slug});
    EXPECT_EQ(recorded("/api/v4/items/" + slug, "GET").size(), 1);
}

TEST_F(VeskNotificationClickTest, DropTheServiceDoesNotKnowOpensNothingAndCompletesOnce)
{
    // The share link in the same data is no fallback: neither it nor the panel may appear.
    EXPECT_EQ(click({{"dropId", "nosuchdrop"}, {"shareURL", "https://kivra.example/s/nosuchdrop"}}), 1);
    EXPECT_TRUE(host->opened.isEmpty());
    EXPECT_TRUE(host->urls.isEmpty());
    EXPECT_EQ(host->panelsShown, 0);
}

TEST_F(VeskNotificationClickTest, LinkOpensAndEverythingElseShowsTheNotificationsPanel)
{
    const struct
    {
        QVariantMap info;
        QString opened; // empty: the panel
    } cases[] = {
        {{{"shareURL", "https://kivra.example/s/abc"}}, "https://kivra.example/s/abc"},
        {{{"shareURL", "orvane://flyout"}}, "orvane://flyout"},
        {{{"shareURL", "http://kivra.example/a b"}}, {}},                 // no valid address
        {{{"shareURL", "file:///usr/share/applications/x.desktop"}}, {}}, // never handed to the desktop
        {{{"shareURL", ""}, {"dropId", ""}}, {}},
        {{{"error", true}}, {}},
        {{}, {}},
    };
    // The links are cleared in each round but panelsShown keeps adding up, so the expected total
    // is carried along. Five of the seven cases show the panel.
    int panels = 0;
    for (const auto& c : cases) {
        host->urls.clear();
        EXPECT_EQ(click(c.info), 1);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(host->urls.isEmpty()) << c.info.value("shareURL").toString().toStdString();
            EXPECT_EQ(host->panelsShown, ++panels);
        } else {
            EXPECT_EQ(host->urls, QList<QUrl>{QUrl(c.opened)});
            EXPECT_EQ(host->panelsShown, panels);
        }
    }
    // A missing completion is fine too.
    VeskNotification::performNotificationActionForUserInfo({});
    // Without a completion to wait for, the host's own counter tells when the click was handled.
    // The queue is then drained so that a second showing would be noticed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->panelsShown > panels; }, 10000));
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(host->panelsShown, panels + 1);
}
