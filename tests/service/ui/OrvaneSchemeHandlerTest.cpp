/*
 * Checks that an orvane address reaches the application services only while a sign-in is pending,
 * that the pending state is counted, and that the scheme is registered early enough. The fixture
 * installs recording services, so a test can tell an address that was handed on from one that was
 * dropped. Pending state and installed services are shared by the whole program, so each test sets
 * them up and clears them again.
 */
#include "service/ui/signin/OrvaneSchemeHandler.h"
#include "foundation/ApplicationServices.h"
#include "service/SignInState.h"
#include "service/ui/SignInTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// The gate between web content and the URL command, without a web view.
class OrvaneDispatchTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // A begin left over from an earlier test would keep the gate open, so the count starts
        // from zero.
        SignInState::reset();
        ApplicationServices::install(services);
    }
    void TearDown() override
    {
        ApplicationServices::install(nullptr);
        SignInState::reset();
        KivraTest::TearDown();
    }

    // Both tokens start with the same marker, so one search of the log finds a leak of either.
    const QUrl auth{QStringLiteral("orvane://auth?token=s3cr3t-access&refresh_token=s3cr3t-refresh")};
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    LogCapture log;
};

TEST_F(OrvaneDispatchTest, HandsOnAddressesOnlyWhileASignInIsPending)
{
    EXPECT_FALSE(OrvaneSchemeHandler::dispatch(auth));
    EXPECT_TRUE(services->handled.isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("[login] ignored an orvane address"), spdlog::level::info));

    SignInState::beginPending();
    EXPECT_TRUE(OrvaneSchemeHandler::dispatch(auth));
    ASSERT_EQ(services->handled.size(), 1);
    EXPECT_EQ(services->handled.first(), auth);

    SignInState::endPending();
    EXPECT_FALSE(OrvaneSchemeHandler::dispatch(auth));
    // Still one entry, the address from the pending phase: the third dispatch added nothing.
    EXPECT_EQ(services->handled.size(), 1);

    EXPECT_FALSE(log.anyContains(QStringLiteral("s3cr3t")));
}

TEST_F(OrvaneDispatchTest, PendingLastsUntilEveryBeginIsEnded)
{
    SignInState::beginPending();
    SignInState::beginPending();
    SignInState::endPending();
    EXPECT_TRUE(SignInState::isPending());
    SignInState::endPending();
    EXPECT_FALSE(SignInState::isPending());

    // An extra end must not hide the next begin.
    SignInState::endPending();
    // If the extra end had taken the count from 0 to -1, this begin would only bring it back to 0
    // and the sign-in would not count as pending.
    SignInState::beginPending();
    EXPECT_TRUE(SignInState::isPending());
}

// Qt WebEngine accepts custom schemes only before the application object exists, so a test body,
// which runs later, can only check the outcome.
TEST(OrvaneScheme, IsRegisteredBeforeTheApplicationAndNotAfter)
{
    // Registered by this test program before main(), as main() must.
    EXPECT_TRUE(OrvaneSchemeHandler::isSchemeRegistered());
    EXPECT_TRUE(OrvaneSchemeHandler::registerScheme()) << "a second call changes nothing";
}

} // namespace
