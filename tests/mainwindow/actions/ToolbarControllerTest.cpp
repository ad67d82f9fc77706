// The top strip of the main window: tips over the title area, the retry and
// update banners, the list switch, the notices bell and the achievements
// button.

#include "dropsui/list/VeskDropsController.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/UserNotification.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "mainwindow/actions/ToolbarTestSupport.h"
#include "mainwindow/actions/VeskActionsToolbarViewController.h"
#include "notifications/UpdateAvailableView.h"
#include "platform/NotificationCenter.h"
#include "service/Achievements.h"
#include "service/VeskPusherClient.h"
#include "support/LogCapture.h"
#include "upload/FailedUploadsAvailableView.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class DropsControllerStandIn : public QObject
{
    Q_OBJECT
public:
    int retries = 0;
public Q_SLOTS:
    // The notification carries this name as text, so it has to stay a slot the meta-object can
    // find, spelled like the "selector" string in postFailedUploads.
    void retryAllFailedUploads() { ++retries; }
};

// Goes through the real decoder instead of setting fields. The result is dereferenced at once, so
// the body has to stay one that decode accepts.
Achievements achievementsWith(int completed, bool disable)
{
    // The count comes from "completed" alone: a body for 3 done still has an empty achievements
    // array.
    const QJsonObject level{{"achievements", QJsonArray()}, {"completed", completed}};
    const QJsonObject body{{"meta_achievements", QJsonObject{{"beginner_level", level}}},
                           {"disable_prize_steps", disable}};
    return *Achievements::decode(QJsonDocument(body).toJson());
}

// An unviewed notice is one whose viewed_at is left unset. The id is the same for every notice
// made here.
UserNotification notice(const char* type, bool viewed)
{
    UserNotification n;
    n.id = QStringLiteral("n1");
    n.body = QStringLiteral("Body");
    n.message_type = QString::fromUtf8(type);
    if (viewed)
        n.viewed_at = QStringLiteral("2026-01-01T10:00:00.000Z");
    return n;
}

class ToolbarControllerTest : public ToolbarFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because it registers the default settings, and the controller reads
        // at least the in-app notices setting while it is being built.
        ToolbarFixture::SetUp();
        controller = std::make_unique<VeskActionsToolbarViewController>();
        tokens << NotificationCenter::defaultCenter().addObserver(
            VeskPusherClient::UserNotificationShouldBeShowed, [this](const Notification&) { ++shouldShow; });
    }
    void TearDown() override
    {
        // A test may have added a token whose callback refers to one of its own locals, which is
        // gone by now, so the observers are removed before anything else can post.
        for (auto token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        // Destroyed while the recorded services and analytics are still installed; the base
        // teardown takes those away.
        controller.reset();
        ToolbarFixture::TearDown();
    }
    // The target travels as the notification's object and the slot name in its info. A null target
    // is sent as an empty QVariant, not as one holding a null pointer.
    void postFailedUploads(QObject* target, bool withSelector = true)
    {
        QVariantMap info{{"title", "Retry all failed uploads"}};
        if (withSelector)
            info.insert("selector", "retryAllFailedUploads");
        NotificationCenter::defaultCenter().post(QStringLiteral("VeskFailedUploadsAvailableView"),
                                                 target ? QVariant::fromValue<QObject*>(target) : QVariant(),
                                                 info);
    }
    bool retryShown() const { return controller->isFailedUploadsPanelVisible(); }
    // Runs the event loop until the condition holds and returns at once when it does; false means
    // that ten seconds passed without it.
    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

    std::unique_ptr<VeskActionsToolbarViewController> controller;
    QList<NotificationCenter::Token> tokens;
    // Counts across controllers, because the fixture observes the post itself. A test that loops
    // over cases sets it back to 0.
    int shouldShow = 0;
};

