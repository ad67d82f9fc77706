// The in-app notification list against the local service: order, unread
// counter, paging, marking viewed on closing, clicks, and notices pushed
// through the push channel.
#include "foundation/DateFormatting.h"
#include "foundation/VeskPreferences.h"
#include "notifications/NotificationBusFixture.h"
#include "notifications/UserNotificationsCellView.h"
#include "notifications/UserNotificationsHost.h"
#include "notifications/UserNotificationsModel.h"
#include "notifications/UserNotificationsPushObserver.h"
#include "notifications/UserNotificationsViewController.h"
#include "platform/NotificationCenter.h"
#include "service/AccountServiceFixture.h"
#include "service/VeskPusherClient.h"
#include "shell/KivraUserNotificationsService.h"
#include "support/LogCapture.h"

#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimeZone>

#include <algorithm>

namespace {
// The application's side: the list kept between openings and the toggles.
class RecordingNoticesHost final : public UserNotificationsHost
{
public:
    // Both requests feed one counter, so a test sees how often the panel was asked for but not by
    // which of the two calls.
    void toggleNotificationsPanel() override { ++toggles; }
    void showNotificationsPanel() override { ++toggles; }
    void setCurrentNotifications(const QList<UserNotification>& notifications) override
    {
        // The list is handed to the base class before the counter moves, so a wait that sees
        // updates grow can then read the new list through currentNotifications().
        UserNotificationsHost::setCurrentNotifications(notifications);
        ++updates;
    }
    int toggles = 0;
    // How many times the kept list was handed over: an answered page shows here.
    int updates = 0;
};

// A notice without a title becomes "-", so the result keeps one entry per notice and positions
// still line up in comparisons.
QStringList titles(const QList<UserNotification>& notices)
{
    QStringList out;
    for (const auto& notice : notices)
        out << notice.title.value_or(QStringLiteral("-"));
    return out;
}

// Answers the first match, or null when there is none; a notice without a title matches no text.
// The pointer leads into the list passed in, so it is good only while that list lives unchanged.
const UserNotification* byTitle(const QList<UserNotification>& notices, const QString& title)
{
    for (const auto& notice : notices)
        if (notice.title == title)
            return &notice;
    return nullptr;
}
} // namespace

