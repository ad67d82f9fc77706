/*
 * Raises each kind of user notice through the static functions of VeskNotification and checks what
 * arrives at a test notification server. The tests build small drops with the helpers below, raise
 * a notice in a callable and compare the recorded call: its texts, its hints and the id it
 * replaces. Clicks go the other way: the server invokes an action, the user info comes back
 * through SystemNotifications, and the fake host records what was opened. Notices appear only
 * after a delay, so a test has to wait for the server before it reads a call.
 */
#include "notifications/NotificationBusFixture.h"

#include "foundation/MainThreadMarks.h"

#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>
#include <thread>

namespace {

// Builds a drop whose share, direct and download links all differ, so that a test can tell from
// the user info which of them a notice chose.
VSKDropRef drop(const QString& slug, const QString& uuid = {})
{
    VSKDropRef made = VSKDrop::create();
    made->setSlug(slug);
    made->setUuid(uuid);
    made->setName(QStringLiteral("shot.png"));
    // Without a slug there is no share link. That is why the "uuid only" case, made with an empty
    // slug, expects a dropId but no shareURL.
    if (!slug.isEmpty())
        made->setShareURL(QUrl(QStringLiteral("https://kivra.example/s/") + slug));
    made->setDirectURL(QUrl(QStringLiteral("https://cdn.kivra.example/d/file.png")));
    made->setDownloadURL(QUrl(QStringLiteral("https://cdn.kivra.example/dl/file.png")));
    return made;
}

// Differs from a plain drop only in the collection flag, so a changed title can come from that
// flag alone.
VSKDropRef collection(const QString& slug)
{
    VSKDropRef made = drop(slug);
    made->setIsCollection(true);
    return made;
}

// Keeps the slug but clears the share link, which forces a notice to fall back on the direct or
// download link while its dropId stays the slug.
VSKDropRef linkless(const QString& slug)
{
    VSKDropRef made = drop(slug);
    made->setShareURL(QUrl());
    return made;
}

} // namespace

// Adds two ways of raising a notice to the bus fixture: one returns the recorded call, the other
// tells only whether the notice got through.
class VeskNotificationNoticesTest : public NotificationBusFixture
{
protected:
    void SetUp() override
    {
        NotificationBusFixture::SetUp();
        // Runs after the base set-up. The tests that set no preference of their own depend on
        // these defaults.
        VeskPreferences::registerDefaults();
    }

    // Raises one notice and answers what reached the server.
    NotificationTestServer::Call raise(const std::function<void()>& notify)
    {
        // The count taken before the notice is also the index of the first new call, so calls from
        // earlier in the same test don't disturb the result.
        const qsizetype before = server().calls().size();
        notify();
        // EXPECT is used because the ASSERT macros can't be used in a function that returns a
        // value. If nothing came, value() below gives a default call instead of reading past the
        // end.
        EXPECT_TRUE(server().waitForCalls(int(before) + 1));
        return server().calls().value(before);
    }

    // Raises the notice and answers whether anything reached the server.
    bool shows(const std::function<void()>& notify)
    {
        // As in raise(), this is the index of the next call. If the notice is suppressed, the
        // marker takes that place.
        const qsizetype before = server().calls().size();
        notify();
        // A marker notice, raised after it, shows that the first had its chance.
        VeskNotification::notifyWithTitle(QStringLiteral("marker"), QString());
        EXPECT_TRUE(server().waitForCalls(int(before) + 1));
        // The first new call decides the answer: any summary other than "marker" means the notice
        // itself got through.
        return server().calls().at(before).summary != QLatin1String("marker");
    }
};

