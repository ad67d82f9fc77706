/*
 * Drives the analytics client against the local service, which records calls for track, alias,
 * identify and the two report kinds, and reads those records back to check what went out and in
 * which order. Events pass from the shared client to the service one at a time; those that fail or
 * are made while the network is unreachable go to a JSON file and are sent again on a network
 * notification or at launch. The fixture clears the recorders and drops the client before a test,
 * because both outlive it. Tests wait for accepted calls first and for an idle client second,
 * since the store is settled only when the client has finished with the answers.
 */
#include "service/VeskSegmentClient.h"
#include "foundation/AccountStatus.h"
#include "foundation/KivraConstants.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/PermissionsCheck.h"
#include "foundation/URLs.h"
#include "foundation/VeskConstants.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/APIServiceFixture.h"
#include "service/AnalyticsSettings.h"
#include "service/IdentifyTraits.h"
#include "service/VeskSegmentEventStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

namespace {
// Answers from a fixed set, so a permission that was not named counts as denied.
class GrantedPermissions final : public PermissionsCheck
{
public:
    explicit GrantedPermissions(QSet<int> granted) : m_granted(std::move(granted)) {}
    bool hasPermission(int type) const override { return m_granted.contains(type); }

private:
    QSet<int> m_granted;
};

// Installed in the middle of a test to change the subscription type from "Free" to "Pro".
class ProAccount final : public AccountStatus
{
public:
    bool isProAccount() const override { return true; }
};

// The value under a dotted path of object keys ("body.properties.n").
QJsonValue field(const QJsonValue& value, const char* path)
{
    // A step through a missing key or a value that is no object gives an undefined value, not an
    // error, and toString() then reads as empty. Keys that contain a dot cannot be reached this
    // way.
    QJsonValue current = value;
    for (const auto& key : QString::fromUtf8(path).split(QLatin1Char('.')))
        current = current.toObject().value(key);
    return current;
}

// Keeps the order of the list, so a comparison checks the order of the store too.
QStringList eventNames(const QList<VeskSegmentEvent>& events)
{
    QStringList names;
    for (const auto& event : events)
        names << event.eventId();
    return names;
}
} // namespace

// The analytics client against the local service's recorders, with a fresh
// signed-in user and a fresh root client per test.
class VeskSegmentClientTest : public APIServiceFixture
{
protected:
    // The defaults and "baseurl" have to be in place before the reset, because the next client
    // takes its address from the settings when it is made.
    void SetUp() override
    {
        APIServiceFixture::SetUp();
        VeskPreferences::registerDefaults();
        AnalyticsSettings::registerDefaults();
        // Outside production the analytics and report addresses follow "baseurl".
        UserDefaults::standard().setString(QStringLiteral("baseurl"), api().toString());
        VeskSegmentClient::resetForTesting();
        // A fixed text in place of real logs, so that the attachment of an error report can be
        // compared exactly.
        VeskSegmentClient::setAttachmentLogProvider([] { return QStringLiteral("newest log lines\n"); });
        setOffline(false);
        // The recorders belong to the service and keep their calls between tests; the counts below
        // start from zero only after this.
        ASSERT_EQ(TestHttp::send("DELETE", hook("/__test/analytics")).status, 200);
    }

    // The client is dropped first, while the providers and checks it may still ask are installed.
    // The service is put back online before the base class takes the fixture down.
    void TearDown() override
    {
        VeskSegmentClient::resetForTesting();
        VeskSegmentClient::setAttachmentLogProvider({});
        VeskSegmentEvent::setPlanNameProvider({});
        PermissionsCheck::install(nullptr);
        AccountStatus::install(nullptr);
        setOffline(false);
        APIServiceFixture::TearDown();
    }

    // Looks the client up at each call and does not keep it, because an alternate address replaces
    // the shared client during a test.
    static std::shared_ptr<VeskSegmentClient> shared() { return VeskSegmentClient::sharedClient(); }

    // The mode chooses how the service fails while it is off: "503" or "drop". It also goes along
    // when switching back on, where the test asks for normal answers.
    void setOffline(bool on, const QString& mode = QStringLiteral("503"))
    {
        const QJsonObject body{{"on", on}, {"mode", mode}};
        ASSERT_EQ(TestHttp::postJson(hook("/__test/analytics/offline"), QJsonDocument(body)).status, 200);
    }