TEST_F(ToolbarControllerTest, TipsShowAtOnceAndClearOnlyAfterAQuarterSecond)
{
    QLabel* tip = controller->titleTooltip();
    controller->showTip(QStringLiteral("Record"));
    EXPECT_EQ(tip->text(), "Record");
    // The logo gives way to the tip by turning transparent and comes back to 1.0 when the label
    // has cleared.
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(controller->companyLogoImageView()), 0.0);

    // Moving from one tile to the next: the empty tip of the exit is overtaken.
    controller->showTip(QString());
    EXPECT_EQ(tip->text(), "Record");
    controller->showTip(QStringLiteral("GIF"));
    // Waits 50 ms beyond the reset delay: if the clear started by the empty tip were still
    // pending, it would have emptied the label by now.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(VeskActionsToolbarViewController::TipResetDelayMs + 50));
    EXPECT_EQ(tip->text(), "GIF");

    controller->showTip(QString());
    EXPECT_TRUE(waitFor([&] { return tip->text().isEmpty(); }));
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(controller->companyLogoImageView()), 1.0);

    // Through the notification: text shows, anything else clears, no key does nothing.
    auto post = [](const QVariantMap& info) {
        NotificationCenter::defaultCenter().post(ActionNotifications::PrimaryTooltipUpdate, {}, info);
    };
    post({{"tooltip", "Annotate"}, {"tag", 4}});
    EXPECT_EQ(tip->text(), "Annotate");
    post({{"tag", 4}});
    EXPECT_EQ(tip->text(), "Annotate");
    // A number is not text, so it counts as a clear. The check reads tip(), which changes at once,
    // because the label keeps "Annotate" until the delay has run.
    post({{"tooltip", 5}});
    EXPECT_EQ(controller->tip(), QString());
}

TEST_F(ToolbarControllerTest, RetryBannerRetriesAndHidesASecondLater)
{
    // The drops list's controller, which posts the banner, answers the retry by name.
    EXPECT_GE(VeskDropsController::staticMetaObject.indexOfMethod("retryAllFailedUploads()"), 0);
    DropsControllerStandIn drops;
    postFailedUploads(&drops);
    // The banner does not show within the post itself, so its appearance has to be waited for.
    ASSERT_TRUE(waitFor([&] { return retryShown(); }));
    controller->showTip(QStringLiteral("Record"));
    EXPECT_EQ(controller->tip(), QString()) << "banners suppress tips";

    QElapsedTimer clock;
    // Started before the click, so the measured time covers the whole delay. The bound of 900
    // leaves room for a timer that fires slightly early.
    clock.start();
    controller->failedUploadsAvailableView()->retryFailedUploadsButton()->click();
    // The slot runs inside the click, while the banner stays up until its own delay ends.
    EXPECT_EQ(drops.retries, 1);
    EXPECT_TRUE(retryShown());
    ASSERT_TRUE(waitFor([&] { return !retryShown(); }));
    EXPECT_GE(clock.elapsed(), 900);

    // Without a target the banner shows, its button does nothing, and only the
    // dismissal hides it.
    postFailedUploads(nullptr);
    ASSERT_TRUE(waitFor([&] { return retryShown(); }));
    controller->failedUploadsAvailableView()->retryFailedUploadsButton()->click();
    ASSERT_TRUE(
        MainThreadMarks::waitPastTimers(VeskActionsToolbarViewController::HideFailedUploadsDelayMs + 100));
    EXPECT_TRUE(retryShown());
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskFailedUploadsDismissed"));
    EXPECT_TRUE(waitFor([&] { return !retryShown(); }));
}

// Leaving and entering tiles over and over restarts one timer; none piles up.
TEST_F(ToolbarControllerTest, TipResetsReuseOneTimer)
{
    // The search covers the whole tree below the controller, so the count is compared with its own
    // starting value and not with a fixed number.
    const qsizetype before = controller->findChildren<QTimer*>().size();
    for (int i = 0; i < 50; ++i) {
        controller->showTip(QStringLiteral("Record"));
        controller->showTip(QString());
    }
    EXPECT_EQ(controller->findChildren<QTimer*>().size(), before);
    // The last of the 50 empty tips still takes effect once no new tip interrupts the delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->titleTooltip()->text().isEmpty(); }, 10000));
}

// Failed uploads that are there again right after a dismissal keep the banner:
// the hide still pending from the dismissal does not take it away.
TEST_F(ToolbarControllerTest, FailedUploadsAgainWithinTheHideDelayKeepTheBanner)
{
    DropsControllerStandIn drops;
    postFailedUploads(&drops);
    ASSERT_TRUE(waitFor([&] { return retryShown(); }));
    // Both posts go out without the event loop running in between, so the new failed uploads
    // arrive while the hide is still pending.
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskFailedUploadsDismissed"));
    postFailedUploads(&drops);
    ASSERT_TRUE(
        MainThreadMarks::waitPastTimers(VeskActionsToolbarViewController::HideFailedUploadsDelayMs + 200));
    EXPECT_TRUE(retryShown());
    // The kept banner still works: its button reaches the target once, and the hide that follows a
    // retry is not blocked by the cancelled one.
    controller->failedUploadsAvailableView()->retryFailedUploadsButton()->click();
    EXPECT_EQ(drops.retries, 1);
    EXPECT_TRUE(waitFor([&] { return !retryShown(); }));
}

