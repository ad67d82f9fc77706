// Accessors of the settings store: derived answers, values fixed up on reading,
// setters with side effects, and what reaches the defaults file.

#include "foundation/VeskPreferences.h"
#include "foundation/RequestVideoFeature.h"
#include "foundation/VeskPreferencesTestSupport.h"
#include "platform/BuildInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <gtest/gtest.h>

namespace {
// Collects the notifications of one name while it lives.
class NotificationRecorder
{
public:
    // The callback holds a pointer to this object, so the object must stay where it is until the
    // destructor has removed the observer.
    explicit NotificationRecorder(const QString& name)
        : m_token(NotificationCenter::defaultCenter().addObserver(
              name, [this](const Notification& n) { received.push_back(n); }))
    {
    }
    ~NotificationRecorder() { NotificationCenter::defaultCenter().removeObserver(m_token); }
    // A copy would own the same token and remove the observer a second time, while the callback
    // kept filling the first object's list.
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    std::vector<Notification> received;

private:
    // Declared after the list, because members are built in order of declaration: the list has to
    // exist before an observer can append to it.
    NotificationCenter::Token m_token;
};

// The defaults file as JSON, read straight from disk.
QJsonObject fileContents()
{
    // Bypasses the store in memory, so only values already written out are seen. With no file the
    // result is an empty object, and comparisons with a real value fail.
    QFile file(UserDefaults::standardPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Repeats the registered order, with 13 in fourth place.
QList<int> defaultActions()
{
    return {1, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12};
}
} // namespace

class VeskPreferencesTest : public VeskPreferencesFixture
{
protected:
    // Defaults are registered for every test here, so an accessor with nothing stored answers the
    // registered value. Tests looking for a missing value therefore use a key without a default or
    // ask the store directly.
    void SetUp() override
    {
        VeskPreferencesFixture::SetUp();
        VeskPreferences::registerDefaults();
    }
};

// --- Derived answers

TEST_F(VeskPreferencesTest, CopyContentTypeHidesDirectLinkWhileFeatureIsOff)
{
    // Only the stored 2 depends on the feature: it is answered as 0 while the feature is off.
    // Every other value passes through unchanged.
    const struct
    {
        int stored;
        bool directLinkFeature;
        int answered;
    } cases[] = {
        {2, false, 0}, {2, true, 2}, {0, false, 0}, {1, false, 1}, {3, false, 3}, {4, false, 4}, {4, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " feature " << c.directLinkFeature);
        VeskPreferences::setCopyDirectLinkEnabled(c.directLinkFeature);
        // The 2 is stored even while the feature is off, so the choice comes back once the feature
        // is on.
        VeskPreferences::setCopyContentType(c.stored);
        EXPECT_EQ(VeskPreferences::copyContentType(), c.answered);
        EXPECT_EQ(defaults().integerForKey("copyLinkType"), c.stored); // reading changes nothing
    }
}

// An action of 0 opens the browser. Where a kind follows one of the actions, the other one is
// usually set the opposite way, so mixing the two up gives the wrong answer: type 3 with actions
// 1/0 opens, with 0/1 it does not.
TEST_F(VeskPreferencesTest, OpenBrowserFollowsTheActionOfTheUploadKind)
{
    const struct
    {
        int type;
        int screenshotAction;
        int videoAction;
        bool opens;
    } cases[] = {
        // Kinds that never open the browser, whatever the actions hold.
        {0, 0, 0, false},
        {4, 0, 0, false},
        {7, 0, 0, false},
        {8, 0, 0, false},
        {10, 0, 0, false},
        {-1, 0, 0, false},
        // Images follow the screenshot action.
        {1, 0, 1, true},
        {2, 0, 1, true},
        {5, 0, 1, true},
        {6, 0, 1, true},
        {5, 1, 0, false},
        {1, 2, 0, false},
        // Videos follow the video action.
        {3, 1, 0, true},
        {9, 1, 0, true},
        {3, 0, 1, false},
        {9, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " actions " << c.screenshotAction << "/" << c.videoAction);
        VeskPreferences::setScreenshotAction(c.screenshotAction);
        VeskPreferences::setVideoAction(c.videoAction);
        EXPECT_EQ(VeskPreferences::shouldOpenBrowserForType(c.type), c.opens);
    }
    // The same setting also drives the annotation window: 1 opens it, 2 does not.
    VeskPreferences::setScreenshotAction(1);
    EXPECT_TRUE(VeskPreferences::shouldOpenImageInAnnotationWindowWhenReady());
    VeskPreferences::setScreenshotAction(2);
    EXPECT_FALSE(VeskPreferences::shouldOpenImageInAnnotationWindowWhenReady());
}

TEST_F(VeskPreferencesTest, LiveSegmentUploadStaysOffButTheChoiceIsKept)
{
    VeskPreferences::setShouldUploadWithHLS(true);
    // The answer is false although true was just stored; the choice itself is only visible in the
    // store.
    EXPECT_FALSE(VeskPreferences::shouldUploadWithHLS());
    EXPECT_EQ(defaults().storedObjectForKey("uploadHLSVideo"), QVariant(true));
}

TEST_F(VeskPreferencesTest, SmallTablesOfNamesAndKeys)
{
    // Index 2 is a gap between "medium" and "max" and gets the same name as values out of range.
    // Registration likewise never leaves a stored 2 in place.
    const std::pair<int, const char*> qualities[] = {{0, "high"}, {1, "medium"},    {2, "undefined"},
                                                     {3, "max"},  {4, "undefined"}, {-1, "undefined"}};
    for (const auto& [index, name] : qualities)
        EXPECT_EQ(VeskPreferences::qualityString(index), name) << index;

    // Full screen uses the plain key and a region the same key with "Region" added. These are keys
    // of stored data, so a changed spelling would lose positions already saved.
    EXPECT_EQ(VeskPreferences::cameraFloatingPositionKeyForFullScreen(true), "lastCameraFloatingPosition");
    EXPECT_EQ(VeskPreferences::cameraFloatingPositionKeyForFullScreen(false),
              "lastCameraFloatingPositionRegion");
    EXPECT_EQ(VeskPreferences::recordingControlsFrameKeyForFullScreen(true), "RecordingScreenWindowFrame");
    EXPECT_EQ(VeskPreferences::recordingControlsFrameKeyForFullScreen(false),
              "RecordingScreenWindowFrameRegion");
    EXPECT_EQ(VeskPreferences::recordingControlsScreenKeyForFullScreen(true), "RecordingScreen");
    EXPECT_EQ(VeskPreferences::recordingControlsScreenKeyForFullScreen(false), "RecordingScreenRegion");
}

TEST_F(VeskPreferencesTest, GifRecordingsKeepTheirOwnFormat)
{
    // The second argument picks the key: 1 is the GIF kind, while 0 and 2 write to the same key.
    // The 9 therefore replaces the 7 and the GIF's 4 is left alone.
    VeskPreferences::setRecordingFormat(4, 1);
    VeskPreferences::setRecordingFormat(7, 0);
    VeskPreferences::setRecordingFormat(9, 2); // every kind but GIF shares one key
    EXPECT_EQ(defaults().integerForKey("recordingFormatGif"), 4);
    EXPECT_EQ(defaults().integerForKey("recordingFormat"), 9);
    EXPECT_EQ(VeskPreferences::recordingFormatWith(1), 4);
    EXPECT_EQ(VeskPreferences::recordingFormatWith(0), 9);
}

TEST_F(VeskPreferencesTest, ReviewIsOfferedEveryFifthUpload)
{
    for (int uploads = 0; uploads <= 10; ++uploads) {
        SCOPED_TRACE(uploads);
        // Asked before the count goes up, so the counter equals the loop variable: 0, 5 and 10
        // offer a review, and a fresh installation with no uploads does too.
        EXPECT_EQ(VeskPreferences::shouldShowReview(), uploads % 5 == 0);
        VeskPreferences::incrementNumberOfSuccesfulUploads();
    }
    // Eleven rounds, from 0 to 10. The file is read without restarting the store, so the count
    // must already have been written.
    EXPECT_EQ(fileContents().value("veskNumberOfSuccesfulUploads").toInt(), 11);
}

// --- Values fixed up or marked on reading

TEST_F(VeskPreferencesTest, AppInstalledEventIsSentOnlyOnce)
{
    // Asking has a side effect: the first call answers false and sets the mark, so the same
    // question answers true right afterwards. Only one caller ever gets the false.
    EXPECT_FALSE(VeskPreferences::hasSentAppInstalledEvent());
    EXPECT_TRUE(VeskPreferences::hasSentAppInstalledEvent());
    // Marked on disk at once: a crash right after must not send it again.
    EXPECT_EQ(fileContents().value("hasSentAppInstalledEvent"), QJsonValue(true));
}

TEST_F(VeskPreferencesTest, OrganisationIdentifierIsAlwaysText)
{
    // The answer is also written back as text. A real 42.0 becomes "42" without a fraction, an
    // empty text stays empty, and a list that cannot be a number becomes "0".
    const struct
    {
        const char* name;
        QVariant stored;
        QString answered;
    } cases[] = {
        {"nothing stored", {}, "0"}, {"number", 42, "42"},   {"real number", 42.0, "42"},
        {"text", "org-7", "org-7"},  {"empty text", "", ""}, {"no number at all", QVariantList{1, 2}, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults().setObject("currentOrganizationId", c.stored);
        EXPECT_EQ(VeskPreferences::currentOrganizationId(), c.answered);
        // The stored value must have been replaced by the text, so a number is gone after the
        // first read.
        EXPECT_EQ(defaults().storedObjectForKey("currentOrganizationId"), QVariant(c.answered));
    }
}

TEST_F(VeskPreferencesTest, LimitPromptIsOnUntilTurnedOff)
{
    EXPECT_TRUE(VeskPreferences::shouldPromptOnLimitReached());
    // This key has no registered default; the true was stored by the read above.
    EXPECT_EQ(defaults().storedObjectForKey("shouldPromptOnLimitReached"), QVariant(true));
    // A stored false has to survive the next read, which fills in true only when there is nothing
    // stored.
    defaults().setBool("shouldPromptOnLimitReached", false);
    EXPECT_FALSE(VeskPreferences::shouldPromptOnLimitReached());
}

// While the feature is new, 13 is taken out wherever it stands and put back in fourth place. Lists
// shorter than four are left alone. From {13, 1, 13, 2, 13} the removal leaves {1, 2}, too short
// for a fourth place, so 13 goes to the end: {1, 2, 13}.
TEST_F(VeskPreferencesTest, RequestContentActionIsAnsweredFourthWhileNew)
{
    const struct
    {
        const char* name;
        QList<int> stored;
        QList<int> answered;
    } cases[] = {
        {"default list", defaultActions(), defaultActions()},
        {"13 further back", {1, 2, 3, 4, 13}, {1, 2, 3, 13, 4}},
        {"13 in front", {13, 1, 2, 3, 4}, {1, 2, 3, 13, 4}},
        {"13 missing", {1, 2, 3, 4}, {1, 2, 3, 13, 4}},
        {"fewer than four", {1, 2, 3}, {1, 2, 3}},
        {"several 13s", {13, 1, 13, 2, 13}, {1, 2, 13}},
        {"list shrinks below the place", {13, 13, 13, 1}, {1, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument says whether the user made the arrangement. It is false here,
        // because a list arranged by the user is answered as it stands.
        VeskPreferences::setActions(c.stored, false);
        EXPECT_EQ(VeskPreferences::actions(), c.answered);
        QList<int> stored;
        // Read element by element from the store, since actions() would give the rearranged list.
        for (const QVariant& v : defaults().arrayForKey("veskSaveActions"))
            stored << v.toInt();
        EXPECT_EQ(stored, c.stored) << "reading must not change the stored list";
    }
}

TEST_F(VeskPreferencesTest, RequestContentActionStaysWhereUserOrOnboardingLeftIt)
{
    const QList<int> arranged{1, 2, 3, 4, 13};

    // With the feature no longer new, 13 stays at the end even though the user has not arranged
    // anything.
    RequestVideoFeature().setIsNewFeature(false);
    VeskPreferences::setActions(arranged, false);
    EXPECT_EQ(VeskPreferences::actions(), arranged);

    // New again, so from here on only the user's own arrangement keeps 13 in last place.
    RequestVideoFeature().setIsNewFeature(true);
    VeskPreferences::setActions(arranged, true);
    EXPECT_EQ(VeskPreferences::actions(), arranged);
    // A later arrangement by the program does not forget that the user arranged it.
    VeskPreferences::setActions(arranged, false);
    EXPECT_TRUE(defaults().boolForKey("veskSaveActionsUserSet"));
    EXPECT_EQ(VeskPreferences::actions(), arranged);
}

// --- Lists and dates

TEST_F(VeskPreferencesTest, OnboardingIsShownOncePerAccount)
{
    // The list under "shouldShowOnboarding" holds the accounts that have already seen it, the
    // reverse of what the key suggests: an address in the list answers false.
    EXPECT_TRUE(VeskPreferences::shouldShowOnboardingToMail("a@example.com"));
    VeskPreferences::setOnboardingViewedFor("a@example.com");
    // Marking the same account twice must leave a single entry.
    VeskPreferences::setOnboardingViewedFor("a@example.com");
    VeskPreferences::setOnboardingViewedFor("b@example.com");
    EXPECT_EQ(defaults().stringArrayForKey("shouldShowOnboarding"),
              QStringList({"a@example.com", "b@example.com"}));
    EXPECT_FALSE(VeskPreferences::shouldShowOnboardingToMail("a@example.com"));

    // Asking for the onboarding again takes the address out of the list and leaves the others in
    // place.
    VeskPreferences::setShouldShowOnboardingToMail("a@example.com");
    EXPECT_TRUE(VeskPreferences::shouldShowOnboardingToMail("a@example.com"));
    EXPECT_FALSE(VeskPreferences::shouldShowOnboardingToMail("b@example.com"));
    UserDefaults::resetStandard();
    EXPECT_EQ(defaults().stringArrayForKey("shouldShowOnboarding"), QStringList({"b@example.com"}));
}

TEST_F(VeskPreferencesTest, UpdatesAreDeferredOnlyUntilTheDate)
{
    // With no date stored nothing is deferred. A date one hour ahead defers, and one a second in
    // the past no longer does, so the deferral ends by itself without the key being cleared.
    EXPECT_FALSE(VeskPreferences::appUpdatesAreDeferred());
    VeskPreferences::preventAppUpdateUntil(QDateTime::currentDateTimeUtc().addSecs(3600));
    EXPECT_TRUE(VeskPreferences::appUpdatesAreDeferred());
    VeskPreferences::preventAppUpdateUntil(QDateTime::currentDateTimeUtc().addSecs(-1));
    EXPECT_FALSE(VeskPreferences::appUpdatesAreDeferred());
}

TEST_F(VeskPreferencesTest, InstallationIdentifierIsMadeOnce)
{
    VeskPreferences::registerApplicationUniqueIdentifer();
    const QString identifier = VeskPreferences::applicationUniqueIdentifer();
    // Text that cannot be read as an identifier gives a null one, so this checks the form and not
    // only that there is some text.
    EXPECT_FALSE(QUuid::fromString(identifier).isNull());
    EXPECT_EQ(identifier, identifier.toUpper());
    // Thirty-two hex digits and four hyphens; with braces around it the length would be 38.
    EXPECT_EQ(identifier.size(), 36);

    // The second call must find the stored identifier and keep it, and the restart then shows that
    // it came from the file.
    VeskPreferences::registerApplicationUniqueIdentifer();
    UserDefaults::resetStandard();
    EXPECT_EQ(VeskPreferences::applicationUniqueIdentifer(), identifier);
}

TEST_F(VeskPreferencesTest, SaveAndUpdateDatesReachTheFile)
{
    // Fixes the version that save() records, so the result does not depend on the build.
    BuildInfo::overrideInfoValue("CFBundleShortVersionString", "9.8.7");
    VeskPreferences::save();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    VeskPreferences::setLastUpdatedDate();
    VeskPreferences::setLastUpdatedBuild(4321);

    UserDefaults::resetStandard();
    EXPECT_EQ(VeskPreferences::lastVersion(), "9.8.7");
    EXPECT_EQ(VeskPreferences::lastUpdatedBuild(), 4321);
    const QDateTime updated = VeskPreferences::lastUpdatedDate();
    // Needed before the comparison: msecsTo() gives 0 for an invalid date, which would count as a
    // perfect match.
    ASSERT_TRUE(updated.isValid());
    // The date is set just after the reference time was taken, so five seconds leave room for a
    // slow machine.
    EXPECT_LE(qAbs(updated.msecsTo(before)), 5000);
}

// --- Setters with side effects

TEST_F(VeskPreferencesTest, TurningOverlayOffReportsItAndStopsWindowTitleNaming)
{
    VeskPreferences::setShouldNameDropsUsingWindowTitles(true);

    // Switching the overlay off takes window-title naming with it.
    VeskPreferences::setShowScreenshotOverlay(false);
    EXPECT_FALSE(VeskPreferences::showScreenshotOverlay());
    EXPECT_FALSE(VeskPreferences::shouldNameDropsUsingWindowTitles());

    // Naming can be switched on while the overlay is off. Turning the overlay on afterwards leaves
    // it as it is, so only the off direction has this side effect.
    VeskPreferences::setShouldNameDropsUsingWindowTitles(true);
    VeskPreferences::setShowScreenshotOverlay(true);
    EXPECT_TRUE(VeskPreferences::shouldNameDropsUsingWindowTitles());

    const auto events = analytics->events();
    // Two events for two overlay calls; the naming setter reports nothing of its own.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "Cell View Mode Changed");
    EXPECT_EQ(events[0].source, "preferences");
    EXPECT_EQ(events[0].properties, QVariantMap({{"showing-overlay", "off"}}));
    EXPECT_EQ(events[1].properties, QVariantMap({{"showing-overlay", "on"}}));
    EXPECT_EQ(fileContents().value("showScreenshotOverlay"), QJsonValue(true));
}

TEST_F(VeskPreferencesTest, InAppNotificationsSwitchPostsTheIconNotice)
{
    NotificationRecorder recorder("ShowHideNotificationIcon");
    VeskPreferences::setShouldReceiveInAppNotifications(false);
    // The size is asserted first because the entry is used directly below. The new state travels
    // in userInfo and the object stays empty.
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_FALSE(recorder.received[0].object.isValid());
    EXPECT_EQ(recorder.received[0].userInfo, QVariantMap({{"shouldShow", false}}));
    EXPECT_EQ(fileContents().value("receiveInAppNotifications"), QJsonValue(false));
}

TEST_F(VeskPreferencesTest, SoundSwitchPostsOnlyOnChange)
{
    NotificationRecorder recorder("audioMutedStatusChanged");
    VeskPreferences::setRecordWithSound(true); // already on (registered default)
    EXPECT_TRUE(recorder.received.empty());
    // The new value is compared with what the store answers, registered default included. Setting
    // true over the default true therefore neither posts nor stores anything.
    EXPECT_FALSE(defaults().hasStoredValue("recordWithSound"));

    VeskPreferences::setRecordWithSound(false);
    ASSERT_EQ(recorder.received.size(), 1u);
    // Here the new state is the notification's object, not an entry in userInfo as with the icon
    // notice.
    EXPECT_EQ(recorder.received[0].object, QVariant(false));
    EXPECT_EQ(fileContents().value("recordWithSound"), QJsonValue(false));

    // The same value a second time posts nothing, so the count stays at one.
    VeskPreferences::setRecordWithSound(false);
    EXPECT_EQ(recorder.received.size(), 1u);
}

TEST_F(VeskPreferencesTest, SystemAudioFeatureOffAlsoTurnsSystemAudioOff)
{
    VeskPreferences::setSystemAudioEnabled(true);
    VeskPreferences::setSystemAudioFeatureEnabled(true);
    EXPECT_TRUE(VeskPreferences::systemAudioEnabled());
    // The feature gate overrides the user's own switch: system audio was turned on above and must
    // be off once the feature goes.
    VeskPreferences::setSystemAudioFeatureEnabled(false);
    EXPECT_FALSE(VeskPreferences::isSystemAudioFeatureEnabled());
    EXPECT_FALSE(VeskPreferences::systemAudioEnabled());
}

// --- Folders

TEST_F(VeskPreferencesTest, AutosaveFolderSwitchesAutosave)
{
    const QString folder = TestEnvironment::root() + "/home/Drops";
    ASSERT_TRUE(QDir().mkpath(folder));

    // Setting a usable folder does two things at once: it keeps the path and switches autosave on.
    VeskPreferences::setAutosaveURL(QUrl::fromLocalFile(folder));
    EXPECT_TRUE(VeskPreferences::shouldAutosaveDrops());
    EXPECT_EQ(VeskPreferences::autosaveURL(), QUrl::fromLocalFile(folder));
    UserDefaults::resetStandard();
    EXPECT_EQ(VeskPreferences::autosaveURL(), QUrl::fromLocalFile(folder));
    // The folder is stored as the UTF-8 bytes of its path, not as text.
    EXPECT_EQ(defaults().dataForKey("autosaveDestinationFolder"), folder.toUtf8());

    // Four ways to be unusable: an empty address, a folder that does not exist, an address that is
    // not local, and the path of the defaults file, which is no folder.
    const QUrl unusable[] = {QUrl(), QUrl::fromLocalFile(folder + "/missing"),
                             QUrl("https://example.com/drops"),
                             QUrl::fromLocalFile(UserDefaults::standardPath())};
    for (const QUrl& url : unusable) {
        SCOPED_TRACE(url.toString().toStdString());
        // The good folder is set again before each bad one, so every case has to switch autosave
        // off itself instead of inheriting that from the case before.
        VeskPreferences::setAutosaveURL(QUrl::fromLocalFile(folder));
        VeskPreferences::setAutosaveURL(url);
        EXPECT_FALSE(VeskPreferences::shouldAutosaveDrops());
        // A stored false takes the place of the path, so the key exists but names no folder.
        EXPECT_EQ(defaults().storedObjectForKey("autosaveDestinationFolder"), QVariant(false));
        EXPECT_TRUE(VeskPreferences::autosaveURL().isEmpty());
    }
}

TEST_F(VeskPreferencesTest, AutosaveFolderThatWentAwayAnswersNothing)
{
    const QString folder = TestEnvironment::root() + "/home/Gone";
    ASSERT_TRUE(QDir().mkpath(folder));
    VeskPreferences::setAutosaveURL(QUrl::fromLocalFile(folder));
    // The stored path is still there, so an empty answer means the folder is checked on every read
    // and not only when it is set.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(VeskPreferences::autosaveURL().isEmpty());
}

TEST_F(VeskPreferencesTest, ScreenshotsFolderIsKeptAndFailuresAreLogged)
{
    // Keeps the last 16 lines in memory. It is added before the first setter, so that the check
    // for silence after a successful call means something.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    Log::addSink(sink);
    const QString folder = TestEnvironment::root() + "/home/Screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));

    VeskPreferences::setScreenshotsURL(QUrl::fromLocalFile(folder));
    EXPECT_EQ(VeskPreferences::screenshotsURL(), QUrl::fromLocalFile(folder));
    EXPECT_TRUE(sink->last_formatted().empty());

    // A folder that cannot be kept clears the key.
    VeskPreferences::setScreenshotsURL(QUrl::fromLocalFile(folder + "/missing"));
    // Unlike the autosave folder, which leaves a stored false behind, a screenshots folder that
    // cannot be kept removes its key.
    EXPECT_FALSE(defaults().hasStoredValue("screenshotsURL"));

    VeskPreferences::setScreenshotsURL(QUrl::fromLocalFile(folder));
    // The folder goes away after it was kept, so the failure belongs to the read and gives the
    // second message, not the first.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(VeskPreferences::screenshotsURL().isEmpty());

    Log::flush();
    // The lines are taken out as a copy, so the sink can be removed before they are searched.
    const auto lines = sink->last_formatted();
    Log::removeSink(sink);
    const auto contains = [&lines](const char* text) {
        // Only the fixed start of each message is looked for, as the rest depends on the error.
        return std::any_of(lines.begin(), lines.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(contains("error setting screenshots url: "));
    EXPECT_TRUE(contains("error resolving bookmark: "));
}

// --- Positions and archived values

TEST_F(VeskPreferencesTest, WindowPositionsAreKeptAsTextPerRecordingKind)
{
    EXPECT_FALSE(VeskPreferences::hasLastCameraFloatingPositionForFullScreen(true));
    // With nothing stored the answer is the origin, the same as for a window really placed there.
    // Callers need the has-question to tell the two apart.
    EXPECT_EQ(VeskPreferences::lastCameraFloatingPositionForFullScreen(true), QPointF(0, 0));
    EXPECT_EQ(VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(false), QRectF());

    // The full-screen and region positions get different values, so that one overwriting the other
    // would show. The negative, fractional and very large numbers have to survive the way through
    // text.
    VeskPreferences::setLastCameraFloatingPosition(QPointF(10, 20.5), true);
    VeskPreferences::setLastCameraFloatingPosition(QPointF(-3, 4), false);
    VeskPreferences::setLastCameraOnlyWindowPosition(QPointF(0.1, 1e6));
    VeskPreferences::setLastRecordingControlsWindowFrame(QRectF(1, 2, 300, 40.25), "HDMI-1", true);
    VeskPreferences::setLastRecordingControlsWindowFrame(QRectF(5, 6, 7, 8), "eDP-1", false);

    // Whole numbers are written without a fraction, 10 and not 10.0. A frame nests its origin and
    // size as two pairs.
    EXPECT_EQ(defaults().stringForKey("lastCameraFloatingPosition"), "{10, 20.5}");
    EXPECT_EQ(defaults().stringForKey("RecordingScreenWindowFrame"), "{{1, 2}, {300, 40.25}}");
    EXPECT_TRUE(VeskPreferences::hasLastCameraFloatingPositionForFullScreen(true));
    EXPECT_TRUE(VeskPreferences::hasLastCameraOnlyWindowPosition());

    UserDefaults::resetStandard(); // the frame setter flushes everything stored so far
    EXPECT_EQ(VeskPreferences::lastCameraFloatingPositionForFullScreen(true), QPointF(10, 20.5));
    EXPECT_EQ(VeskPreferences::lastCameraFloatingPositionForFullScreen(false), QPointF(-3, 4));
    EXPECT_EQ(VeskPreferences::lastCameraOnlyWindowPosition(), QPointF(0.1, 1e6));
    EXPECT_EQ(VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(true), QRectF(1, 2, 300, 40.25));
    EXPECT_EQ(VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(false), QRectF(5, 6, 7, 8));
    // The frame setter also keeps the name of the screen, again separately for full screen and
    // region.
    EXPECT_EQ(VeskPreferences::lastRecordingScreenForFullScreen(true), "HDMI-1");
    EXPECT_EQ(VeskPreferences::lastRecordingScreenForFullScreen(false), "eDP-1");
}

// Numbers are taken in order and missing ones count as 0: "{7}" gives x 7 and y 0. A point read
// from a frame's text uses the first two numbers, and 3e2 is read as 300. Text without numbers
// gives the origin or an empty frame.
TEST_F(VeskPreferencesTest, PositionTextIsReadLeniently)
{
    const struct
    {
        const char* text;
        QPointF point;
        QRectF rect;
    } cases[] = {
        {"{1, 2}", {1, 2}, {1, 2, 0, 0}},
        {"{{1.5, -2}, {3e2, 4}}", {1.5, -2}, {1.5, -2, 300, 4}},
        {"{7}", {7, 0}, {7, 0, 0, 0}},
        {"nonsense", {0, 0}, {}},
        {"", {0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        defaults().setString("lastCameraOnlyWindowPosition", c.text);
        // The same text goes under a point key and a frame key, so each case checks both readers.
        defaults().setString("RecordingScreenWindowFrameRegion", c.text);
        EXPECT_EQ(VeskPreferences::lastCameraOnlyWindowPosition(), c.point);
        EXPECT_EQ(VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(false), c.rect);
    }
    // A value that is not text is no position.
    defaults().setInteger("lastCameraOnlyWindowPosition", 12);
    EXPECT_FALSE(VeskPreferences::hasLastCameraOnlyWindowPosition());
}

TEST_F(VeskPreferencesTest, CustomExpiryIsKeptAsArchivedBytes)
{
    EXPECT_FALSE(VeskPreferences::expirationCustomSetting().has_value());
    // Bytes 00 01, "expiry", FF (written apart: "\x01e" would be one escape).
    const QByteArray archived = QByteArray::fromHex("0001") + "expiry" + QByteArray::fromHex("ff");
    // The bytes contain a zero and an FF, which is not valid UTF-8, so storing them as text
    // anywhere along the way would change them.
    VeskPreferences::setExpirationCustomSetting(archived);
    UserDefaults::resetStandard();
    EXPECT_EQ(VeskPreferences::expirationCustomSetting(), archived);

    // Text is not accepted in place of bytes; the answer is nothing, not the text's own bytes.
    defaults().setString("expirationCustomSetting", "not data");
    EXPECT_FALSE(VeskPreferences::expirationCustomSetting().has_value());
}

// --- Persistence

TEST_F(VeskPreferencesTest, ValuesSurviveARestartWithTheirTypes)
{
    VeskPreferences::setShouldPlaySound(false); // flushes
    VeskPreferences::setCurrentUserId(7);       // written later or at exit
    VeskPreferences::setUploadSoundName("Pop"); // written later or at exit
    VeskPreferences::setAutouploadScreenshotsRemindDate(
        QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
    VeskPreferences::setFeatureFlags({{"play_sound", false}});

    // Stands in for leaving and starting the program, so the values not yet flushed must reach the
    // file now.
    UserDefaults::resetStandard();
    // Registered again as at every start. The stored false must win over the registered true for
    // the sound.
    VeskPreferences::registerDefaults();
    EXPECT_FALSE(VeskPreferences::shouldPlaySound());
    EXPECT_EQ(VeskPreferences::lastUserId(), 7);
    EXPECT_EQ(VeskPreferences::uploadSoundName(), "Pop");
    EXPECT_EQ(VeskPreferences::autouploadScreenshotsRemindDate(),
              QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(VeskPreferences::featureFlags(), QVariantMap({{"play_sound", false}}));

    // The raw file is checked as well, because the accessors could hide a value kept in the wrong
    // kind. JSON has a single number type, so a whole number also reports itself as a double.
    const QJsonObject file = fileContents();
    EXPECT_TRUE(file.value("playUploadSound").isBool());
    EXPECT_TRUE(file.value("veskLastUserId").isDouble());
    // The key is spelt this way in the stored data, and correcting it would lose dates already
    // saved. A date is kept as an object with "$date" holding UTC text with milliseconds, which
    // sets it apart from ordinary text.
    EXPECT_EQ(file.value("utouploadScreenshotsRemindDate").toObject().value("$date").toString(),
              "2030-01-02T03:04:05.000Z");
    EXPECT_FALSE(file.contains("copyLinkToClipboard")) << "registered defaults stay out of the file";
}