// Table test in two passes: all notices are raised first, then each recorded call is checked and
// clicked in the same order. A new case needs a place in the table only, since the expected clicks
// are worked out from its info.
TEST_F(VeskNotificationNoticesTest, EachNoticeHasItsTextsAndTheUserInfoItsClickNeeds)
{
    const QString paste = QStringLiteral("(Ctrl+V to paste)");
    const QString fileReady = QStringLiteral("A link to your file is ready to share!");
    const struct
    {
        const char* name;
        std::function<void()> notify;
        QString title;
        QString body;
        // Compared as a whole map, so a key that should be absent matters as much as one that
        // should be there.
        QVariantMap info;
    } cases[] = {
        {"uploaded share link",
         [] { VeskNotification::notifyLinkUploadedForDrop(drop("a1"), 0); },
         fileReady,
         paste,
         {{"error", false}, {"dropId", "a1"}, {"shareURL", "https://kivra.example/s/a1"}}},
        {"uploaded setting",
         [] { VeskNotification::notifyLinkUploadedForDrop(drop("a2")); },
         fileReady,
         paste,
         {{"error", false}, {"dropId", "a2"}, {"shareURL", "https://kivra.example/s/a2"}}},
        {"uploaded content",
         [] { VeskNotification::notifyLinkUploadedForDrop(drop("a3"), 1); },
         "Your file has been copied to your clipboard!",
         paste,
         {{"error", false}, {"dropId", "a3"}, {"shareURL", "https://kivra.example/s/a3"}}},
        {"uploaded embed",
         [] { VeskNotification::notifyLinkUploadedForDrop(drop("a4"), 4); },
         "The embed code has been copied to your clipboard!",
         paste,
         {{"error", false}, {"dropId", "a4"}, {"shareURL", "https://kivra.example/s/a4"}}},
        {"uploaded unknown type",
         [] { VeskNotification::notifyLinkUploadedForDrop(drop("a5"), 7); },
         "",
         paste,
         {{"error", false}, {"dropId", "a5"}, {"shareURL", "https://kivra.example/s/a5"}}},
        {"uploaded collection",
         [] { VeskNotification::notifyLinkUploadedForDrop(collection("c1"), 1); },
         "A link to your collection is ready to share!",
         paste,
         {{"error", false}, {"dropId", "c1"}, {"shareURL", "https://kivra.example/s/c1"}}},
        {"ready gif",
         [] { VeskNotification::notifyLinkIsReadyToShare(linkless("g1"), 5); },
         "Your GIF is ready to share!",
         paste,
         {{"error", false}, {"dropId", "g1"}, {"shareURL", "https://cdn.kivra.example/d/file.png"}}},
        {"ready download, no share link",
         [] { VeskNotification::notifyLinkIsReadyToShare(linkless("d1"), 3); },
         fileReady,
         paste,
         {{"error", false}, {"dropId", "d1"}, {"shareURL", "https://cdn.kivra.example/dl/file.png"}}},
        // The share link wins over the download link.
        {"ready download",
         [] { VeskNotification::notifyLinkIsReadyToShare(drop("d2"), 3); },
         fileReady,
         paste,
         {{"error", false}, {"dropId", "d2"}, {"shareURL", "https://kivra.example/s/d2"}}},
        {"ready collection",
         [] { VeskNotification::notifyLinkIsReadyToShare(collection("c2")); },
         "A link to your collection is ready to share!",
         paste,
         {{"error", false}, {"dropId", "c2"}, {"shareURL", "https://kivra.example/s/c2"}}},
        {"several links",
         [] { VeskNotification::notifyLinkCopiedForMultipleDrops(); },
         "Your links are ready to share!",
         " Ctrl+V to paste)",
         {{"error", false}}},
        {"copy content",
         [] { VeskNotification::notifyCopyContent(); },
         "Your file has been copied to your clipboard!",
         paste,
         {{"error", false}}},
        {"caching",
         [] { VeskNotification::notifyCopyContentPendingCache(); },
         "Your file is being cached.",
         "You will receive a notification when it's ready to copy.",
         {{"error", false}}},
        {"cached",
         [] { VeskNotification::notifyCopyContentCacheComplete(drop("k1")); },
         "Your file is ready to copy",
         "shot.png",
         {{"error", false}}},
        {"embed",
         [] { VeskNotification::notifyEmbedCodeReadyToShare(); },
         "Embed code copied to your clipboard!",
         "Press Ctrl+V to paste.",
         {{"error", false}}},
        {"ready to open",
         [] { VeskNotification::notifyIsReadyToOpen(drop("o1")); },
         "Item is ready to open",
         "Click to open in annotate",
         {{"error", false}, {"dropId", "o1"}, {"shareURL", "https://kivra.example/s/o1"}}},
        {"error for a drop",
         [] { VeskNotification::notifyErrorWithTitle("Upload failed", "Try again", drop("e1")); },
         "Upload failed",
         "Try again",
         {{"error", true}, {"dropId", "e1"}, {"shareURL", "https://kivra.example/s/e1"}}},
        {"uuid only",
         [] { VeskNotification::notifyWithTitle("T", "B", drop("", "0190-uuid"), true); },
         "T",
         "B",
         {{"error", true}, {"dropId", "0190-uuid"}}},
        {"link",
         [] { VeskNotification::notifyWithTitle("L", "B", QStringLiteral("https://kivra.example/x")); },
         "L",
         "B",
         {{"error", false}, {"shareURL", "https://kivra.example/x"}}},
        {"in-app, analytics link",
         [] {
             // With an empty second URL the drop id comes out of the notice's own link:
             // /items/ab12/analytics gives "ab12".
             VeskNotification::notifyWithTitle("N", "B", QUrl("https://kivra.example/items/ab12/analytics"),
                                               QUrl());
         },
         "N",
         "B",
         {{"error", false}, {"dropId", "ab12"}, {"shareURL", "https://kivra.example/items/ab12/analytics"}}},
        {"in-app, object link",
         [] {
             // Here the id comes from the second URL, "zz9", while the first one, which names no
             // item, is still passed on as shareURL.
             VeskNotification::notifyWithTitle("N", "B", QUrl("https://kivra.example/go"),
                                               QUrl("https://kivra.example/items/zz9"));
         },
         "N",
         "B",
         {{"error", false}, {"dropId", "zz9"}, {"shareURL", "https://kivra.example/go"}}},
    };
    // All at once: each appears a second after its call, in the order raised.
    for (const auto& c : cases)
        c.notify();
    // Stops the test on failure, because the loop below uses the case index as the call index.
    ASSERT_TRUE(server().waitForCalls(int(std::size(cases)), 10000));
    // An extra call would shift the later ones against their cases, so the count has to match
    // exactly.
    ASSERT_EQ(server().calls().size(), qsizetype(std::size(cases)));

    // A click brings each notice's user info back; a drop the list knows opens.
    host->knowsEveryDrop = true;
    // The spy must exist before the first click, or that click would be missing and all indexes
    // would be off by one.
    QSignalSpy clicks(notifications.get(), &SystemNotifications::activated);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& call = server().calls().at(qsizetype(i));
        EXPECT_EQ(call.summary, c.title) << c.name;
        EXPECT_EQ(call.body, c.body) << c.name;
        // The server knows a notice by the id it gave out, so the click is sent with the id from
        // the recorded call.
        server().invokeAction(call.id);
        // Waiting for each click before sending the next keeps click i at index i of the spy.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() == int(i) + 1; }, 5000)) << c.name;
        EXPECT_EQ(clicks.at(qsizetype(i)).at(0).toMap(), c.info) << c.name;
    }
    ASSERT_TRUE(MainThreadMarks::waitForQueued()); // where the clicks are handled
    // Derives the host's expected actions from the info maps: a dropId opens the drop, a shareURL
    // alone opens the link, and neither shows the panel. The 21 cases split into 15 drops, 1 link
    // and 5 panels.
    QStringList expectedOpened;
    int expectedPanels = 0;
    for (const auto& c : cases) {
        // The dropId is tested first because most maps that have one carry a shareURL too, and the
        // drop wins over the link.
        if (c.info.contains("dropId"))
            expectedOpened << c.info.value("dropId").toString();
        else if (!c.info.contains("shareURL"))
            ++expectedPanels;
    }
    // Compares a list, so the drops must also have been opened in the order of the clicks.
    EXPECT_EQ(host->opened, expectedOpened);
    // Only the "link" case has a shareURL without a dropId.
    EXPECT_EQ(host->urls, QList<QUrl>{QUrl("https://kivra.example/x")});
    EXPECT_EQ(host->panelsShown, expectedPanels);
}