TEST_F(ToolbarControllerTest, TheUpdateBannerWinsOverTheRetryBanner)
{
    DropsControllerStandIn drops;
    postFailedUploads(&drops);
    ASSERT_TRUE(waitFor([&] { return retryShown(); }));

    NotificationCenter::defaultCenter().post(QStringLiteral("KivraUpdateReady"), {}, {{"update", "2.0"}});
    // Checked without waiting, unlike the retry banner's appearance.
    EXPECT_FALSE(retryShown()) << "an update hides the retry banner at once";
    EXPECT_TRUE(controller->isUpdatePanelVisible());
    UpdateAvailableView* banner = controller->updateAvailableView();
    // The panel counts as visible straight away, but the banner widget itself is unhidden later.
    ASSERT_TRUE(waitFor([&] { return !banner->isHidden(); }));
    EXPECT_FALSE(banner->rejectUpgradeButton()->isHidden()) << "a plain update may be deferred";

    // While it shows: no tips, no retry banner, dismissals change nothing.
    controller->showTip(QStringLiteral("Record"));
    EXPECT_EQ(controller->tip(), QString());
    postFailedUploads(&drops);
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskFailedUploadsDismissed"));
    // Lets the queued reactions to both posts run first; otherwise the check below could pass
    // merely because nothing had been handled yet.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_FALSE(retryShown());

    controller->hideUpdatePanel();
    ASSERT_TRUE(waitFor([&] { return !controller->isUpdatePanelVisible(); }));

    // The same banner object is used again. Its reject button was showing for 2.0, so this post
    // has to hide it, not just leave it hidden.
    NotificationCenter::defaultCenter().post(QStringLiteral("KivraUpdateReady"), {},
                                             {{"update", "2.1"}, {"isSecurityUpdate", true}});
    EXPECT_TRUE(banner->rejectUpgradeButton()->isHidden()) << "a security update cannot be deferred";
}

TEST_F(ToolbarControllerTest, FavouritesAndCollectionsSwitchTheMainList)
{
    QList<QVariant> indexes;
    // Kept in tokens so that TearDown removes it; the callback writes to a local of this test.
    tokens << NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::ChangeMainListIndex, [&](const Notification& n) { indexes << n.object; });
    EXPECT_FALSE(controller->arePanelButtonsVisible());
    controller->showPanelButtons();
    EXPECT_TRUE(controller->arePanelButtonsVisible());
    controller->favoritesButton()->click();
    controller->collectionsButton()->click();
    // The list index travels as the notification's object: 1 for favourites, 2 for collections, in
    // click order.
    EXPECT_EQ(indexes, (QList<QVariant>{1, 2}));
    EXPECT_EQ(eventNames(), (QStringList{"view_favorites_clicked", "view_collections_clicked"}));
}

TEST_F(ToolbarControllerTest, FetchedAndPushedNoticesMarkTheBell)
{
    // Marking the bell and asking to show a notice are separate results. An unviewed "stick" gives
    // a mark and 0 posts, an unviewed "critical" gives a mark and 1 post, and a viewed "critical"
    // gives neither.
    const struct
    {
        const char* what;
        QList<UserNotification> notices;
        bool marked;
        int posts;
    } cases[] = {
        {"unviewed critical", {notice("info", true), notice("critical", false)}, true, 1},
        {"unviewed stick only marks", {notice("stick", false)}, true, 0},
        {"all viewed", {notice("critical", true), notice("info", true)}, false, 0},
        {"none", {}, false, 0},
    };
    for (const auto& c : cases) {
        // A fresh controller starts with a plain bell, so a mark from the row before cannot
        // satisfy this one.
        controller = std::make_unique<VeskActionsToolbarViewController>();
        shouldShow = 0;
        controller->applyFetchedNotifications(c.notices);
        EXPECT_EQ(controller->bellImageName(), c.marked ? "pellmar_bell_active" : "pellmar_bell") << c.what;
        EXPECT_EQ(shouldShow, c.posts) << c.what;
    }

    // Opening the notices puts the bell back.
    controller->showNotificationsPanel();
    EXPECT_EQ(controller->bellImageName(), "pellmar_bell");

    // A pushed notice marks the bell; one that is no dictionary does not.
    auto push = [](const QVariant& object) {
        NotificationCenter::defaultCenter().post(VeskPusherClient::RemoteUserNotification, object);
        // Handling may be queued, so events are processed before the caller looks at the bell.
        // Without this the check that nothing changed would prove little.
        QCoreApplication::processEvents();
    };
    push(QStringLiteral("not a dictionary"));
    EXPECT_EQ(controller->bellImageName(), "pellmar_bell");
    push(QVariantMap{{"id", "p1"}, {"body", "Hi"}, {"message_type", "info"}});
    EXPECT_TRUE(waitFor([&] { return controller->bellImageName() == "pellmar_bell_active"; }));

    // With in-app notices off the bell hides and nothing marks it.
    VeskPreferences::setShouldReceiveInAppNotifications(false);
    // Built again because the setting is applied during construction.
    controller = std::make_unique<VeskActionsToolbarViewController>();
    EXPECT_TRUE(controller->bellButton()->isHidden());
    push(QVariantMap{{"id", "p2"}, {"body", "Hi"}, {"message_type", "critical"}});
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(controller->bellImageName(), "pellmar_bell");
}

