// The account controller: restore at launch, refresh, update rules, sign-out.
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskEmailValidation.h"
#include "foundation/VeskPreferences.h"
#include "platform/JobManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsFile.h"
#include "service/APIServiceFixture.h"
#include "service/InMemoryKeychain.h"
#include "service/SecureTokenManager.h"
#include "service/VeskPusherClient.h"

// Runs the account controller against a local service and an in-memory keychain, from the first
// call that creates it through to sign-out. A test first lays down what an earlier run would have
// saved, then calls sharedController(), which restores the account at once and starts a refresh
// that lands later, while the test waits. State passes between the two through the archive in the
// user defaults, the token file and the keychain, so stored data has to be in place before that
// first call. The later tests cover the account record, email checking and the defaults registered
// at launch, partly without the controller.
class AccountControllerTest : public APIServiceFixture
{
protected:
    void SetUp() override
    {
        APIServiceFixture::SetUp();
        keychain = std::make_shared<InMemoryKeychain>();
        // Installed before the controller can be created, because restoring may read tokens from
        // the keychain.
        Keychain::install(keychain);
        // The lambda reads the fixture's uptime field through this, so a test can change the value
        // between two updates. TearDown has to take the provider out again before the fixture is
        // gone.
        VeskAccountController::setUptimeProviderForTesting([this] { return uptime; });
        // Drops the controller left by an earlier test, so that the next sharedController() call
        // restores from what this test has stored.
        VeskAccountController::resetShared();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the controller goes first, while the uptime provider and the
        // keychain it may use are still installed, and the base fixture goes last.
        VeskAccountController::resetShared();
        VeskAccountController::setUptimeProviderForTesting(nullptr);
        Keychain::install(nullptr);
        APIServiceFixture::TearDown();
    }

    // Leaves what a signed-in run leaves behind: the archive and the token file.
    void storeSignedInAccount(const QString& access, const QString& refresh)
    {
        // The two token arguments are left empty, since the tokens of a signed-in run live in the
        // token file. The dev@ address also serves as a marker: once the account's email no longer
        // starts with it, the service's answer has replaced the restored account.
        VSKAccount archived(userId, QStringLiteral("dev@example.test"), QString(), QString());
        UserDefaults::standard().setDictionary(VeskAccountController::ArchiveKey, archived.toArchive());
        // Filed under the same user id as the archive above. The two are joined by that id on
        // restore, so a different one would leave the account without its tokens.
        SecureTokenManager::shared().saveTokens(access, refresh, userId);
    }

    std::shared_ptr<InMemoryKeychain> keychain;
    // Seconds since the computer started. The default of 1000 is beyond the five minutes (300)
    // that the main window waits for, so uptime holds nothing back unless a test lowers it.
    double uptime = 1000;
};

TEST_F(AccountControllerTest, FirstLaunchHasNoAccount)
{
    auto& controller = VeskAccountController::sharedController();
    EXPECT_FALSE(VeskAccountController::hasValidAccount());
    EXPECT_EQ(controller.pusher(), nullptr);
    // Gives a stray refresh time to reach the service. Without the wait the empty request log
    // below would prove nothing.
    QTest::qWait(100);
    EXPECT_TRUE(recorded("/api/v4/account").isEmpty());
    EXPECT_EQ(services->windowsShown, 0);
}

TEST_F(AccountControllerTest, RestoresTheStoredAccountAndRefreshesItFromTheService)
{
    // Must come before sharedController(), which reads the archive and the token file when it
    // creates the controller.
    storeSignedInAccount(accessToken, refreshToken);
    auto& controller = VeskAccountController::sharedController();
    ASSERT_TRUE(VeskAccountController::hasValidAccount());
    // Checked before the event loop runs, so these values come from the local restore and not from
    // the service. The client must already hold the token, or the refresh would go out without it.
    EXPECT_EQ(controller.account()->token(), accessToken);
    EXPECT_EQ(client().token(), accessToken);
    EXPECT_NE(controller.pusher(), nullptr);
    // The refresh replaces the account with the service's answer and keeps the refresh token.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !controller.account()->email().startsWith(QStringLiteral("dev@")); }, 10000));
    EXPECT_EQ(controller.account()->uid(), userId);
    EXPECT_EQ(controller.account()->refreshToken(), refreshToken);
    ASSERT_NE(controller.account()->plan(), nullptr);
    EXPECT_EQ(controller.account()->plan()->planCode(), QStringLiteral("free"));
    // Archived again, without tokens.
    const QVariantMap archive = UserDefaults::standard().dictionaryForKey(VeskAccountController::ArchiveKey);
    EXPECT_EQ(archive.value("uid").toString(), userId);
    // Looks for the key first, then encodes the whole archive as it would be written to disk and
    // searches the text, which also finds a token stored under another key or nested deeper.
    EXPECT_FALSE(archive.contains("token"));
    EXPECT_FALSE(QString::fromUtf8(UserDefaultsFile::encode(UserDefaults::standard().dictionaryForKey(
                                       VeskAccountController::ArchiveKey)))
                     .contains(accessToken));
}