// Shows that the identifier is built as title, hyphen, slug, and that raising the same one again
// updates the existing notice.
TEST_F(VeskNotificationNoticesTest, IdentifierIsTitleAndSlugSoARepeatReplacesTheFirst)
{
    const auto first = raise([] { VeskNotification::notifyIsReadyToOpen(drop("r1")); });
    const auto again = raise([] { VeskNotification::notifyIsReadyToOpen(drop("r1")); });
    // The second call names the first one's server id, which tells the server to replace that
    // notice and not to add another.
    EXPECT_EQ(again.replacesId, first.id);
    EXPECT_EQ(notifications->serverIdFor("Item is ready to open-r1"), first.id);
    // The uuid takes no part in the identifier: with an empty slug it is just "T-", even though
    // the same uuid would serve as dropId.
    raise([] { VeskNotification::notifyWithTitle("T", "B", drop("", "u-1")); });
    // Polls because 0 means that no server id is known for this identifier yet.
    EXPECT_TRUE(QTest::qWaitFor([this] { return notifications->serverIdFor("T-") != 0; }, 5000));
}

// Walks through the upload setting, the alert setting and the recording state in turn. Each is put
// back before the next unless the next no longer depends on it.
TEST_F(VeskNotificationNoticesTest, SettingsGateTheNoticesTheyName)
{
    VeskPreferences::setShouldShowUploadNotifications(false);
    EXPECT_FALSE(shows([] { VeskNotification::notifyLinkUploadedForDrop(drop("s1"), 0); }));
    EXPECT_FALSE(shows([] { VeskNotification::notifyLinkIsReadyToShare(drop("s1"), 0); }));
    EXPECT_FALSE(shows([] { VeskNotification::notifyLinkCopiedForMultipleDrops(); }));
    EXPECT_FALSE(shows([] { VeskNotification::notifyCopyContent(); }));
    EXPECT_FALSE(shows([] { VeskNotification::notifyCopyContentPendingCache(); }));
    // From here on the upload setting is still off, but these notices don't depend on it and must
    // appear.
    EXPECT_TRUE(shows([] { VeskNotification::notifyCopyContentCacheComplete(drop("s1")); }));
    EXPECT_TRUE(shows([] { VeskNotification::notifyIsReadyToOpen(drop("s1")); }));
    EXPECT_TRUE(shows([] { VeskNotification::notifyEmbedCodeReadyToShare(); }));
    EXPECT_TRUE(shows([] { VeskNotification::notifyWithTitle("Caller", "words"); }));
    EXPECT_TRUE(shows([] { VeskNotification::notifyErrorWithTitle("Caller", "words", drop("s1")); }));

    // Switched on again so that the alert setting is the only thing that can hold back the next
    // notice.
    VeskPreferences::setShouldShowUploadNotifications(true);
    UserDefaults::standard().setBool(QStringLiteral("showAlertsNotifications"), false);
    EXPECT_FALSE(shows([] { VeskNotification::notifyErrorWithTitle("Failed", "words", drop("s1")); }));
    // The error flag alone isn't gated: with the same title, text and drop, only the call to
    // notifyErrorWithTitle is held back.
    EXPECT_TRUE(shows([] { VeskNotification::notifyWithTitle("Failed", "words", drop("s1"), true); }));

    // A live-segment drop says nothing while the recording runs.
    host->recording = true;
    VSKDropRef live = drop("live");
    // The helper names its drops "shot.png". This name makes the drop count as a live one, and the
    // drop "plain" below shows that others still get their notice during a recording.
    live->setName(QStringLiteral("stream.m3u8"));
    EXPECT_FALSE(shows([live] { VeskNotification::notifyLinkUploadedForDrop(live, 0); }));
    EXPECT_TRUE(shows([] { VeskNotification::notifyLinkUploadedForDrop(drop("plain"), 0); }));
    host->recording = false;
    // The very same drop gets its notice once the recording flag is off, so nothing about the
    // earlier suppression is remembered.
    EXPECT_TRUE(shows([live] { VeskNotification::notifyLinkUploadedForDrop(live, 0); }));
}