class UserNotificationsListTest : public AccountServiceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the rest of the test relies on its service and its
        // signed-in userId.
        AccountServiceFixture::SetUp();
        // Set for each test, since the push test switches this preference off along the way.
        VeskPreferences::setShouldReceiveInAppNotifications(true);
        host = std::make_shared<RecordingNoticesHost>();
        UserNotificationsHost::install(host);
        notices = std::make_shared<RecordingNotificationHost>();
        VeskNotification::setHost(notices);
        UserNotificationsService::install(std::make_shared<KivraUserNotificationsService>());
    }
    void TearDown() override
    {
        // The panel goes while both hosts and the service are still installed, because a closing
        // panel still sends its marks and changes the kept list.
        controller.reset();
        // deleteLater() takes effect only when events are delivered. This carries out the pending
        // deletions of all receivers now, before the hosts they may use are taken away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UserNotificationsHost::install(nullptr);
        VeskNotification::setHost(nullptr);
        UserNotificationsService::install(nullptr);
        AccountServiceFixture::TearDown();
    }

    // Notices for the signed-in user, oldest first; times one minute apart
    // from 2026-01-01 10:00 unless given.
    QJsonArray seed(QJsonArray list)
    {
        // The minute comes from the position in the list, so later entries are newer: three
        // undated notices get 10:00, 10:01 and 10:02. An entry with its own date still uses up its
        // minute, so the one after index 4 gets 10:05.
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject notice = list.at(i).toObject();
            // Either key keeps the default date out, so created_at_text can stand alone as the
            // date of a notice.
            if (!notice.contains("created_at") && !notice.contains("created_at_text"))
                notice.insert("created_at", QDateTime(QDate(2026, 1, 1), QTime(10, 0), QTimeZone::utc())
                                                .addSecs(60 * i)
                                                .toString(Qt::ISODateWithMs));
            if (!notice.contains("body"))
                notice.insert("body", "text");
            // toObject() gave a copy, so the completed notice has to be written back into the
            // array.
            list[i] = notice;
        }
        const QJsonObject body{{"user_id", userId.toInt()}, {"notifications", list}};
        const auto answer = TestHttp::postJson(hook("/__test/notifications"), QJsonDocument(body));
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that answers something.
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return answer.json().object().value("notifications").toArray();
    }
    // Requests pile up over a test, so callers compare with an earlier count or look at the last
    // entry.
    QJsonArray noticeRequests(const QString& method = QStringLiteral("GET"))
    {
        QJsonArray found;
        for (const QJsonValue& value : recorded("/api/v4/client_notifications", method))
            found.append(value);
        return found;
    }
    int patchCount()
    {
        int count = 0;
        // Goes through the whole request log and matches by prefix, so a mark counts whatever
        // follows the last slash. The count is a total since the log began, not since the latest
        // closing.
        const auto all = TestHttp::get(hook("/__test/requests")).json().object().value("requests").toArray();
        for (const QJsonValue& value : all)
            if (value.toObject().value("method") == "PATCH" &&
                value.toObject().value("path").toString().startsWith("/api/v4/client_notifications/"))
                ++count;
        return count;
    }
    // Opens the panel and waits for the first page to be shown. A notice the host
    // already holds is shown at once, before the page arrives: callers that seeded
    // the service name how many rows the answered page makes.
    UserNotificationsViewController& open(qsizetype expectedRows = 1)
    {
        // Taken before the panel exists. On a second opening the requests of the first are still
        // recorded, and without this baseline they would end the wait below at once.
        const qsizetype before = noticeRequests().size();
        controller = std::make_unique<UserNotificationsViewController>();
        controller->resize(380, 520);
        controller->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return noticeRequests().size() > before; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Equal lists alone are not enough. In the first test one pushed notice is already
                // kept, so both sides can agree at one row, and only the bound of 7 holds out for
                // the six seeded notices.
                return host->currentNotifications() == controller->currentNotifications() &&
                       host->currentNotifications().size() >= expectedRows;
            },
            5000));
        return *controller;
    }
    // Closes the panel as its owner does, and waits for the marks to be answered
    // and to reach the kept list.
    void close(int expectedPatches)
    {
        // Hidden first and destroyed right after, so the marks must be answered without a panel to
        // receive them.
        controller->hide();
        controller.reset();
        // expectedPatches is the total for the test: a second closing that should send nothing
        // passes the same number again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return patchCount() == expectedPatches; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The service records a request before its answer is back here, so the kept list
                // needs a wait of its own. Stick notices and those with an empty id are left out,
                // as closing does not mark them and the wait would never end.
                const QList<UserNotification> kept = host->currentNotifications();
                return std::none_of(kept.begin(), kept.end(), [](const UserNotification& notice) {
                    return !notice.viewed_at && !notice.id.isEmpty() && notice.message_type != "stick";
                });
            },
            10000));
    }
    void scrollToBottom()
    {
        // The maximum is read anew on every call because it grows with the rows; each call
        // therefore reaches the current end, which is what asks for the next page.
        QScrollBar* bar = controller->tableView()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }

    std::shared_ptr<RecordingNoticesHost> host;
    std::shared_ptr<RecordingNotificationHost> notices;
    std::unique_ptr<UserNotificationsViewController> controller;
};

