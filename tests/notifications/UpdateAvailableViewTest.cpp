/*
 * Tests the update banner in two ways. The first test posts update announcements to the
 * notification center and watches the shared presenter show and hide its window. The second puts a
 * banner of its own in a plain window and works its buttons directly. Both need the test host
 * installed in KivraUpdateController beforehand, because the banner's actions lead there, and it
 * is removed again after each test.
 */
#include "foundation/MainThreadMarks.h"
#include "notifications/UpdateTestKit.h"

#include "notifications/KivraUpdateController.h"
#include "notifications/UpdateAvailableView.h"
#include "notifications/UpdateBannerPresenter.h"
#include "notifications/VeskNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace {
class UpdateAvailableViewTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        host = std::make_shared<TestUpdateHost>();
        // With automation off, pressing Update must lead to an alert, which the second test
        // counts.
        host->automation = false;
        KivraUpdateController::setHost(host);
    }
    void TearDown() override
    {
        KivraUpdateController::setHost(nullptr);
        KivraTest::TearDown();
    }
    static void postReady(const QVariant& isSecurity)
    {
        QVariantMap info{{VeskNotification::UpdateKey, QVariant::fromValue(KivraUpdate())}};
        // An invalid variant leaves the key out altogether, which is a different case from sending
        // false.
        if (isSecurity.isValid())
            info.insert(VeskNotification::IsSecurityUpdateKey, isSecurity);
        NotificationCenter::defaultCenter().post(VeskNotification::UpdateReadyNotification, {}, info);
    }

    std::shared_ptr<TestUpdateHost> host;
};
} // namespace

TEST_F(UpdateAvailableViewTest, ASecurityUpdateOffersNoDeferAndASecondAnnouncementChangesNothing)
{
    UpdateBannerPresenter& presenter = UpdateBannerPresenter::shared();
    presenter.start();
    postReady(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.window() && presenter.window()->isVisible(); }, 3000));
    UpdateAvailableView* banner = presenter.banner();
    EXPECT_TRUE(banner->isVisible());
    // isHidden looks at the button's own state, whereas isVisible would also be false if a parent
    // were hidden.
    EXPECT_TRUE(banner->rejectUpgradeButton()->isHidden());
    EXPECT_EQ(banner->performUpgradeButton()->text(), "UPDATE");

    // If this announcement were applied, the defer button would appear, as false marks an ordinary
    // update.
    postReady(false);
    // The absence of a change cannot be waited for, so queued work is run first and the button is
    // checked afterwards.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_TRUE(banner->rejectUpgradeButton()->isHidden()) << "a visible banner is left as it is";

    presenter.hideUpdatePanel();
    EXPECT_TRUE(banner->isVisible()) << "hiding waits a second";
    // The hide takes effect after about a second, so three seconds are enough to see it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.window()->isVisible(); }, 3000));

    // The window is hidden by now, so this announcement is applied and the defer button returns.
    postReady({}); // no flag: an ordinary update
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.window()->isVisible(); }, 3000));
    EXPECT_FALSE(banner->rejectUpgradeButton()->isHidden());
    banner->deferAppUpdate();
}

TEST_F(UpdateAvailableViewTest, DeferHidesTheBannerForFiveDaysAndReturnPressesUpdate)
{
    QWidget window;
    // The window owns the banner and the layout as their Qt parent, so neither is deleted here.
    auto* banner = new UpdateAvailableView(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(banner);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(banner->showForUpdate(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 3000));

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int clicks = 0;
    QObject::connect(banner->performUpgradeButton(), &QPushButton::clicked, [&clicks] { ++clicks; });
    // The key goes to the window rather than the button, so the click proves that Return is routed
    // to Update.
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(host->automaticAlerts, 1) << "Update without automation explains and asks";
    EXPECT_TRUE(banner->isVisible()) << "the banner stays until the flow hides it";

    banner->rejectUpgradeButton()->click();
    EXPECT_FALSE(banner->isVisible());
    const QDateTime until = UserDefaults::standard().dateForKey("appUpdatesDeferred");
    // Five days are 120 hours, or 432000 seconds; the 60 seconds of tolerance cover the time
    // between the click and this check.
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(until)), 120 * 3600.0, 60.0);
}