TEST_F(AccountControllerTest, ARefreshOrAnOrganisationAnswerWithoutThemKeepsThePlansOffersAndLimits)
{
    // This address exists in the archived offer and not in the service's answer, so finding it
    // after the refresh shows that the offer was carried over.
    const QUrl store(QStringLiteral("https://store.example/pro"));
    VSKAccount archived(userId, QStringLiteral("dev@example.test"), QString(), QString());
    auto plan = std::make_shared<VSKPlan>();
    auto offer = std::make_shared<VSKPlanItem>();
    offer->setLabel(QStringLiteral("Pro"));
    offer->setStoreURL(store);
    plan->setItems({offer});
    archived.setPlan(plan);
    UserDefaults::standard().setDictionary(VeskAccountController::ArchiveKey, archived.toArchive());
    SecureTokenManager::shared().saveTokens(accessToken, refreshToken, userId);

    auto& controller = VeskAccountController::sharedController();
    // Holding this pointer keeps the restored account alive, so the later comparison with it
    // cannot be fooled by a new account placed at the same address.
    const auto restored = controller.account();
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->plan(), nullptr);
    // The plan has no store address set directly; it comes from its one offer.
    EXPECT_EQ(restored->plan()->storeURL(), store);
    const QList<VSKPlanLimit> limits{VSKPlanLimit(QStringLiteral("gif_length"), 30)};
    // Set on the live plan before the wait below lets the refresh in. The refresh copies from the
    // account it replaces, so limits set afterwards would not test the carrying over.
    restored->plan()->setLimits(limits);
    // The service's account answer carries neither offers nor named limits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.account() != restored; }, 10000));
    const auto refreshed = controller.account();
    ASSERT_NE(refreshed->plan(), nullptr);
    EXPECT_EQ(refreshed->plan()->planCode(), QStringLiteral("free"));
    EXPECT_EQ(refreshed->plan()->storeURL(), store);
    EXPECT_EQ(refreshed->plan()->limits(), limits);
    // Reads the saved form back as the next launch would, since an offer kept just in memory would
    // be lost on restart.
    const auto rearchived =
        VSKAccount::fromArchive(UserDefaults::standard().dictionaryForKey(VeskAccountController::ArchiveKey));
    ASSERT_NE(rearchived, nullptr);
    EXPECT_EQ(rearchived->plan()->storeURL(), store);

    // An organisation answer without usable recording limits leaves them as
    // they were, never at 0 (which would lift them).
    refreshed->plan()->setRecordingLimit(300);
    refreshed->plan()->setGifRecordingLimit(30);
    // Gives a name and a code but no limits. The code changes from free to pro while 300 and 30
    // stay as set above.
    controller.updatePlan({QStringLiteral("Pro"), QStringLiteral("pro"), false}, refreshed.get());
    EXPECT_EQ(refreshed->plan()->planCode(), QStringLiteral("pro"));
    EXPECT_EQ(refreshed->plan()->recordingLimit().toLongLong(), 300);
    EXPECT_EQ(refreshed->plan()->gifRecordingLimit().toLongLong(), 30);
    EXPECT_EQ(refreshed->plan()->limits(), limits);
    // The two numbers are the GIF limit, then the recording limit: 120 and 14400 must not end up
    // swapped. This time the named limits are given too, so gif_length goes from 30 to 120, while
    // the offers, which are not part of this answer, remain.
    controller.updatePlan({QStringLiteral("Business"), QStringLiteral("business"), false, 120, 14400,
                           std::nullopt,
                           QList<VSKPlanLimit>{VSKPlanLimit(QStringLiteral("gif_length"), 120)}},
                          refreshed.get());
    EXPECT_EQ(refreshed->plan()->recordingLimit().toLongLong(), 14400);
    EXPECT_EQ(refreshed->plan()->gifRecordingLimit().toLongLong(), 120);
    EXPECT_EQ(refreshed->plan()->limits().first().value().toInt(), 120);
    EXPECT_EQ(refreshed->plan()->storeURL(), store);
}