// Checks the sound twice for each setting: in the request that is built, and in the hint that
// reaches the server.
TEST_F(VeskNotificationNoticesTest, SoundFollowsTheSoundSettings)
{
    const struct
    {
        bool play;
        QString name;
        QString key;
    } cases[] = {
        {false, "Glass", "suppress-sound"},
        {true, "Default", "sound-name"},
        {true, "Glass", "sound-name"}, // no Glass sound installed here: the default one
    };
    for (const auto& c : cases) {
        VeskPreferences::setShouldPlaySound(c.play);
        VeskPreferences::setUploadSoundName(c.name);
        const auto request = VeskNotification::buildRequest("T", "B", {}, {}, false, {}, {});
        // The play setting outranks the name: the first case has "Glass" chosen but must still ask
        // for no sound.
        EXPECT_EQ(request.sound, !c.play               ? SystemNotificationRequest::Sound::None
                                 : c.name == "Default" ? SystemNotificationRequest::Sound::Default
                                                       : SystemNotificationRequest::Sound::Named)
            << c.name.toStdString();
        if (c.play && c.name == "Glass") {
            EXPECT_EQ(request.soundName, "Glass");
        }
        const auto call = raise([] { VeskNotification::notifyWithTitle("T", "B"); });
        // Both playing cases expect the same hint key, although one request asks for the default
        // sound and the other for a named one.
        EXPECT_TRUE(call.hints.contains(c.key)) << c.name.toStdString() << c.play;
    }
}

