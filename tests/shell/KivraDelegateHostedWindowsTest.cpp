// The delegate's permission and onboarding windows: one permission window at
// a time, dropped once hidden; the onboarding window made once and kept, the
// permission and main windows giving way to it.

#include "shell/KivraDelegate.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/ApplicationServices.h"
#include "foundation/VeskPreferences.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "settings/KivraNewOnboardingManager.h"
#include "settings/KivraNewPermission.h"
#include "settings/KivraNewPermissionManager.h"

#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
// Follows the windows that a KivraDelegate hosts through permissionsManager() and
// onboardingManager(), which give null while there is no such window. WindowRequests counts the
// requests to hide the main window instead of acting on them, and RecordingAnalytics keeps the
// reported events. The fixture installs both for each test and takes them out afterwards. Windows
// come and go on later turns of the event loop in places, so the tests wait there instead of
// expecting the change at once.
class WindowRequests final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    void hideMainWindow() override { ++hidden; }
    int hidden = 0;
};

class KivraDelegateHostedWindowsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        services = std::make_shared<WindowRequests>();
        ApplicationServices::install(services);
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsReporter::install(analytics);
    }
    // Undoes SetUp() in reverse order, so the base class is torn down only after the globals have
    // let go of this test's objects.
    void TearDown() override
    {
        AnalyticsReporter::install(nullptr);
        ApplicationServices::install(nullptr);
        KivraTest::TearDown();
    }
    // Kept here as well as installed, so a test can read the counts from the very object the
    // application calls.
    std::shared_ptr<WindowRequests> services;
    std::shared_ptr<RecordingAnalytics> analytics;
};
} // namespace

TEST_F(KivraDelegateHostedWindowsTest, OnePermissionWindowAtATimeAndAFreshOneAfterItsClose)
{
    // A local of the test body, so the delegate is destroyed before TearDown() removes the
    // services and the reporter.
    KivraDelegate delegate;
    delegate.showPermissionsWindowRestricted(false);
    KivraNewPermissionManager* first = delegate.permissionsManager();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());
    // Asks for the opposite form on purpose: if the open window took up the request,
    // isRestricted() would turn true.
    delegate.showPermissionsWindowRestricted(true);
    EXPECT_EQ(delegate.permissionsManager(), first);
    EXPECT_FALSE(first->permissionView()->isRestricted()) << "a second request changes nothing";

    // The window's own close button ends in hiding it, a turn of the event
    // loop later.
    QTest::mouseClick(first->permissionView()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.permissionsManager(), first);
    // From here on the first manager has been dropped, so its pointer must not be used again; the
    // next request is checked through the delegate.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.permissionsManager() == nullptr; }, 5000));

    delegate.showPermissionsWindowRestricted(true);
    ASSERT_NE(delegate.permissionsManager(), nullptr);
    EXPECT_TRUE(delegate.permissionsManager()->permissionView()->isRestricted());
}

TEST_F(KivraDelegateHostedWindowsTest, TheOnboardingIsMadeOnceAndThePermissionWindowGivesWay)
{
    KivraDelegate delegate;
    delegate.showPermissionsWindowRestricted(false);
    delegate.showOnboarding();
    KivraNewOnboardingManager* onboarding = delegate.onboardingManager();
    ASSERT_NE(onboarding, nullptr);
    EXPECT_TRUE(onboarding->window()->isVisible());
    // Counts the call that reached WindowRequests; no main window exists in this test.
    EXPECT_EQ(services->hidden, 1) << "the main window is hidden";
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.permissionsManager() == nullptr; }, 5000));

    // Closing only hides this window: the same manager comes back below and its window is visible
    // again.
    onboarding->window()->close();
    delegate.showOnboarding();
    EXPECT_EQ(delegate.onboardingManager(), onboarding);
    EXPECT_TRUE(onboarding->window()->isVisible());
    // Every matching event adds 1. The expected 2 shows that the event belongs to each showing,
    // though the manager was made only once.
    int launched = 0;
    for (const auto& event : analytics->events())
        launched += event.name == QLatin1String("onboarding_launched");
    EXPECT_EQ(launched, 2);
}

TEST_F(KivraDelegateHostedWindowsTest, AnAccountNewToThePermissionsIsAskedInTheOnboarding)
{
    const QString email = QStringLiteral("first@example.test");
    // The controller is shared by the whole process, so the account set here is taken out again at
    // the end of the test.
    VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
        QStringLiteral("7"), email, QStringLiteral("access"), QStringLiteral("refresh")));
    // The precondition for the case: the preferences must still count this address as one that has
    // not had the onboarding.
    ASSERT_TRUE(VeskPreferences::shouldShowOnboardingToMail(email));
    {
        // The inner block ends the delegate before the account is reset, so it never sees that
        // change.
        KivraDelegate delegate;
        delegate.showPermissionsWindowRestricted(false);
        EXPECT_EQ(delegate.permissionsManager(), nullptr) << "no \"accept again\" for a first time";
        // The request for the permission window is turned into the onboarding, which may open only
        // after the call has returned, hence the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.onboardingManager() != nullptr; }, 5000));
        // The restricted form is the Permissions pane's help: it shows as asked.
        delegate.showPermissionsWindowRestricted(true);
        EXPECT_NE(delegate.permissionsManager(), nullptr);
    }
    VeskAccountController::sharedController().setAccount(nullptr);
}
