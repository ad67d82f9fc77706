// The floating notice window on its own: the countdown bar against a clock the
// test moves, pausing under the pointer, the single close, and the gear menu.
#include "foundation/ApplicationServices.h"
#include "notifications/KivraNotificationView.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Records the two calls the notice can make from its gear menu and ignores the rest.
class ServicesProbe : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override { ++mainWindowShown; }
    void showPreferences(const QString& tab) override { preferences << tab; }
    int mainWindowShown = 0;
    QStringList preferences;
};

} // namespace

// Replaces the notice's clock by a number, so time stands still between steps whatever the real
// delay, and exact widths can be expected.
class FloatingNoticeWindowTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        KivraNotificationView::setClockForTesting([this] { return now; });
        // Kept here as well as installed, so a test can read what was recorded.
        services = std::make_shared<ServicesProbe>();
        ApplicationServices::install(services);
    }
    void TearDown() override
    {
        // The clock function reads a member of this fixture, so it is taken out before the fixture
        // is destroyed.
        KivraNotificationView::setClockForTesting({});
        ApplicationServices::install(nullptr);
        KivraTest::TearDown();
    }
    // A notice as the centre starts it, at time 0.
    KivraNotificationView* start(double timeout, std::function<void()> action = {})
    {
        now = 0;
        // Nobody owns the returned view: it deletes itself once closed, so the tests hold it in a
        // QPointer.
        auto* view = new KivraNotificationView(QStringLiteral("Meeting Detected"), QStringLiteral("zoom"),
                                               std::move(action), timeout);
        view->show();
        view->setConstraintProgressWidth(0);
        view->setRemainingTime(view->fullTimeout());
        view->startDismissTimer();
        return view;
    }
    void at(double seconds, KivraNotificationView* view)
    {
        // Seconds become whole milliseconds, then one tick is made by hand so the view takes in
        // the new time at once. With a null view only the clock moves.
        now = qint64(seconds * 1000);
        if (view)
            view->handleTick();
    }

    qint64 now = 0;
    std::shared_ptr<ServicesProbe> services;
};

TEST_F(FloatingNoticeWindowTest, BarFillsWithTheTimeAndTheWindowClosesAtTheEnd)
{
    QPointer<KivraNotificationView> view = start(14);
    EXPECT_EQ(view->size(), QSize(380, 80));
    // The card is the window less 8 points on each side: 380 - 16 = 364 wide and 80 - 16 = 64
    // high.
    EXPECT_EQ(view->container()->geometry(), QRect(8, 8, 364, 64));
    EXPECT_EQ(view->actionButton()->text(), "Record & Take Notes");
    EXPECT_TRUE(view->closeButton()->isHidden());
    const int card = view->container()->width();

    // The width is the elapsed share of the card, cut to a whole number. With a card of 364 that
    // gives 0, 91 at 3.5 s, 182 at 7 s and 361 at 13.9 s.
    const struct
    {
        double second;
        int width;
    } steps[] = {{0, 0}, {3.5, card / 4}, {7, card / 2}, {13.9, int(card * 13.9 / 14)}};
    for (const auto& step : steps) {
        at(step.second, view);
        EXPECT_EQ(view->constraintProgressWidth(), step.width) << step.second;
        EXPECT_FALSE(view->isClosing()) << step.second;
    }
    at(14.02, view);
    EXPECT_EQ(view->constraintProgressWidth(), card) << "never wider than the card";
    EXPECT_TRUE(view->isClosing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, 3000)) << "closed and deleted";
}

TEST_F(FloatingNoticeWindowTest, HoveringPausesTheBarAndShowsTheCloseButton)
{
    QPointer<KivraNotificationView> view = start(14);
    const int card = view->container()->width();
    at(5, view);
    view->mouseEntered();
    EXPECT_FALSE(view->closeButton()->isHidden());
    EXPECT_FALSE(view->isCountingDown());
    // 14 s less the 5 s that have run.
    EXPECT_DOUBLE_EQ(view->remainingTime(), 9);
    // Ten seconds pass under the pointer. The tick after them must leave the bar at 364 * 5 / 14 =
    // 130.
    at(15, nullptr);
    view->handleTick();
    EXPECT_EQ(view->constraintProgressWidth(), int(card * 5.0 / 14))
        << "the bar keeps its width while paused";

    // The clock stands at 15 with 9 s left, so the end moves from 14 to 24.
    view->mouseExited();
    EXPECT_TRUE(view->closeButton()->isHidden());
    EXPECT_TRUE(view->isCountingDown());
    at(23.9, view);
    EXPECT_FALSE(view->isClosing()) << "9 s left after the pointer left";
    at(24, view);
    EXPECT_TRUE(view->isClosing());
}

TEST_F(FloatingNoticeWindowTest, EveryWayOfClosingHappensOnceAndLaterEventsDoNothing)
{
    int actions = 0;
    int closeRequests = 0;
    QPointer<KivraNotificationView> view = start(14, [&] { ++actions; });
    // This handler only counts and doesn't close the window, so the view is still there for the
    // late events below.
    view->onRequestClose = [&] { ++closeRequests; };
    view->actionButton()->click();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_FALSE(view->isProgressConstraintActive());

    const int width = view->constraintProgressWidth();
    // Past the end of the 14 s countdown, so a tick that still counted would widen the bar and ask
    // for a second close.
    at(20, view);
    view->mouseEntered();
    view->mouseExited();
    view->closePressed();
    view->runAction();
    EXPECT_EQ(view->constraintProgressWidth(), width);
    EXPECT_TRUE(view->closeButton()->isHidden());
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(closeRequests, 1) << "a tick that ends the countdown with the close button closes once";
    // The request was only counted, so the test closes the window itself to have it deleted.
    view->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, 3000));
}

TEST_F(FloatingNoticeWindowTest, GearMenuOpensKivraOrTheGeneralSettings)
{
    QPointer<KivraNotificationView> view = start(14);
    view->gearButton()->click();
    // Read straight after the click, so opening the menu must not hold up the caller until a
    // choice is made.
    ASSERT_NE(view->settingsMenu(), nullptr);
    QStringList titles;
    for (QAction* action : view->settingsMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Open Kivra", "-", "Change Notification Settings"}));

    view->settingsMenu()->actions().last()->trigger();
    EXPECT_EQ(services->preferences, QStringList{"general"});
    EXPECT_FALSE(view->isClosing()) << "the notice stays";
    at(7, view);
    EXPECT_GT(view->constraintProgressWidth(), 0) << "and keeps counting";

    // Unlike the settings entry, opening the main window also ends the notice.
    view->openKivra();
    EXPECT_EQ(services->mainWindowShown, 1);
    EXPECT_TRUE(view->isClosing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, 3000));
}