TEST_F(ToolbarControllerTest, AchievementsPickTheButtonsImage)
{
    // Counts 0 and 6 both give the cup, 3 gives the numbered image. The disable mark hides the
    // button only at the two ends: {3, true} stays shown and keeps the prize steps setting, while
    // {0, true} and {6, true} hide the button and turn the setting off.
    const struct
    {
        int completed;
        bool disable;
        const char* image;
        bool shown;
        bool prizeSteps;
    } cases[] = {
        {0, false, "AchievementProgressCup", true, true},  {3, false, "AchievementProgress3", true, true},
        {3, true, "AchievementProgress3", true, true},     {6, false, "AchievementProgressCup", true, true},
        {0, true, "AchievementProgressCup", false, false}, {6, true, "AchievementProgressCup", false, false},
    };
    for (const auto& c : cases) {
        // The setting outlives the controller and a hidden case turns it off, so it is put back
        // before the next controller is built.
        VeskPreferences::setShowPrizeSteps(true);
        controller = std::make_unique<VeskActionsToolbarViewController>();
        controller->applyAchievements(achievementsWith(c.completed, c.disable), QString());
        EXPECT_EQ(controller->achievementsImageName(), c.image) << c.completed << c.disable;
        EXPECT_EQ(!controller->achievementsButton()->isHidden(), c.shown) << c.completed << c.disable;
        EXPECT_EQ(VeskPreferences::shouldShowPrizeSteps(), c.prizeSteps) << c.completed << c.disable;
    }

    // Seven keeps the previous look; a failure changes nothing and is logged.
    VeskPreferences::setShowPrizeSteps(true);
    controller = std::make_unique<VeskActionsToolbarViewController>();
    controller->applyAchievements(achievementsWith(2, false), QString());
    // The count is stored even though there is no image for it: the button keeps the look of 2
    // while completed() becomes 7, as checked after the failure below.
    controller->applyAchievements(achievementsWith(7, false), QString());
    EXPECT_EQ(controller->achievementsImageName(), "AchievementProgress2");
    LogCapture log;
    controller->applyAchievements(std::nullopt, QStringLiteral("nil"));
    EXPECT_TRUE(
        log.has(QStringLiteral("[achievements] failed to parse achievements... nil"), spdlog::level::err));
    EXPECT_EQ(controller->achievements()->completed(), 7);

    // Opening the panel with six done removes the button for good.
    controller->applyAchievements(achievementsWith(6, false), QString());
    QList<const Achievements*> opened;
    // The callback refers to a local list; the base teardown empties the shared services, which
    // drops it.
    ActionsToolbarServices::shared().showAchievementsPanel = [&](const Achievements* a) { opened << a; };
    // The button is gone when this returns, so a pointer to it taken earlier must not be used
    // afterwards.
    controller->achievementsButton()->click();
    EXPECT_FALSE(VeskPreferences::shouldShowPrizeSteps());
    EXPECT_EQ(controller->achievementsButton(), nullptr);
    ASSERT_EQ(opened.size(), 1);
    // Read before the next applyAchievements, since the pointer may refer to the value that call
    // replaces.
    EXPECT_EQ(opened[0]->completed(), 6);
    controller->applyAchievements(achievementsWith(3, false), QString());
    EXPECT_EQ(controller->achievementsButton(), nullptr);
}

} // namespace

#include "ToolbarControllerTest.moc"