TEST_F(UserNotificationsListTest, PinnedFirstThenNewestWithTheUnreadCount)
{
    // An empty list: the empty view, no table, "0 unread notifications".
    controller = std::make_unique<UserNotificationsViewController>();
    controller->show();
    // open() waits for at least one row and cannot serve an empty list. Here the signs are one
    // request sent and one list, though empty, handed to the host.
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeRequests().size() == 1 && host->updates == 1; }, 10000));
    EXPECT_EQ(controller->unreadText(), "0 unread notifications");
    EXPECT_TRUE(controller->noNotificationsView()->isVisible());
    const auto* empty = qobject_cast<QLabel*>(controller->noNotificationsView());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->text().contains("Notices from the Kivra service")) << "says what the list is for";
    EXPECT_FALSE(controller->tableView()->isVisible());
    // Closed before the notices are seeded, so that the opening below starts with a new panel and
    // a request of its own.
    controller.reset();

    seed(QJsonArray{
        QJsonObject{{"title", "old pinned"}, {"message_type", "stick"}},
        QJsonObject{{"title", "info"}, {"message_type", "info"}},
        QJsonObject{
            {"title", "viewed stick"}, {"message_type", "stick"}, {"viewed_at", "2026-01-05T00:00:00Z"}},
        QJsonObject{{"title", "invite"}, {"message_type", "invite"}},
        QJsonObject{{"title", "unparsable"}, {"created_at_text", "2026-01-01T10:09:00Z"}},
        QJsonObject{{"title", "newest"},
                    {"message_type", "critical"},
                    {"image_url", "https://img.example/a/0x400.png"}},
    });
    // A pushed notice held from before: undated, kept, placed after the dated.
    host->setCurrentNotifications(
        {UserNotification::fromPushedPayload({{"title", "pushed"}, {"body", "b"}})});

    // Seven rows are the six seeded notices plus the pushed one the host already holds.
    UserNotificationsViewController& list = open(7);
    // The unviewed stick leads in spite of its 10:00 date. Then come the dated ones from new to
    // old: newest 10:05, invite 10:03, viewed stick 10:02, info 10:01. A stick that was viewed has
    // lost its pin and sorts by date like the others. The two without a readable date close the
    // list.
    EXPECT_EQ(titles(list.currentNotifications()),
              (QStringList{"old pinned", "newest", "invite", "viewed stick", "info", "pushed", "unparsable"}))
        << titles(list.currentNotifications()).join(", ").toStdString();
    // All seven but the viewed stick count, the pushed and the unreadably dated notice included.
    EXPECT_EQ(list.unreadText(), "6 unread notifications");
    EXPECT_FALSE(list.noNotificationsView()->isVisible());
    EXPECT_EQ(ownQueryOf(noticeRequests().last().toObject()).size(), 1) << "limit only: no viewed flag";

    // Rows show their notices.
    ASSERT_EQ(list.model()->rowCount(), 7);
    const auto* pinned = list.cellAt(0);
    ASSERT_NE(pinned, nullptr);
    EXPECT_TRUE(pinned->isPinMarkVisible());
    EXPECT_EQ(pinned->backViewColor(), QColor::fromRgbF(0.35, 0.56, 0.86));
    const auto* newest = list.cellAt(1);
    EXPECT_EQ(newest->titleText(), "newest");
    // The seeded address ends in 0x400.png; the cell asks for 128x128.png in the same folder
    // instead.
    EXPECT_EQ(newest->imageURL(), QUrl("https://img.example/a/128x128.png"));
    EXPECT_FALSE(newest->ageText().isEmpty());
    EXPECT_EQ(list.cellAt(2)->kindIconName(), "noti_invite");
    const auto* seen = list.cellAt(3);
    // Row 3 is the viewed stick: no pin mark, and drawn at half strength as a notice already seen.
    EXPECT_FALSE(seen->isPinMarkVisible());
    EXPECT_DOUBLE_EQ(seen->backViewAlpha(), 0.5);
    EXPECT_TRUE(list.cellAt(6)->ageText().isEmpty()) << "no age for a date that does not read";
    EXPECT_TRUE(list.cellAt(6)->imageURL().isEmpty()) << "placeholder without a picture";

    // The same page again replaces rather than adds.
    const int updates = host->updates;
    // The same event a push raises, here without a payload, makes the open panel ask for its page
    // again.
    NotificationCenter::defaultCenter().post(VeskPusherClient::RemoteUserNotification, QVariantMap{});
    // The third request of this test, after the empty opening and the second one. The update count
    // is awaited too, because a recorded request does not yet mean that its answer was taken in.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return noticeRequests().size() == 3 && host->updates > updates; }, 10000));
    EXPECT_EQ(list.currentNotifications().size(), 7);
}