    // Every call the recorders received, in order; with a kind, only those.
    QJsonArray calls(const QString& kind = {})
    {
        const QString query = kind.isEmpty() ? QString() : QStringLiteral("?kind=") + kind;
        return TestHttp::get(hook(QStringLiteral("/__test/analytics") + query))
            .json()
            .object()
            .value("calls")
            .toArray();
    }
    // Leaves out calls that the recorder refused. A test that must show nothing was even tried
    // looks at calls() instead.
    QJsonArray accepted(const QString& kind = {})
    {
        QJsonArray out;
        for (const auto& call : calls(kind))
            if (call.toObject().value("accepted").toBool())
                out.append(call);
        return out;
    }
    // Names in the order of arrival, which is what the tests on ordering compare.
    QStringList acceptedEvents()
    {
        QStringList names;
        for (const auto& call : accepted(QStringLiteral("track")))
            names << call.toObject().value("body").toObject().value("event").toString();
        return names;
    }
    // The count is the total since the recorders were cleared, not the number of new calls, and
    // more than that many also ends the wait.
    bool waitForAccepted(const QString& kind, int count, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return accepted(kind).size() >= count; }, timeoutMs);
    }
    // The service may have accepted a call before the client has handled the answer. Tests
    // therefore wait here before they look at the stored events.
    static bool waitIdle(const std::shared_ptr<VeskSegmentClient>& client, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return client->isIdle(); }, timeoutMs);
    }
    // Lets asynchronous work that should not happen have its chance to.
    static void settle(int ms = 300) { QTest::qWait(ms); }

    // The place where the client keeps its unsent events. The tests read and damage this file
    // directly, so the name must match the client's.
    static QString storeFile() { return VeskPath::temporaryDirectory() + QStringLiteral("segmentFailed"); }
    // Needs a signed-in account; a test that has set it to null must not call this.
    QString accountEmail() const { return VeskAccountController::sharedController().account()->email(); }
};

// Tracks six cases and one further event without waiting in between, then compares the recorded
// calls with the table by position. That works because the client sends one call at a time.
TEST_F(VeskSegmentClientTest, TrackSendsTheEventWithAppCampaignAndAccountPropertiesUnderBasicAuth)
{
    // An object of a class that has no source name of its own, so both medium and source must come
    // out empty.
    QTimer unrelatedObject;
    // The medium and the source are listed apart because they can differ: a campaign_medium given
    // by the caller stays, while "source" still follows the source argument.
    const struct
    {
        const char* name;
        QVariantMap properties;
        VeskSegmentEvent::Source source;
        QString medium;
        QString sourceProperty;
    } cases[] = {
        {"no source", {}, VeskSegmentEvent::Source::none(), "", ""},
        {"text source", {}, VeskSegmentEvent::Source::medium("preferences"), "preferences", "preferences"},
        {"own campaign_medium kept",
         {{"campaign_medium", "menu_bar"}},
         VeskSegmentEvent::Source::medium("shortcut"),
         "menu_bar",
         "shortcut"},
        {"notification", {}, VeskSegmentEvent::Source::notification(), "button", "button"},
        {"unrelated class", {}, VeskSegmentEvent::Source::object(&unrelatedObject), "", ""},
        {"secrets in properties",
         {{"token", "t0k3n"}, {"nested", QVariantMap{{"password", "pw"}, {"kept", "k"}}}},
         VeskSegmentEvent::Source::none(),
         "",
         ""},
    };
    VeskSegmentEvent::setPlanNameProvider([] { return QStringLiteral("Business"); });
    for (const auto& c : cases)
        shared()->trackEventForCurrentUser(c.name, c.properties, c.source);
    // Installed with no wait after the loop, when earlier events may still be queued. They are
    // nevertheless expected to say "Free", so the type has to be fixed when an event is tracked.
    AccountStatus::install(std::make_shared<ProAccount>());
    shared()->trackEventForCurrentUser(QStringLiteral("paid"));

    // Six cases and the "paid" event make 7.
    const int total = int(std::size(cases)) + 1;
    ASSERT_TRUE(waitForAccepted("track", total));
    const QJsonArray tracks = accepted("track");
    ASSERT_EQ(tracks.size(), total);
    for (int i = 0; i < total; ++i) {
        const QJsonObject call = tracks.at(i).toObject();
        const QJsonObject body = call.value("body").toObject();
        const QJsonObject properties = body.value("properties").toObject();
        const QString name = body.value("event").toString();
        SCOPED_TRACE(name.toStdString());
        // One at a time, in the order tracked.
        EXPECT_EQ(name, i < total - 1 ? QString::fromUtf8(cases[i].name) : QStringLiteral("paid"));
        EXPECT_EQ(call.value("method").toString(), "PUT");
        EXPECT_EQ(call.value("path").toString(), "/analytics/v1/track");
        EXPECT_EQ(call.value("content_type").toString(), "application/json");
        EXPECT_TRUE(call.value("auth").toObject().value("valid").toBool());
        // Basic authentication carries the credential in the user name here, and the password
        // stays empty.
        EXPECT_TRUE(call.value("auth").toObject().value("password_empty").toBool());
        EXPECT_EQ(body.value("userId").toString(), userId);
        EXPECT_EQ(body.value("traits").toObject(), (QJsonObject{{"email", accountEmail()}}));
        EXPECT_EQ(properties.value("appName").toString(), VeskConstants::applicationBundleString());
        EXPECT_EQ(properties.value("appVersion").toString(), VeskConstants::applicationVersionString());
        EXPECT_EQ(properties.value("campaign_source").toString(), "mac_app");
        EXPECT_EQ(properties.value("user_agent").toString(), URLs::userAgent());
        EXPECT_FALSE(properties.value("arch").toString().isEmpty());
        // The value for a reachable network; the test on unreachable events expects "None".
        EXPECT_EQ(properties.value("connection").toString(), "WiFi");
        EXPECT_EQ(properties.value("plan").toString(), "Business");
        EXPECT_EQ(properties.value("user_subscription_type").toString(), i < total - 1 ? "Free" : "Pro");
        // The "paid" event has no row in the table, so reading cases[6] would go past its end.
        if (i < total - 1) {
            EXPECT_EQ(properties.value("campaign_medium").toString(), cases[i].medium);
            EXPECT_EQ(properties.value("source").toString(), cases[i].sourceProperty);
        }
    }
    // Index 5 is the sixth case, the one with the token and the password.
    const QJsonObject secrets =
        tracks.at(5).toObject().value("body").toObject().value("properties").toObject();
    EXPECT_EQ(secrets.value("token").toString(), "[redacted]");
    // Redaction goes into nested maps and replaces the value alone: the key remains, and so does
    // its neighbour "kept".
    EXPECT_EQ(secrets.value("nested").toObject(), (QJsonObject{{"password", "[redacted]"}, {"kept", "k"}}));
    // The last event handed to the client is remembered.
    ASSERT_TRUE(shared()->lastEvent().has_value());
    EXPECT_EQ(shared()->lastEvent()->eventId(), "paid");
}

