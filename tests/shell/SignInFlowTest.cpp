// Signing in through an "orvane://auth" address, and finding the account again
// after a restart.
#include "ApplicationServices.h"
#include "SignInServiceFixture.h"
#include "DevServiceProcess.h"
#include "KivraNotificationNames.h"
#include "NotificationCenter.h"
#include "SecureTokenManager.h"
#include "SignInState.h"
#include "TestEnvironment.h"
#include "TestHttp.h"
#include "UserDefaults.h"
#include "VSKAPIv5.h"
#include "VeskAccountController.h"
#include "VeskURLSchemeManager.h"

#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

class SignInFlowTest : public SignInServiceFixture
{
protected:
    QUrl authLink() const
    {
        return SignInServiceFixture::authLink({{QStringLiteral("token"), access}, {QStringLiteral("refresh_token"), refresh}});
    }
};

TEST_F(SignInFlowTest, ALinkWithoutAPendingSignInChangesNothing)
{
    VeskAccountController::sharedController();
    VeskURLSchemeManager::handleUrl(authLink());
    QTest::qWait(1500);
    EXPECT_FALSE(VeskAccountController::hasValidAccount());
}

TEST_F(SignInFlowTest, SignsInAndTheAccountComesBackAfterARestart)
{
    auto& controller = VeskAccountController::sharedController();
    SignInState::beginPending();
    VeskURLSchemeManager::handleUrl(authLink());
    ASSERT_TRUE(QTest::qWaitFor([] { return VeskAccountController::hasValidAccount(); }, 10000));
    EXPECT_EQ(controller.account()->uid(), userId);
    EXPECT_EQ(controller.account()->refreshToken(), refresh);
    EXPECT_EQ(VSKAPIv5::shared().token(), access);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return SecureTokenManager::shared().refreshToken(userId).value_or(QString()) == refresh; }, 5000));
    UserDefaults::standard().synchronize();

    // A new run: the settings and the token file are all there is.
    VeskAccountController::resetShared();
    VSKAPIv5::resetShared();
    UserDefaults::resetStandard();
    auto& restarted = VeskAccountController::sharedController();
    ASSERT_TRUE(VeskAccountController::hasValidAccount());
    EXPECT_EQ(restarted.account()->uid(), userId);
    EXPECT_EQ(restarted.account()->token(), access);
    EXPECT_EQ(restarted.account()->refreshToken(), refresh);
}
