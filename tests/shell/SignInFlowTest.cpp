// Signing in through an "orvane://auth" address, and finding the account again
// after a restart.
#include "foundation/ApplicationServices.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/MainThreadMarks.h"
#include "platform/JobManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/SecureTokenManager.h"
#include "service/SignInState.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "shell/SignInServiceFixture.h"
#include "shell/VeskStatusItemController.h"
#include "shell/VeskURLSchemeManager.h"
#include "support/DevServiceProcess.h"
#include "support/TestEnvironment.h"
#include "support/TestHttp.h"

#include <QAction>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {
// What the sign-in command asks of the application's windows.
class SignInWindowServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    void loadAuthInProgress() override { calls << QStringLiteral("in progress"); }
    // The flag is kept as a word, so a test can compare the whole sequence of calls: true becomes
    // "show", false becomes "failed".
    void loadAuth(bool show) override { calls << (show ? QStringLiteral("show") : QStringLiteral("failed")); }
    QStringList calls;
};
} // namespace

// Adds the recording window services to the prepared service and user. Tests read services->calls
// to see which screens the sign-in asked for and in what order.
class SignInFlowTest : public SignInServiceFixture
{
protected:
    void SetUp() override
    {
        SignInServiceFixture::SetUp();
        ApplicationServices::install(services);
    }
    void TearDown() override
    {
        // Taken out before the base class resets the account and the client, so that the teardown
        // runs without the recorder installed.
        ApplicationServices::install(nullptr);
        SignInServiceFixture::TearDown();
    }

    // GoogleTest builds a new fixture object for each test, so the list of calls starts empty
    // every time.
    std::shared_ptr<SignInWindowServices> services = std::make_shared<SignInWindowServices>();

    QUrl authLink() const
    {
        // The base class has to be named: this function hides the static one of the same name,
        // which takes the query items.
        return SignInServiceFixture::authLink(
            {{QStringLiteral("token"), access}, {QStringLiteral("refresh_token"), refresh}});
    }
};

TEST_F(SignInFlowTest, ALinkWithoutAPendingSignInChangesNothing)
{
    // The result is not needed. The call has the shared controller in place before the link
    // arrives, as the fixture has just reset it.
    VeskAccountController::sharedController();
    VeskURLSchemeManager::handleUrl(authLink());
    // Past the second after which a sign-in would run.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(1100));
    // A request that did start is waited out as well. Otherwise the check below could pass only
    // because an answer was still on its way.
    ASSERT_TRUE(QTest::qWaitFor([] { return VSKAPIv5::shared().manager().jobCount() == 0; }, 10000));
    EXPECT_FALSE(VeskAccountController::hasValidAccount());
}

TEST_F(SignInFlowTest, SignsInAndTheAccountComesBackAfterARestart)
{
    auto& controller = VeskAccountController::sharedController();
    // Has to come before the link is handled; as the test above shows, a link that no pending
    // sign-in waits for is ignored.
    SignInState::beginPending();
    VeskURLSchemeManager::handleUrl(authLink());
    ASSERT_TRUE(QTest::qWaitFor([] { return VeskAccountController::hasValidAccount(); }, 10000));
    EXPECT_EQ(controller.account()->uid(), userId);
    EXPECT_EQ(controller.account()->refreshToken(), refresh);
    EXPECT_EQ(VSKAPIv5::shared().token(), access);
    // The account can be valid before the refresh token has reached the store, so this gets a wait
    // of its own. A token not yet stored reads as empty text and keeps the wait going.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return SecureTokenManager::shared().refreshToken(userId).value_or(QString()) == refresh; },
        5000));
    UserDefaults::standard().synchronize();

    // A new run: the settings and the token file are all there is.
    VeskAccountController::resetShared();
    VSKAPIv5::resetShared();
    UserDefaults::resetStandard();
    // Asked for only after all three shared objects were reset, so what it knows was read back
    // from storage. The earlier controller reference belongs to the first run and is not used from
    // here on.
    auto& restarted = VeskAccountController::sharedController();
    ASSERT_TRUE(VeskAccountController::hasValidAccount());
    EXPECT_EQ(restarted.account()->uid(), userId);
    EXPECT_EQ(restarted.account()->token(), access);
    EXPECT_EQ(restarted.account()->refreshToken(), refresh);
}

// The status item follows the account the moment the controller takes it, and
// the sign-in screen waits while the sign-in completes.
TEST_F(SignInFlowTest, TheStatusItemShowsTheSignedInUserAtOnce)
{
    auto& controller = VeskAccountController::sharedController();
    VeskStatusItemController item;
    EXPECT_EQ(item.status(), VeskStatusItemStateError);
    EXPECT_TRUE(item.signInItem()->isVisible());
    EXPECT_FALSE(item.signOutItem()->isVisible());

    SignInState::beginPending();
    VeskURLSchemeManager::handleUrl(authLink());
    // Checked without a wait: the waiting screen has to be asked for before handleUrl returns.
    EXPECT_EQ(services->calls, QStringList{QStringLiteral("in progress")});
    ASSERT_TRUE(QTest::qWaitFor([] { return VeskAccountController::hasValidAccount(); }, 10000));
    // No event loop turn in between: the change itself updates the item.
    EXPECT_EQ(item.status(), VeskStatusItemStateDefault);
    EXPECT_FALSE(item.signInItem()->isVisible());
    EXPECT_TRUE(item.signOutItem()->isVisible());
    EXPECT_TRUE(item.accountItem()->isVisible());
    // With an empty address the label check below would be satisfied by the bare "Signed in as ",
    // so that case is ruled out first.
    ASSERT_FALSE(controller.account()->email().isEmpty());
    EXPECT_EQ(item.accountItem()->text(), QStringLiteral("Signed in as ") + controller.account()->email());

    // Signing out is held to the same rule as signing in: the item must have changed by the time
    // the call returns.
    VeskAccountController::signOutOfCurrentAccount();
    EXPECT_EQ(item.status(), VeskStatusItemStateError);
    EXPECT_TRUE(item.signInItem()->isVisible());
    EXPECT_FALSE(item.signOutItem()->isVisible());
    EXPECT_FALSE(item.accountItem()->isVisible());
}

TEST_F(SignInFlowTest, ARefusedTokenEndsTheWaitingStateAndLeavesTheUserSignedOut)
{
    VeskAccountController::sharedController();
    VeskStatusItemController item;
    SignInState::beginPending();
    VeskURLSchemeManager::handleUrl(
        SignInServiceFixture::authLink({{QStringLiteral("token"), QStringLiteral("not-a-session")}}));
    // The first call is recorded while the link is handled, the second when the service has
    // refused the token. Two entries therefore mark the end of the attempt.
    ASSERT_TRUE(QTest::qWaitFor([this] { return services->calls.size() == 2; }, 10000));
    EXPECT_EQ(services->calls, (QStringList{QStringLiteral("in progress"), QStringLiteral("failed")}));
    EXPECT_FALSE(VeskAccountController::hasValidAccount());
    EXPECT_EQ(item.status(), VeskStatusItemStateError);

    // Without a token the sign-in screen comes up.
    services->calls.clear();
    // The list was cleared, so both entries belong to this link. No wait is needed, as there is no
    // token to send to the service and "show" must be there on return.
    VeskURLSchemeManager::handleUrl(QUrl(QStringLiteral("orvane://auth")));
    EXPECT_EQ(services->calls, (QStringList{QStringLiteral("in progress"), QStringLiteral("show")}));
}