// Tries both ways in, tracking by name and sending a ready-made event, first without an account
// and then with one.
TEST_F(VeskSegmentClientTest, WithoutValidAccountEventsAreNeitherSentNorStoredAndLastEventStays)
{
    // Kept so that the same user can be signed in again after the controller has let go of it.
    const auto account = VeskAccountController::sharedController().account();
    shared()->trackEventForCurrentUser(QStringLiteral("signed in"));
    ASSERT_TRUE(waitForAccepted("track", 1));

    VeskAccountController::sharedController().setAccount(nullptr);
    shared()->trackEventForCurrentUser(QStringLiteral("signed out"));
    shared()->sendEvent(
        VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceComputer));
    // The refused events did not replace the remembered one, so they were turned away before that
    // step.
    EXPECT_EQ(shared()->lastEvent()->eventId(), "signed in");

    VeskAccountController::sharedController().setAccount(account);
    shared()->sendEvent(
        VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceComputer));
    // Two in total: the event from before the sign-out and the one sent after signing in again.
    ASSERT_TRUE(waitForAccepted("track", 2));
    ASSERT_TRUE(waitIdle(shared()));
    EXPECT_EQ(acceptedEvents(), (QStringList{"signed in", "upload_from_computer_started"}));
    EXPECT_EQ(field(accepted("track").at(1), "body.properties.upload_source").toString(), "computer");
    EXPECT_TRUE(shared()->unsentEvents().isEmpty());
    // The file is not there at all, so the refused events did not even cause an empty store to be
    // written.
    EXPECT_FALSE(QFile::exists(storeFile()));
}