TEST_F(AccountControllerTest, TokensOnlyInTheLegacyKeychainMoveToTheTokenFile)
{
    VSKAccount archived(userId, QStringLiteral("old@example.test"), QString(), QString());
    UserDefaults::standard().setDictionary(VeskAccountController::ArchiveKey, archived.toArchive());
    // The legacy item is a compact JSON object with both tokens, stored as Base64 text.
    const QByteArray legacy =
        QJsonDocument(QJsonObject{{"token", accessToken}, {"refresh_token", refreshToken}})
            .toJson(QJsonDocument::Compact)
            .toBase64();
    // The item is filed under the account's email rather than its user id, so the address must
    // equal the one in the archive. No token file is written here, which leaves the keychain as
    // the one source.
    keychain->put(QStringLiteral("Kivra v5.1"), QStringLiteral("old@example.test"), legacy);
    auto& controller = VeskAccountController::sharedController();
    ASSERT_TRUE(VeskAccountController::hasValidAccount());
    EXPECT_EQ(controller.account()->token(), accessToken);
    // Reading by user id from the token file shows that the tokens were moved and not merely used.
    // value_or turns a missing token into a failed comparison instead of an exception.
    EXPECT_EQ(SecureTokenManager::shared().accessToken(userId).value_or(QString()), accessToken);
    EXPECT_EQ(SecureTokenManager::shared().refreshToken(userId).value_or(QString()), refreshToken);
}

TEST_F(AccountControllerTest, AnUnreadableArchiveIsRemoved)
{
    // The class name does not match that of an account archive, so decoding gives no account.
    UserDefaults::standard().setDictionary(VeskAccountController::ArchiveKey, {{"$class", "Something else"}});
    VeskAccountController::sharedController();
    EXPECT_FALSE(VeskAccountController::hasValidAccount());
    // Checked apart from the missing account: an archive left in place would be tried, and fail,
    // again at the next launch.
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(VeskAccountController::ArchiveKey));
}

TEST_F(AccountControllerTest, UpdatesKeepTheRefreshTokenOfTheSameUserOnly)
{
    auto& controller = VeskAccountController::sharedController();
    controller.updateAccount(std::make_shared<VSKAccount>("42", "a@example.test", "t1", "r1"));
    // An update with an empty refresh token means that none was sent, not that it was withdrawn.
    // The new access token t2 is taken and r1 stays.
    controller.updateAccount(std::make_shared<VSKAccount>("42", "a@example.test", "t2", ""));
    EXPECT_EQ(controller.account()->refreshToken(), QStringLiteral("r1"));
    // The uid changes from 42 to 43, so r1 must not be carried over; it would tie one user's
    // session to another user's account.
    controller.updateAccount(std::make_shared<VSKAccount>("43", "b@example.test", "t3", ""));
    EXPECT_TRUE(controller.account()->refreshToken().isEmpty());
}

TEST_F(AccountControllerTest, TheMainWindowWaitsForTheComputerToBeUpFiveMinutes)
{
    // Onboarding counts as seen for this address from the start, so uptime is the one thing that
    // differs between the two updates below.
    VeskPreferences::setOnboardingViewedFor(QStringLiteral("a@example.test"));
    auto& controller = VeskAccountController::sharedController();
    // 200 seconds is under the 300 required, and 400 further down is over it. The second update
    // passes the same account again, because it is an update that makes the controller look at the
    // uptime.
    uptime = 200;
    controller.updateAccount(std::make_shared<VSKAccount>("42", "a@example.test", "t1", "r1"));
    EXPECT_EQ(services->windowsShown, 0);
    uptime = 400;
    controller.updateAccount(std::make_shared<VSKAccount>("42", "a@example.test", "t1", "r1"));
    EXPECT_EQ(services->windowsShown, 1);
}

TEST_F(AccountControllerTest, PaidPlanTest)
{
    // free_trial and pro_free are the telling rows: neither counts as paid, so looking for "pro"
    // in the code, or treating whatever is not exactly "free" as paid, would give wrong answers.
    const struct
    {
        const char* code;
        bool paid;
    } rows[] = {
        {"free", false}, {"free_trial", false}, {"pro_free", false}, {"business", true}, {"pro", true}};
    auto& controller = VeskAccountController::sharedController();
    for (const auto& row : rows) {
        auto account = std::make_shared<VSKAccount>("1", "a@example.test", "t", "r");
        auto plan = std::make_shared<VSKPlan>();
        plan->setPlanCode(QString::fromLatin1(row.code));
        account->setPlan(plan);
        controller.setAccount(account);
        EXPECT_EQ(VeskAccountController::isProAccount(), row.paid) << row.code;
    }
    auto account = std::make_shared<VSKAccount>("1", "a@example.test", "t", "r");
    // A plan whose code was not set reads as free, which makes the account unpaid.
    account->setPlan(std::make_shared<VSKPlan>());
    controller.setAccount(account);
    EXPECT_FALSE(VeskAccountController::isProAccount());
    EXPECT_EQ(account->plan()->planCode(), QStringLiteral("free"));
}