TEST_F(UserNotificationsListTest, NextPagesOnlyAfterExactlyTenAddRowsAtTheEnd)
{
    // n0 to n24 are dated 10:00 to 10:24, so the pages are n24 to n15, n14 to n5 and n4 to n0, and
    // the table grows from 10 to 20 to 25 rows.
    QJsonArray many;
    for (int i = 0; i < 25; ++i)
        many.append(QJsonObject{{"title", QStringLiteral("n%1").arg(i)}});
    seed(many);
    UserNotificationsViewController& list = open();
    ASSERT_EQ(list.model()->rowCount(), 10);
    EXPECT_EQ(list.currentNotifications().first().title, "n24");
    // A QPointer turns null when its cell is deleted, so a new cell that happens to get the same
    // address cannot pass for the old one.
    const QPointer<UserNotificationsCellView> firstCell = list.cellAt(0);
    // Copied before scrolling, since the next page puts another notice last. The request for that
    // page must carry this text unchanged.
    const QString oldest = *list.currentNotifications().last().created_at;
    EXPECT_TRUE(oldest.endsWith("+0000"));

    // Attached once the first page is in, so the spies count only what the next page does to the
    // model.
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
    scrollToBottom();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.model()->rowCount() == 20; }, 5000));
    const QJsonObject second = noticeRequests().last().toObject();
    EXPECT_EQ(ownQueryOf(second),
              (QList<std::pair<QString, QString>>{{"limit", "10"}, {"created_before", oldest}}))
        << "the oldest notice's date as received";
    EXPECT_TRUE(list.loadMoreDrops()) << "exactly 10 came";
    // The second page is older throughout, so its ten rows can go in as one block at the end
    // without a reset.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(list.cellAt(0), firstCell) << "rows on screen are not rebuilt";
    // Twenty unread notices are listed by now, yet the text still gives the ten of the first page.
    EXPECT_EQ(list.unreadText(), "10 unread notifications") << "a next page leaves the counter";

    scrollToBottom();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.model()->rowCount() == 25; }, 5000));
    EXPECT_FALSE(list.loadMoreDrops()) << "5 is not 10";
    const qsizetype asked = noticeRequests().size();
    // A scroll bar reports only real changes of value, so it is moved away from the bottom before
    // being sent there again.
    list.tableView()->verticalScrollBar()->setValue(0);
    scrollToBottom();
    // A refresh asked after the scroll: once it is answered, a next page asked
    // by the scroll would have reached the service too.
    const int updates = host->updates;
    NotificationCenter::defaultCenter().post(VeskPusherClient::RemoteUserNotification, QVariantMap{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->updates > updates; }, 10000));
    EXPECT_EQ(noticeRequests().size(), asked + 1) << "paging ended for this panel";
}

TEST_F(UserNotificationsListTest, NextPageThatMovesRowsRebuildsThemSoRowsMatchNotices)
{
    // The pinned notice is older than the first page: when it arrives it goes
    // on top, and every row below moves.
    QJsonArray list{QJsonObject{{"title", "old pinned"}, {"message_type", "stick"}}};
    // The pinned notice gets 10:00 and n0 to n9 get 10:01 to 10:10, so the first page of ten holds
    // n9 to n0 and the second brings the pinned one alone.
    for (int i = 0; i < 10; ++i)
        list.append(QJsonObject{{"title", QStringLiteral("n%1").arg(i)}});
    seed(list);
    UserNotificationsViewController& panel = open();
    ASSERT_EQ(panel.model()->rowCount(), 10);
    QSignalSpy reset(panel.model(), &QAbstractItemModel::modelReset);
    scrollToBottom();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.model()->rowCount() == 11; }, 5000));
    // The new notice lands in row 0 and pushes n9 to row 1. Adding a row at the end would leave
    // the cells beside the wrong notices, hence one full reset.
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(panel.currentNotifications().first().title, "old pinned");
    for (int row = 0; row < panel.model()->rowCount(); ++row) {
        const auto* cell = panel.cellAt(row);
        ASSERT_NE(cell, nullptr) << row;
        // Compared through the notice each cell holds, so a cell left over from before the move
        // would show up here.
        EXPECT_EQ(cell->notification()->id, panel.currentNotifications().at(row).id) << row;
    }
}

TEST_F(UserNotificationsListTest, ClosingMarksViewedAllButStickViewedAndEmptyIdOnes)
{
    // The last kind, "sticky", differs from "stick" by one letter and must be marked like an
    // ordinary notice: only the exact word is exempt.
    const char* kinds[] = {"ad", "info", "warning", "critical", "collection", "invite", "other", "sticky"};
    QJsonArray list;
    for (const char* kind : kinds)
        list.append(QJsonObject{{"title", kind}, {"message_type", kind}});
    list.append(QJsonObject{{"title", "stick"}, {"message_type", "stick"}});
    list.append(QJsonObject{{"title", "seen"}, {"viewed_at", "2026-01-05T00:00:00Z"}});
    seed(list);
    host->setCurrentNotifications({UserNotification::fromPushedPayload({{"title", "no id"}, {"body", "b"}})});
    // Eight kinds, the stick and the seen one make a full page of ten; the pushed notice without
    // an id is the eleventh row.
    open(11);
    EXPECT_EQ(controller->currentNotifications().size(), 11);
    close(int(std::size(kinds)));
    EXPECT_EQ(patchCount(), 8);

    // The answers reach the kept list after the panel has gone.
    const QList<UserNotification> kept = host->currentNotifications();
    for (const char* kind : kinds)
        EXPECT_FALSE(byTitle(kept, kind)->isUnread()) << kind;
    // Closing the panel does not count as viewing a stick notice; a click on it does, as the click
    // test shows.
    EXPECT_TRUE(byTitle(kept, "stick")->isUnread());
    EXPECT_TRUE(byTitle(kept, "no id")->isUnread());
    EXPECT_EQ(kept.first().title, "stick") << "still pinned";

    // Opening again shows them dimmed; closing again asks nothing more.
    open();
    // What remains unread is the stick and the notice without an id.
    EXPECT_EQ(controller->unreadText(), "2 unread notifications");
    // Still 8 in total, so this closing is expected to send no marks of its own.
    close(8);
}

