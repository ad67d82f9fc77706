// The top strip against the local service: the bell from the fetched notices
// and the achievements button from the fetched achievements, any count and
// the disabled mark.

#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "mainwindow/actions/VeskActionsToolbarViewController.h"
#include "notifications/UpdateBannerPresenter.h"
#include "platform/NotificationCenter.h"
#include "service/AccountServiceFixture.h"
#include "service/VeskPusherClient.h"

#include <QJsonArray>

namespace {

// Runs the toolbar controller against a local HTTP service, from the request to the look of its
// buttons. Building a controller starts its fetches, so notices are seeded and answers queued
// beforehand; a later achievements fetch is started by posting a notification. Replies arrive
// through the event loop, so the tests poll for a result before they check the rest.
class ToolbarServiceTest : public AccountServiceFixture
{
protected:
    void SetUp() override
    {
        AccountServiceFixture::SetUp();
        // Done here because this fixture does not derive from ToolbarFixture, which registers the
        // defaults for the other toolbar tests.
        VeskPreferences::registerDefaults();
    }
    // Has to return void for ASSERT_EQ. A failed seed ends only this helper and marks the test as
    // failed; the caller carries on.
    void seedNotices(const QJsonArray& notices)
    {
        const QJsonObject seed{{"user_id", userId.toInt()}, {"notifications", notices}};
        ASSERT_EQ(TestHttp::postJson(hook("/__test/notifications"), QJsonDocument(seed)).status, 200);
    }
    static QJsonObject achievementsBody(int completed, bool disable)
    {
        const QJsonObject level{{"achievements", QJsonArray()}, {"completed", completed}};
        return QJsonObject{{"meta_achievements", QJsonObject{{"beginner_level", level}}},
                           {"disable_prize_steps", disable}};
    }
};

TEST_F(ToolbarServiceTest, AnUnviewedCriticalNoticeMarksTheBellAndAsksToShowIt)
{
    // Both notices are critical and only "Seen" has a viewed_at, so exactly one of them may ask to
    // be shown.
    seedNotices(QJsonArray{QJsonObject{{"body", "Seen"},
                                       {"message_type", "critical"},
                                       {"viewed_at", "2026-01-03T10:00:00.000Z"}},
                           QJsonObject{{"body", "Urgent"}, {"message_type", "critical"}}});
    int posts = 0;
    // Registered before the controller exists, so that no post can be missed.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        VeskPusherClient::UserNotificationShouldBeShowed, [&](const Notification&) { ++posts; });
    VeskActionsToolbarViewController controller;
    EXPECT_FALSE(controller.bellButton()->isHidden()) << "shown before the fetch returns";
    EXPECT_TRUE(QTest::qWaitFor([&] { return posts == 1; }, 10000));
    EXPECT_EQ(controller.bellImageName(), "pellmar_bell_active");
    // The callback refers to the local counter. The checks above are EXPECT and not ASSERT so that
    // this line is reached even when one fails.
    NotificationCenter::defaultCenter().removeObserver(token);
    // One request in all, with the limit as its only query item.
    EXPECT_EQ(ownQueryOf(onlyRequest("/api/v4/client_notifications")),
              (QList<std::pair<QString, QString>>{{"limit", "10"}}));
}

TEST_F(ToolbarServiceTest, AchievementsOfAnyCountAndTheDisabledMark)
{
    // Counts 1 to 5 each have their own numbered image; 0 and 6 share the cup.
    const struct
    {
        int completed;
        bool disable;
        const char* image;
        bool shown;
    } cases[] = {
        {0, false, "AchievementProgressCup", true}, {1, false, "AchievementProgress1", true},
        {2, false, "AchievementProgress2", true},   {3, false, "AchievementProgress3", true},
        {4, false, "AchievementProgress4", true},   {5, false, "AchievementProgress5", true},
        {6, false, "AchievementProgressCup", true}, {0, true, "AchievementProgressCup", false},
    };
    for (const auto& c : cases) {
        VeskPreferences::setShowPrizeSteps(true);
        // Queued before the controller is built, because construction sends the request.
        answerNext("/api/v4/achievements", 200, achievementsBody(c.completed, c.disable));
        VeskActionsToolbarViewController controller;
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.achievements().has_value(); }, 10000))
            << c.completed;
        EXPECT_EQ(controller.achievementsImageName(), c.image) << c.completed;
        EXPECT_EQ(!controller.achievementsButton()->isHidden(), c.shown) << c.completed;
        // Holds for these rows, where the disable mark comes only with count 0. A row such as {3,
        // true} would keep the setting on and needs its own expected value.
        EXPECT_EQ(VeskPreferences::shouldShowPrizeSteps(), !c.disable) << c.completed;
    }

    // Seven keeps the look the last fetch gave; an answer that does not
    // decode changes nothing.
    VeskPreferences::setShowPrizeSteps(true);
    answerNext("/api/v4/achievements", 200, achievementsBody(4, false));
    VeskActionsToolbarViewController controller;
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.achievements().has_value(); }, 10000));
    answerNext("/api/v4/achievements", 200, achievementsBody(7, false));
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskUserDidAchieveGreatThingsNotification"));
    // Waits on the count because the image is expected to stay the same and could not show that
    // the answer has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.achievements()->completed() == 7; }, 10000));
    EXPECT_EQ(controller.achievementsImageName(), "AchievementProgress4");
    // Cut-off JSON under status 200: the request succeeds and only the decoding fails.
    rawNext("/api/v4/achievements", 200, "{\"meta_achievements\": ");
    // Taken before the post, so a larger number can only mean the new request.
    const qsizetype asked = recorded("/api/v4/achievements", "GET").size();
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskUserDidAchieveGreatThingsNotification"));
    // The broken answer is in and handled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return recorded("/api/v4/achievements", "GET").size() > asked &&
                   client().manager().jobCount() == 0;
        },
        10000));
    // The client has no job left, but the controller's reaction may still be queued.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(controller.achievements()->completed(), 7);

    // Signed out: nothing is fetched.
    TestHttp::send("DELETE", hook("/__test/requests"));
    signOut();
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskUserDidAchieveGreatThingsNotification"));
    EXPECT_TRUE(nothingSentTo("/api/v4/achievements"));
}

} // namespace