TEST_F(AccountControllerTest, SignOutRemovesEverythingThenTellsEveryone)
{
    storeSignedInAccount(accessToken, refreshToken);
    auto& controller = VeskAccountController::sharedController();
    ASSERT_TRUE(VeskAccountController::hasValidAccount());
    // Lets the refresh land first, so the sign-out starts from a settled account whose archive has
    // been written again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !controller.account()->email().startsWith(QStringLiteral("dev@")); }, 10000));
    // A value other than 0, so that the 0 read at the end can come from the reset alone.
    UserDefaults::standard().setInteger(QStringLiteral("copyLinkType"), 3);

    // What was still there when the sign-out was announced, by name.
    QStringList leftWhenTold{QStringLiteral("no announcement")};
    // The observer looks at the state at the moment of the announcement and lists what is still
    // there. The list starts with a placeholder that the observer clears, so a sign-out that
    // announces nothing fails the test as well.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::AccountDidSignOut, [&](const Notification&) {
            leftWhenTold.clear();
            if (controller.account())
                leftWhenTold << QStringLiteral("the account");
            if (controller.pusher() != nullptr)
                leftWhenTold << QStringLiteral("the push client");
            if (SecureTokenManager::shared().accessToken(userId).has_value())
                leftWhenTold << QStringLiteral("the access token");
            if (UserDefaults::standard().hasStoredValue(VeskAccountController::ArchiveKey))
                leftWhenTold << QStringLiteral("the stored account");
        });
    VeskAccountController::signOutOfCurrentAccount();
    // The announcement has to arrive within the sign-out call, because the observer is removed
    // straight after it. The lambda refers to local variables, so it must not outlive this test.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_TRUE(leftWhenTold.isEmpty()) << "left: " << leftWhenTold.join(QStringLiteral(", ")).toStdString();
    // The queued requests were cancelled, not left to run.
    EXPECT_TRUE(client().manager().waitForAll(std::chrono::seconds(5)));
    // A free account's paid-plan settings are reset.
    EXPECT_EQ(VeskPreferences::copyContentType(), 0);
    EXPECT_EQ(VeskPreferences::currentOrganizationId(), QString());
}

TEST_F(AccountControllerTest, SigningOutDuringARefreshDoesNotBringTheAccountBack)
{
    storeSignedInAccount(accessToken, refreshToken);
    VeskAccountController::sharedController();
    // Called with no wait after the controller was created, so the refresh it started is still
    // unanswered.
    VeskAccountController::signOutOfCurrentAccount();
    // Runs the event loop long enough for a late answer to arrive. If it were still applied, it
    // would set the account and write the archive again, which are the two things checked below.
    QTest::qWait(300);
    EXPECT_FALSE(VeskAccountController::hasValidAccount());
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(VeskAccountController::ArchiveKey));
}

TEST_F(AccountControllerTest, TwoSignInsLeaveOnePushClient)
{
    auto& controller = VeskAccountController::sharedController();
    for (int i = 0; i < 2; ++i) {
        auto account = std::make_shared<VSKAccount>(userId, "a@example.test", accessToken, refreshToken);
        // The account travels in the notification as a shared pointer wrapped in a QVariant, so
        // the receiver must unwrap exactly that type.
        NotificationCenter::defaultCenter().post(KivraNotificationNames::AccountDidAuthenticate,
                                                 QVariant::fromValue(account));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.account() != nullptr; }, 5000));
    EXPECT_NE(controller.pusher(), nullptr);
    EXPECT_EQ(controller.findChildren<VeskPusherClient*>().size(), 0); // owned, not parented twice
}