TEST_F(UserNotificationsListTest, ClickOpensOnlyWebAndOwnLinksAndPinnedNoticesGetViewed)
{
    seed(QJsonArray{
        QJsonObject{{"title", "plain"}},
        QJsonObject{{"title", "web"}, {"action_link", "https://kivra.example/go"}},
        QJsonObject{{"title", "own"}, {"action_link", "orvane://annotate?slug=abc"}},
        QJsonObject{{"title", "file"}, {"action_link", "file:///etc/passwd"}},
        QJsonObject{
            {"title", "pinned"}, {"message_type", "stick"}, {"action_link", "http://kivra.example/p"}},
    });
    // Looks the row up by title at the moment of each click, because a click may reorder the list.
    // Answers -1 for a title that is not there.
    const auto row = [](const UserNotificationsViewController& list, const QString& title) {
        for (int i = 0; i < list.currentNotifications().size(); ++i)
            if (list.currentNotifications().at(i).title == title)
                return i;
        return -1;
    };

    // Without a link: analytics only, the panel stays, the pin stays.
    UserNotificationsViewController& list = open();
    list.tableViewShouldSelectRow(row(list, "plain"));
    EXPECT_EQ(host->toggles, 0);
    EXPECT_TRUE(notices->urls.isEmpty());
    const auto events = analytics->events();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().name, "notification_clicked");
    EXPECT_EQ(events.last().properties.value("message"), "plain");
    EXPECT_FALSE(events.last().properties.value("notification_id").toString().isEmpty());

    LogCapture log;
    // Three links, two opened: the https and the orvane one. The file link is refused with one log
    // line, but it still closes the panel, which makes three toggles.
    for (const char* title : {"web", "own", "file"})
        list.tableViewShouldSelectRow(row(list, title));
    EXPECT_EQ(notices->urls,
              (QList<QUrl>{QUrl("https://kivra.example/go"), QUrl("orvane://annotate?slug=abc")}));
    EXPECT_EQ(log.startingWith("[notifications] not opening the link").size(), 1);
    EXPECT_EQ(host->toggles, 3) << "a click with a link closes the panel, opened or not";
    EXPECT_EQ(patchCount(), 0) << "only stick notices are marked on a click";

    // The pinned one: marked viewed at once in the kept list, then on the service.
    list.tableViewShouldSelectRow(row(list, "pinned"));
    const UserNotification* marked = byTitle(host->currentNotifications(), "pinned");
    ASSERT_NE(marked, nullptr);
    // Read right after the click with no wait in between: the kept list must not depend on the
    // answer of the service.
    ASSERT_TRUE(marked->viewed_at.has_value());
    // The time set here must be in a form the age text can be worked out from, like the dates that
    // come from the service.
    EXPECT_TRUE(DateFormatting::dateFromAgeTimestamp(*marked->viewed_at).isValid());
    // As an unviewed stick this notice stood first; now it is the last of the five.
    EXPECT_EQ(host->currentNotifications().last().title, "pinned") << "moved to the end, not re-sorted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return patchCount() == 1; }, 5000));
    EXPECT_EQ(notices->urls.last(), QUrl("http://kivra.example/p"));
}