TEST_F(VeskSegmentClientTest, ReportServiceGetsEachEventTrimmedOnlyWhenItHasMoreThanTwentyProperties)
{
    // The keys that must be gone from a report of an event with too many properties. Some are
    // added by the client and others come from the caller.
    const QStringList trimmed{"appName",
                              "appVersion",
                              "campaign_source",
                              "campaign_medium",
                              "user_agent",
                              "Other Input Device",
                              "Other Output Device",
                              "user_subscription_type",
                              "Serial",
                              "StartTime",
                              "EndTime",
                              "dropId",
                              "Model Id",
                              "connection",
                              "source"};
    QVariantMap many;
    for (const char* key : {"Serial", "StartTime", "EndTime", "dropId", "Model Id", "Other Input Device"})
        many.insert(key, "x");
    // Six named keys are already in the map, so the loop adds p0 to p14 and stops at 21, one more
    // than the limit, before the client adds its own.
    for (int i = 0; many.size() < 21; ++i)
        many.insert(QStringLiteral("p%1").arg(i), QString::number(i));
    shared()->trackEventForCurrentUser(QStringLiteral("few"), {{"dropId", "d1"}});
    shared()->trackEventForCurrentUser(QStringLiteral("many"), many);

    // The two services are waited for separately, since one having its copies says nothing about
    // the other.
    ASSERT_TRUE(waitForAccepted("report-event", 2));
    ASSERT_TRUE(waitForAccepted("track", 2));
    // The analytics service gets the long event whole: the trimming concerns the copy for the
    // report service alone.
    const QJsonObject manyTrack = field(accepted("track").at(1), "body.properties").toObject();
    for (auto it = many.cbegin(); it != many.cend(); ++it)
        EXPECT_EQ(manyTrack.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_TRUE(manyTrack.contains("appName"));

    // Looked up by name, so the test does not depend on the order in which the reports arrive.
    QHash<QString, QJsonObject> reported;
    for (const auto& call : accepted("report-event")) {
        const QJsonObject body = call.toObject().value("body").toObject();
        reported.insert(body.value("name").toString(), body.value("properties").toObject());
        EXPECT_TRUE(field(call, "app_secret.valid").toBool());
    }
    // Fatal, because operator[] would insert an empty object for a missing name, and the checks
    // for absent keys would then pass with nothing to look at.
    ASSERT_TRUE(reported.contains("few") && reported.contains("many"));
    EXPECT_EQ(reported["few"].value("dropId").toString(), "d1");
    EXPECT_EQ(reported["few"].value("appName").toString(), VeskConstants::applicationBundleString());
    for (const auto& key : trimmed)
        EXPECT_FALSE(reported["many"].contains(key)) << key.toStdString();
    // A key outside the list survives, so trimming removes the listed ones and not whatever
    // exceeds 20.
    EXPECT_EQ(reported["many"].value("p0").toString(), "0");
}

// First makes calls that must be dropped, then the real three with no waits between them. A
// dropped call that did go out would show up as a fourth entry.
TEST_F(VeskSegmentClientTest, SignInSendsAliasThenIdentifyThenTheEventInThatOrder)
{
    // Two permissions of four are granted, so the traits must show both answers.
    PermissionsCheck::install(std::make_shared<GrantedPermissions>(
        QSet<int>{PermissionsCheck::ScreenRecording, PermissionsCheck::Microphone}));
    // A value set by the test, so that the trait can be told from one that is missing.
    UserDefaults::standard().setInteger(VeskPreferencesKeys::PreviewTime, 5);
    const auto account = VeskAccountController::sharedController().account();

    // Requests that must not go out: no user id, an account without e-mail, and
    // both while the host is unreachable.
    shared()->identifyAnonymousUser(QString());
    shared()->sendIdentifyTrack(VSKAccount(userId, QString(), accessToken, refreshToken));
    shared()->setIsReachable(false);
    shared()->identifyAnonymousUser(userId);
    shared()->sendIdentifyTrack(*account);
    // Back to reachable before the real calls. Those made while unreachable must not be caught up
    // on, unlike events, which are stored.
    shared()->setIsReachable(true);

    shared()->identifyAnonymousUser(userId);
    shared()->sendIdentifyTrack(*account);
    shared()->trackEventForCurrentUser(KivraConstants::TrackIdSignedIn);
    ASSERT_TRUE(waitForAccepted("track", 1));
    ASSERT_TRUE(waitIdle(shared()));

    // The report service's copy of the event is left out, as the order is checked for the
    // analytics calls.
    QJsonArray all;
    for (const auto& call : calls())
        if (field(call, "kind").toString() != "report-event")
            all.append(call);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(field(all.at(0), "kind").toString(), "alias");
    EXPECT_EQ(field(all.at(1), "kind").toString(), "identify");
    EXPECT_EQ(field(all.at(2), "body.event").toString(), "App Signed In");
    for (const auto& call : all)
        EXPECT_TRUE(field(call, "auth.valid").toBool());

    // Compared as a whole object, so a further field in the alias call would fail as well.
    EXPECT_EQ(field(all.at(0), "body").toObject(),
              (QJsonObject{{"previousId", VeskSegmentClient::anonymousUserId()}, {"userId", userId}}));

    const QJsonObject identify = field(all.at(1), "body").toObject();
    EXPECT_EQ(identify.value("type").toString(), "identify");
    EXPECT_EQ(identify.value("userId").toString(), userId);
    const QJsonObject traits = identify.value("traits").toObject();
    EXPECT_EQ(traits.value("email").toString(), account->email());
    // The permissions travel as the texts "true" and "false", not as booleans.
    EXPECT_EQ(traits.value("permissions").toObject(),
              (QJsonObject{
                  {"screen_record", "true"}, {"camera", "false"}, {"mic", "true"}, {"automation", "false"}}));
    // Registered texts and numbers go with their current values...
    EXPECT_EQ(traits.value(VeskPreferencesKeys::PreviewTime).toInt(-1), 5);
    EXPECT_EQ(traits.value(VeskPreferencesKeys::ShowIconInDock), QJsonValue(true));
    EXPECT_EQ(traits.value(VeskPreferencesKeys::UserAgent).toString(), URLs::userAgent());
    // ...lists, data (the shortcuts) and the analytics credentials never do.
    EXPECT_FALSE(traits.contains(VeskPreferencesKeys::SaveActions));
    EXPECT_FALSE(traits.contains(VeskPreferencesKeys::ToggleWindowShortcut));
    EXPECT_FALSE(traits.contains(AnalyticsSettings::WriteKeyKey));
    // Searches the whole text for the write key itself, in case it were sent under a different
    // name.
    EXPECT_FALSE(QJsonDocument(traits).toJson().contains(AnalyticsSettings::writeKey().toUtf8()));
}

// Checks the rule directly, without a client or the service. The rows come in near pairs:
// NSWindowFrame is left out but nsWindowFrame kept, accountv5 is left out but accountv6 kept.
TEST_F(VeskSegmentClientTest, IdentifyTraitKeysFollowTheNameRules)
{
    const struct
    {
        const char* key;
        bool kept;
    } cases[] = {
        {"kivraPreviewTime", true},
        {"toggleWindowShortcut", false},
        {"myShortCutKey", false},
        {"SH\u00D3RTCUT", false}, // accents and case do not matter
        {"with space", false},
        {"NSWindowFrame", false},
        {"nsWindowFrame", true}, // the prefixes are case-sensitive
        {"AKLastLocale", false},
        {"METAL_DEVICE", false},
        {"MSAppCenter", false},
        {"com.halvex.x", false},
        {"AppleLanguages", false},
        {"accountv5", false},
        {"accountv6", true},
        {"analyticsWriteKey", false},
        {"reportServiceAppSecret", false},
    };
    // The key is printed on failure, since the row number alone would not show which rule broke.
    for (const auto& c : cases)
        EXPECT_EQ(IdentifyTraits::isTraitKey(QString::fromUtf8(c.key)), c.kept) << c.key;
}

// Sends five errors, of which the two with code 1 must not arrive. That leaves upload, quiet and
// the seam's code 7.
TEST_F(VeskSegmentClientTest, ErrorReportsGoToTheReportServiceWithLogsExceptCodeOne)
{
    shared()->trackError({QStringLiteral("vesk.error.skipped"), 1, QStringLiteral("never")});
    shared()->trackError({QStringLiteral("vesk.error.upload"), 4, QStringLiteral("No file.")},
                         {{"type", "vesk.error.upload"}, {"password", "hunter2"}});
    // The last argument turns the log attachment off for this report.
    shared()->trackError({QStringLiteral("vesk.error.quiet"), 5, QString()}, {{"type", "quiet"}}, false);
    // The application's seam reaches the same road once the client is installed.
    VeskSegmentClient::installAsReporter();
    AnalyticsReporter::shared().trackError({QStringLiteral("vesk.error.seam"), 1, QString()}, {});
    AnalyticsReporter::shared().trackError({QStringLiteral("vesk.error.seam"), 7, QString()}, {});

    ASSERT_TRUE(waitForAccepted("report-error", 3));
    // Three reports have arrived, but one with code 1 could still be on its way; the pause gives
    // it time to show.
    settle();
    QHash<QString, QJsonObject> reports;
    for (const auto& call : calls("report-error")) {
        EXPECT_TRUE(call.toObject().value("accepted").toBool());
        const QJsonObject body = call.toObject().value("body").toObject();
        // Both seam errors share a domain, so a wrongly sent code 1 could be overwritten here by
        // code 7. The check of the code in each round catches that case.
        reports.insert(field(body, "error.domain").toString(), body);
        EXPECT_NE(field(body, "error.code").toInt(), 1);
    }
    ASSERT_EQ(reports.size(), 3);
    const QJsonObject upload = reports.value("vesk.error.upload");
    EXPECT_EQ(field(upload, "error").toObject(),
              (QJsonObject{{"domain", "vesk.error.upload"}, {"code", 4}, {"message", "No file."}}));
    // Properties of error reports go through the same redaction as those of events.
    EXPECT_EQ(field(upload, "properties").toObject(),
              (QJsonObject{{"type", "vesk.error.upload"}, {"password", "[redacted]"}}));
    const QJsonArray attachments = field(upload, "attachments").toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(field(attachments.at(0), "name").toString(), "output.log");
    EXPECT_EQ(field(attachments.at(0), "text").toString(), "newest log lines\n");
    EXPECT_TRUE(field(reports.value("vesk.error.quiet"), "attachments").toArray().isEmpty());
    EXPECT_EQ(field(reports.value("vesk.error.seam"), "error.code").toInt(), 7);
    // Errors never reach the analytics service.
    EXPECT_TRUE(calls("track").isEmpty());
}

// Events that could not be sent are stored in order and sent again in that
// order, by a fresh client after a restart too, once the network is back.
class VeskSegmentClientOfflineTest : public VeskSegmentClientTest,
                                     public ::testing::WithParamInterface<const char*>
{
};

// Runs from outage to recovery in one go: three events fail and are stored, a new client reads
// them, a first resend loses A again, and a second one delivers it.
TEST_P(VeskSegmentClientOfflineTest, FailedEventsAreStoredAndSentAgainInOrderAfterARestart)
{
    setOffline(true, QString::fromUtf8(GetParam()));
    for (const char* name : {"A", "B", "C"})
        shared()->trackEventForCurrentUser(QString::fromUtf8(name), {{"n", name}},
                                           VeskSegmentEvent::Source::medium("menu"));
    // Idle means that each event has been tried and put into the store, so the file can be read
    // now.
    ASSERT_TRUE(waitIdle(shared()));
    EXPECT_TRUE(acceptedEvents().isEmpty());

    // The store is a JSON list of our own format, oldest first.
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray stored = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(field(stored.at(0), "name").toString(), "A");
    // Only the caller's own properties are stored. The ones about the application are added when
    // the event is sent, which the end of this test relies on.
    EXPECT_EQ(field(stored.at(0), "properties").toObject(), (QJsonObject{{"n", "A"}}));
    EXPECT_EQ(field(stored.at(0), "campaignMedium").toString(), "menu");
    EXPECT_FALSE(field(stored.at(0), "timeStamp").toString().isEmpty());
    EXPECT_EQ(field(stored.at(2), "name").toString(), "C");
    // Unreachable service failures are not reported as errors.
    EXPECT_TRUE(analytics->errors().isEmpty());
    const QList<VeskSegmentEvent> before = shared()->unsentEvents();

    // A restart: a fresh client reads the same file.
    VeskSegmentClient::resetForTesting();
    const auto fresh = VeskSegmentClient::sharedClient();
    // Equality covers the time stamps too, so the events must come back from the file unchanged
    // and in the same order.
    EXPECT_EQ(fresh->unsentEvents(), before);

    // Back online; the first one fails once more and keeps its place.
    setOffline(false);
    // Refuses the next track call once, and that is A, the oldest in the store.
    failNext(QStringLiteral("/analytics/v1/track"), 422);
    NotificationCenter::defaultCenter().post(KivraNotificationNames::NetworkReachable);
    // B and C alone can be accepted in this round, so waiting for a third would time out.
    ASSERT_TRUE(waitForAccepted("track", 2));
    ASSERT_TRUE(waitIdle(fresh));
    // A's refusal does not hold up the events behind it.
    EXPECT_EQ(acceptedEvents(), (QStringList{"B", "C"}));
    EXPECT_EQ(eventNames(fresh->unsentEvents()), QStringList{"A"});
    ASSERT_EQ(analytics->errors().size(), 1); // a refusal, unlike an outage, is reported
    EXPECT_EQ(analytics->errors().at(0).properties.value("Request_URL").toString(), "/analytics/v1/track");

    // There is no resend by itself after the refusal; it takes another notification.
    NotificationCenter::defaultCenter().post(KivraNotificationNames::NetworkReachable);
    ASSERT_TRUE(waitForAccepted("track", 3));
    ASSERT_TRUE(waitIdle(fresh));
    EXPECT_EQ(acceptedEvents(), (QStringList{"B", "C", "A"}));
    EXPECT_TRUE(fresh->unsentEvents().isEmpty());
    // Sent again with the properties of the moment, the stored medium kept.
    const QJsonObject resent = field(accepted("track").at(2), "body.properties").toObject();
    EXPECT_EQ(resent.value("n").toString(), "A");
    // The medium was part of the stored event, while "connection" below describes the moment of
    // sending.
    EXPECT_EQ(resent.value("campaign_medium").toString(), "menu");
    EXPECT_EQ(resent.value("connection").toString(), "WiFi");
}

// Runs the test above once per failure mode: an answer with an error status, and a connection cut
// without an answer.
INSTANTIATE_TEST_SUITE_P(RefusedOrCut, VeskSegmentClientOfflineTest, ::testing::Values("503", "drop"));

TEST_F(VeskSegmentClientTest, WhileUnreachableEventsGoStraightToTheStoreAndNothingIsSent)
{
    // The client has to exist before the notification is posted, since it learns of the change as
    // an observer.
    const auto client = shared();
    NotificationCenter::defaultCenter().post(KivraNotificationNames::NetworkUnreachable);
    EXPECT_FALSE(client->isReachable());
    shared()->trackEventForCurrentUser(QStringLiteral("one"));
    shared()->trackEventForCurrentUser(QStringLiteral("two"));
    // Checked without any wait: an event made while unreachable is stored within the call and
    // leaves nothing running.
    EXPECT_TRUE(shared()->isIdle());
    EXPECT_EQ(eventNames(shared()->unsentEvents()), (QStringList{"one", "two"}));
    // The connection was noted when the event was made, so the stored event still says "None"
    // after the network is back.
    EXPECT_EQ(shared()->unsentEvents().at(0).connection(), "None");

    NotificationCenter::defaultCenter().post(KivraNotificationNames::NetworkReachable);
    ASSERT_TRUE(waitForAccepted("track", 2));
    ASSERT_TRUE(waitIdle(shared()));
    EXPECT_EQ(acceptedEvents(), (QStringList{"one", "two"}));
    EXPECT_TRUE(shared()->unsentEvents().isEmpty());
    // Nothing went out while unreachable, not even to the report service.
    EXPECT_EQ(calls("track").size(), 2);
    // The report copies may arrive after the analytics calls, so they get their own wait before
    // the exact count.
    EXPECT_TRUE(waitForAccepted("report-event", 2));
    EXPECT_EQ(calls("report-event").size(), 2);
}

TEST_F(VeskSegmentClientTest, ADamagedStoreCountsAsEmptyAndIsReplacedOnTheNextSave)
{
    const auto event = VeskSegmentEvent::eventWithId(QStringLiteral("kept"), {{"k", "v"}});
    // Three kinds of damage: text that is no JSON, an object where a list belongs, and a proper
    // list whose entries, one without a name and one a number, are no events.
    for (const QByteArray& content :
         {QByteArray("not json"), QByteArray("{\"name\": \"x\"}"), QByteArray("[{\"properties\": {}}, 7]")}) {
        SCOPED_TRACE(content.toStdString());
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing writes the content out before the client opens the same file.
        file.close();
        // The same client is used for all three contents, so it has to read the file anew and not
        // remember the events of the round before.
        EXPECT_TRUE(shared()->unsentEvents().isEmpty());
        shared()->saveUnsentEvent(event);
        // Exactly one event: the damaged content has been replaced, not added to.
        EXPECT_EQ(shared()->unsentEvents(), QList<VeskSegmentEvent>{event});
    }
    // Removal takes out every equal event and nothing else.
    auto other = VeskSegmentEvent::eventWithId(QStringLiteral("kept"), {{"k", "v"}});
    // Name and properties equal those of the first event, so the time stamp is what makes the two
    // differ.
    other.setTimeStamp(QStringLiteral("1.000000"));
    // The equal events stand on both sides of the other one, so a removal that stopped at the
    // first match would leave one behind.
    shared()->saveArrayOfUnsentEvents({event, other, event});
    shared()->removeUnsetEvent(event);
    EXPECT_EQ(shared()->unsentEvents(), QList<VeskSegmentEvent>{other});
}

TEST_F(VeskSegmentClientTest, AnAlternateAddressReplacesTheSharedClientWhichThenIgnoresErrors)
{
    const auto root = VeskSegmentClient::rootClient();
    EXPECT_EQ(shared(), root);
    EXPECT_EQ(root->baseURL().toString(), api().toString() + "/analytics/v1/");

    // Neither call may create a client: an empty address means the stored one, and nothing is
    // stored yet.
    root->initAlternateAnalyticsClient(QString()); // the stored value: nothing happens
    root->initAlternateAnalyticsClient(QStringLiteral("not an address"));
    EXPECT_EQ(shared(), root);
    EXPECT_FALSE(root->ignoreErrors());

    // Without a trailing slash the paths still go below it.
    const QString alternate = api().toString() + "/analytics/v1";
    // Resolving a relative path against an address that ends in "v1" without a slash would replace
    // "v1". The base address therefore needs the slash that the last check of this test expects.
    shared()->initAlternateAnalyticsClient(alternate);
    const auto switched = shared();
    ASSERT_NE(switched, root);
    EXPECT_TRUE(switched->ignoreErrors());
    // The replaced root client ignores errors as well, so a call still running on it makes no
    // report either.
    EXPECT_TRUE(root->ignoreErrors());
    EXPECT_EQ(VeskPreferences::alternateAnalyticsApi(), alternate);
    // The address already in use makes no third client; the shared one stays the same object.
    switched->initAlternateAnalyticsClient(alternate);
    EXPECT_EQ(shared(), switched);

    // A failure on the alternate client stores the event but makes no error.
    failNext(QStringLiteral("/analytics/v1/track"), 422);
    shared()->trackEventForCurrentUser(QStringLiteral("lost once"));
    shared()->trackEventForCurrentUser(QStringLiteral("sent"));
    // One, not two, because the first event is refused by the prepared failure.
    ASSERT_TRUE(waitForAccepted("track", 1));
    ASSERT_TRUE(waitIdle(switched));
    EXPECT_EQ(acceptedEvents(), QStringList{"sent"});
    EXPECT_EQ(eventNames(shared()->unsentEvents()), QStringList{"lost once"});
    EXPECT_TRUE(analytics->errors().isEmpty());

    // After a restart the root client starts on the stored address.
    VeskSegmentClient::resetForTesting();
    // The root client itself now starts on the alternate address, since the address was written to
    // the preferences and outlived the reset.
    EXPECT_EQ(VeskSegmentClient::rootClient()->baseURL().toString(), alternate + "/");
}

// Plays two launches with one client. The flag for the install event sits in the user defaults, so
// the second launch must not send that event.
TEST_F(VeskSegmentClientTest, LaunchSendsStoredEventsThenTheInstallEventOnceAndAppLaunched)
{
    const auto account = VeskAccountController::sharedController().account();
    // First launch, nobody signed in: the install event is used up and lost.
    VeskAccountController::sharedController().setAccount(nullptr);
    shared()->sendAppLaunchedEvent();
    // The flag is set although nothing could be sent without an account.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(VeskPreferencesKeys::HasSentAppInstalledEvent));
    EXPECT_TRUE(shared()->isIdle());

    // Second launch, signed in, with an event left from before.
    VeskAccountController::sharedController().setAccount(account);
    // Put into the store directly, as if it had failed in an earlier run.
    shared()->saveUnsentEvent(VeskSegmentEvent::eventWithId(QStringLiteral("left over")));
    UserDefaults::standard().setBool(VeskPreferencesKeys::LaunchAtLogin, true);
    shared()->sendAppLaunchedEvent();
    ASSERT_TRUE(waitForAccepted("track", 2));
    ASSERT_TRUE(waitIdle(shared()));
    // The stored event goes ahead of the new one, and the absence of an install event shows that
    // the flag was respected.
    EXPECT_EQ(acceptedEvents(), (QStringList{"left over", "App Launched"}));
    const QJsonObject launched = field(accepted("track").at(1), "body.properties").toObject();
    // Both flags are sent as texts, not as JSON booleans.
    EXPECT_EQ(launched.value("logged").toString(), "true");
    EXPECT_EQ(launched.value("launch_at_login").toString(), "true");
    EXPECT_TRUE(shared()->unsentEvents().isEmpty());
}