// Needs no fixture, since it just builds records from dictionaries and back. A numeric id of 42
// becomes the text "42", and the number 0 for confirmed reads as false.
TEST(AccountRecordTest, AccountDictionaryAndArchive)
{
    const auto account = VSKAccount::fromAccountDictionary({{"jwt", "t"},
                                                            {"id", 42},
                                                            {"email", "a@example.test"},
                                                            {"confirmed", 0},
                                                            {"plan_code", "business"},
                                                            {"recording", 300},
                                                            {"gif", 30},
                                                            {"dashboard", "https://kivra.example/dash"}},
                                                           QStringLiteral("r"));
    EXPECT_EQ(account->uid(), QStringLiteral("42"));
    EXPECT_FALSE(account->confirmed());
    EXPECT_TRUE(account->plan()->isPro());
    // The token is the single letter t, which ordinary words contain as well, so the search
    // includes the comma that would follow it as a value.
    EXPECT_FALSE(account->description().contains(QStringLiteral("t,")));
    const auto restored = VSKAccount::fromArchive(account->toArchive());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->uid(), QStringLiteral("42"));
    EXPECT_EQ(restored->plan()->planCode(), QStringLiteral("business"));
    EXPECT_TRUE(restored->token().isEmpty());
    EXPECT_TRUE(restored->refreshToken().isEmpty());
    // An id archived as a number is accepted and read as text too.
    EXPECT_EQ(VSKAccount::fromArchive({{"$class", "VSKAccount"}, {"uid", 42}})->uid(), QStringLiteral("42"));
    // Without a confirmed entry the account counts as unconfirmed.
    EXPECT_FALSE(VSKAccount::fromAccountDictionary({{"id", 1}}, {})->confirmed());
}

TEST(AccountRecordTest, EmailValidation)
{
    // The last part of the domain must be there and be neither too short nor too long: "io"
    // passes, while one letter and seven letters fail. Spaces and empty text are refused.
    const struct
    {
        const char* text;
        bool valid;
    } rows[] = {{"first.last+tag@example.io", true}, {"a@example", false},       {"a@example.c", false},
                {"a@example.abcdefg", false},        {"a b@example.com", false}, {"", false}};
    for (const auto& row : rows)
        EXPECT_EQ(VeskEmailValidation::validate(QString::fromLatin1(row.text)), row.valid) << row.text;
}

// The video quality a user chose is registered against the plan of the
// account the last run saved, before the controller is made (the order of a
// real launch); only an unpaid or absent account is brought back to medium.
TEST_F(AccountControllerTest, RegisteredDefaultsKeepAPaidAccountsVideoQuality)
{
    // The numbers do not rise with quality: 0 is high and 1 is medium, so comparing them by size
    // would be wrong.
    constexpr int high = 0, medium = 1, undefined = 2, max = 3;
    // A paid plan keeps a real choice, as with business and 3, which stays 3. The undefined value
    // 2 becomes 1 even on a paid plan, and free with 3 becomes 1.
    const struct
    {
        const char* planCode; // nullptr: no saved account
        int stored;
        int expected;
    } cases[] = {
        {"business", max, max}, {"pro", high, high},        {"pro", undefined, medium},
        {"free", max, medium},  {"pro_free", high, medium}, {nullptr, max, medium},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.planCode ? c.planCode : "no account");
        // Makes each case a launch of its own. Removing the archive as well keeps the plan of the
        // case before from deciding this one, which matters for the row without an account.
        VeskAccountController::resetShared();
        UserDefaults::standard().removeObject(VeskAccountController::ArchiveKey);
        if (c.planCode) {
            VSKAccount archived(userId, QStringLiteral("dev@example.test"), QString(), QString());
            auto plan = std::make_shared<VSKPlan>();
            plan->setPlanCode(QString::fromLatin1(c.planCode));
            archived.setPlan(plan);
            UserDefaults::standard().setDictionary(VeskAccountController::ArchiveKey, archived.toArchive());
        }
        UserDefaults::standard().setInteger(QStringLiteral("recordVideoQuality"), c.stored);
        UserDefaults::standard().setBool(QStringLiteral("kivraAccountUpdatedForPro"), true);

        // Reads the plan from the archive without creating the controller. It has to run before
        // registerDefaults(), which would otherwise judge the stored quality without knowing that
        // the account is paid.
        VeskAccountController::installSavedAccountStatus();
        VeskPreferences::registerDefaults();
        EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("recordVideoQuality")), c.expected);
    }
}

// The drop copies of the account that leaves are cleared before anyone hears
// of the sign-out.
TEST_F(AccountControllerTest, SignOutClearsTheDraggingCacheFirst)
{
    storeSignedInAccount(accessToken, refreshToken);
    VeskAccountController::sharedController();
    // Starts at -1 to tell an announcement that was not made from one made before the cache was
    // cleared, which would give 0.
    int clearsWhenTold = -1;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::AccountDidSignOut,
        [&](const Notification&) { clearsWhenTold = services->draggingCacheClears.load(); });
    VeskAccountController::signOutOfCurrentAccount();
    NotificationCenter::defaultCenter().removeObserver(token);
    // Exactly 1 means that the cache had been cleared once by the time observers were told.
    EXPECT_EQ(clearsWhenTold, 1);
}