// Notices may be raised from a thread without an event loop of its own, and must outlive that
// thread.
TEST_F(VeskNotificationNoticesTest, NoticesFromWorkerThreadsArriveAfterTheTriggerDelay)
{
    QElapsedTimer timer;
    timer.start();
    std::thread worker([] {
        for (int i = 0; i < 5; ++i)
            VeskNotification::notifyWithTitle(QStringLiteral("T%1").arg(i), QStringLiteral("B"));
    });
    // The worker has ended before the wait begins, so delivery can't depend on it.
    worker.join();
    ASSERT_TRUE(server().waitForCalls(5));
    // The clock starts before the first notice is raised, so the full delay lies inside the
    // measured time. The 10 ms are slack for timer rounding.
    EXPECT_GE(timer.elapsed(), VeskNotification::TriggerDelayMs - 10);
    QStringList titles;
    for (const auto& call : server().calls())
        titles << call.summary;
    // Sorted because this test is about arrival and delay, not about the order of the five.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"T0", "T1", "T2", "T3", "T4"}));
}

// An available update is announced inside the app through NotificationCenter, and the test listens
// there instead of at the server.
TEST_F(VeskNotificationNoticesTest, UpdateAvailablePostsTheUpdateReadyNotification)
{
    Notification received;
    int count = 0;
    // The observer writes to locals by reference, so it has to be removed before they go out of
    // scope.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        VeskNotification::UpdateReadyNotification, [&](const Notification& n) {
            received = n;
            ++count;
        });
    VeskNotification::notifyUpdateAvailable("unused", QVariant(QStringLiteral("7.2")), true);
    NotificationCenter::defaultCenter().removeObserver(token);
    // Checked without running an event loop, so the notification must have been delivered during
    // the call itself.
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(received.object.isValid());
    // The version passed as the second argument arrives in the user info under "update", while the
    // notification's object stays unset.
    EXPECT_EQ(received.userInfo.value("update"), "7.2");
    EXPECT_EQ(received.userInfo.value("isSecurityUpdate"), true);
}