TEST_F(UserNotificationsListTest, PushedNoticesJoinTheListAndRefreshAnOpenPanel)
{
    // This setting and the next belong to the class and not to one client, so they outlast the
    // test unless they are put back at its end.
    VeskPusherClient::setTimeScaleForTesting(0.01);
    VeskPusherClient::setReachabilityForTesting([] { return true; });
    UserNotificationsPushObserver observer;
    int shouldBeShowed = 0;
    // The callback writes to a local variable by reference, so the token has to be removed before
    // the test function returns.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        VeskPusherClient::UserNotificationShouldBeShowed, [&](const Notification&) { ++shouldBeShowed; });
    // Every push handed to the application, taken or not.
    int pushesDelivered = 0;
    const auto deliveredToken = NotificationCenter::defaultCenter().addObserver(
        VeskPusherClient::RemoteUserNotification, [&](const Notification&) { ++pushesDelivered; });
    // Started only after the observers are in place, so no push can arrive uncounted.
    auto pusher = std::make_unique<VeskPusherClient>();
    pusher->start();
    const QString channel = QStringLiteral("private-user-") + userId;
    // A push reaches only connections that have joined the channel, so nothing is sent until the
    // service lists this one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QJsonValue& c : TestHttp::get(hook("/__test/push/connections"))
                                           .json()
                                           .object()
                                           .value("connections")
                                           .toArray())
                if (c.toObject().value("channels").toArray().contains(QJsonValue(channel)))
                    return true;
            return false;
        },
        10000));
    // The status says that the service took the push, not that it has arrived here; every push
    // below is therefore followed by a wait on its effect.
    const auto push = [&](const QJsonValue& data) {
        const QJsonObject body{{"channel", channel}, {"event", "notification"}, {"data", data}};
        return TestHttp::postJson(hook("/__test/push"), QJsonDocument(body)).status;
    };

    // Panel closed: a critical notice joins the kept list and calls for attention.
    ASSERT_EQ(push(QJsonObject{{"id", "p1"},
                               {"title", "Critical"},
                               {"body", "now"},
                               {"message_type", "critical"},
                               {"action_link", "https://kivra.example/c"}}),
              200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->currentNotifications().size() == 1; }, 5000));
    const UserNotification pushed = host->currentNotifications().first();
    EXPECT_EQ(pushed.title, "Critical");
    EXPECT_EQ(pushed.action_link, QUrl("https://kivra.example/c"));
    EXPECT_TRUE(pushed.isUnread());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shouldBeShowed == 1; }, 10000));

    // Something else than a dictionary is dropped with one log line; a plain
    // notice joins quietly.
    LogCapture log;
    // A dropped push leaves nothing in the list to wait for. The valid one sent after it on the
    // same channel serves as the sign that both have been handled.
    ASSERT_EQ(push(QJsonValue(QStringLiteral("not a notice"))), 200);
    ASSERT_EQ(push(QJsonObject{{"id", "p2"}, {"body", "quiet"}, {"message_type", "info"}}), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->currentNotifications().size() == 2; }, 5000));
    EXPECT_EQ(host->currentNotifications().last().body, "quiet");
    EXPECT_EQ(log.startingWith("[notifications] a pushed notice that is no dictionary").size(), 1);
    EXPECT_EQ(shouldBeShowed, 1) << "only critical and stick notices call for attention";

    // With in-app notices off, pushes add nothing.
    VeskPreferences::setShouldReceiveInAppNotifications(false);
    // With the list expected to stay as it is, the delivery counter is the only proof that the
    // push came in before the checks. It is a stick notice, which would otherwise call for
    // attention.
    const int delivered = pushesDelivered;
    ASSERT_EQ(push(QJsonObject{{"id", "p3"}, {"body", "off"}, {"message_type", "stick"}}), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pushesDelivered > delivered; }, 10000));
    EXPECT_EQ(host->currentNotifications().size(), 2);
    EXPECT_EQ(shouldBeShowed, 1);

    // An open panel asks for the newest page at every push.
    VeskPreferences::setShouldReceiveInAppNotifications(true);
    seed(QJsonArray{QJsonObject{{"title", "on service"}}});
    open();
    // open() has already seen its own request recorded, so any request beyond this number was
    // caused by the push.
    const qsizetype fetched = noticeRequests().size();
    ASSERT_EQ(push(QJsonObject{{"id", "p4"}, {"body", "again"}}), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeRequests().size() > fetched; }, 5000));

    // The panel and the client go first, so that nothing posts to the callbacks while they and the
    // class settings are taken back.
    controller.reset();
    pusher.reset();
    NotificationCenter::defaultCenter().removeObserver(token);
    NotificationCenter::defaultCenter().removeObserver(deliveredToken);
    VeskPusherClient::setReachabilityForTesting({});
    VeskPusherClient::setTimeScaleForTesting(1.0);
}
