// The service's feature flags: first and later deliveries, paid and free
// accounts, no flags at all, unknown flags, and the "Copy Direct Link" entry.

#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesTestSupport.h"
#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

// Follows the service's feature flags from a delivery into the settings, the stored flag
// dictionary and the application menu. parseFeatureFlags() treats a delivery as the first while no
// flags are stored and then applies the known ones; once a dictionary is stored, even an empty
// one, only the direct-link and system-audio gates still move. Tests that need another first
// delivery therefore reset the settings and register the defaults again. The recording menu and
// the analytics recorder show the effects that leave the store.
class VeskPreferencesFlagsTest : public VeskPreferencesFixture
{
protected:
    // The base fixture goes first, then the defaults. Registration already stores
    // "recordVideoQuality", which is why tests that count stored keys expect that one.
    void SetUp() override
    {
        VeskPreferencesFixture::SetUp();
        VeskPreferences::registerDefaults();
    }

    // Flags as the push-channel client hands them over: decoded from JSON.
    static QVariantMap flags(const char* json)
    {
        // Values keep their JSON kind, so tests can pass numbers, text or null where a boolean is
        // expected. A typing error in the JSON gives an empty map, not a failure.
        return QJsonDocument::fromJson(json).object().toVariantMap();
    }

    bool directLinkEntryRemoved() const
    {
        // Held in a local so that begin() and end() belong to the same list.
        const auto removals = menu->removals();
        return std::any_of(removals.begin(), removals.end(), [](const RecordingMenu::Removal& r) {
            return r.menuTitle == "Item" && r.itemTitle == "Copy Direct Link";
        });
    }
};

TEST_F(VeskPreferencesFlagsTest, FirstDeliveryAppliesEveryKnownFlag)
{
    const struct
    {
        const char* flag;
        const char* key;
        // A function object, because most rows name an accessor while "instant_upload" needs a
        // lambda on the raw key: shouldUploadWithHLS() answers false even when true is stored.
        std::function<bool()> setting;
    } cases[] = {
        {"show_notifications_panel", "receiveInAppNotifications",
         VeskPreferences::shouldReceiveInAppNotifications},
        {"show_icon_in_dock", "showIconInDock", VeskPreferences::shouldShowIconInDock},
        {"show_screenshot_overlay", "showScreenshotOverlay", VeskPreferences::showScreenshotOverlay},
        {"show_recording_countdown", "showCountDownInHDRecordings", VeskPreferences::showCountDownOnHD},
        {"play_sound", "playUploadSound", VeskPreferences::shouldPlaySound},
        {"prize_steps", "veskShowPrizeSteps", VeskPreferences::shouldShowPrizeSteps},
        {"feature_direct_link", "copyDirectLinkEnabled", VeskPreferences::isCopyDirectLinkEnabled},
        {"client_system_audio", "systemAudioFeatureEnabled", VeskPreferences::isSystemAudioFeatureEnabled},
        {"client_meeting_prompt", "kivraAutoDetectedMeetings",
         VeskPreferences::notificationsAutodetectedMeetings},
        {"instant_upload", "uploadHLSVideo",
         [] { return UserDefaults::standard().boolForKey("uploadHLSVideo"); }},
    };
    // Both values are tried, so a setting that merely sits at its default cannot pass for an
    // applied flag.
    for (const bool value : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.flag << " = " << value);
            // Without the reset every case after the first would count as a later delivery, and
            // most flags would be ignored.
            TestEnvironment::resetSettings();
            VeskPreferences::registerDefaults();
            // Start from the opposite, so that a flag left unapplied shows.
            defaults().setBool(c.key, !value);

            // One flag at a time, so a setting that moves can only have been moved by its own
            // flag.
            VeskPreferences::parseFeatureFlags(QVariantMap{{c.flag, value}});
            EXPECT_EQ(c.setting(), value);
        }
    }
}

TEST_F(VeskPreferencesFlagsTest, LaterDeliveriesOnlyMoveTheFeatureGates)
{
    VeskPreferences::parseFeatureFlags(flags(R"({"play_sound": false, "feature_direct_link": true})"));
    EXPECT_FALSE(VeskPreferences::shouldPlaySound());
    EXPECT_TRUE(VeskPreferences::isCopyDirectLinkEnabled());
    EXPECT_FALSE(directLinkEntryRemoved());

    VeskPreferences::parseFeatureFlags(flags(R"({"play_sound": true, "feature_direct_link": false,
        "client_system_audio": false, "show_icon_in_dock": false, "client_meeting_prompt": false})"));
    // Still the false from the first delivery, although the second one said true.
    EXPECT_FALSE(VeskPreferences::shouldPlaySound());
    EXPECT_FALSE(VeskPreferences::isCopyDirectLinkEnabled());
    EXPECT_FALSE(VeskPreferences::isSystemAudioFeatureEnabled());
    // The registered true holds as well, because a later delivery no longer touches this setting.
    EXPECT_TRUE(VeskPreferences::shouldShowIconInDock());
    EXPECT_TRUE(VeskPreferences::notificationsAutodetectedMeetings());
    EXPECT_TRUE(directLinkEntryRemoved());
    // The newest dictionary is stored even where it is not applied, so the stored flag says true
    // here while the setting itself stays false.
    EXPECT_EQ(VeskPreferences::featureFlags()->value("play_sound"), QVariant(true));
}

TEST_F(VeskPreferencesFlagsTest, FlagsStoredAsEmptyDictionaryMakeTheNextDeliveryALaterOne)
{
    // The account controller stores no flags as an empty dictionary for an
    // account that already existed, so the service does not overwrite its settings.
    VeskPreferences::setFeatureFlags({});
    // An empty dictionary still counts as flags being present, so this false is not applied and
    // the registered true remains.
    VeskPreferences::parseFeatureFlags(flags(R"({"play_sound": false})"));
    EXPECT_TRUE(VeskPreferences::shouldPlaySound());
}

// Flags of other kinds are turned into booleans both for the settings and for storage: 0 and null
// become false, 1 and "yes" become true.
TEST_F(VeskPreferencesFlagsTest, FlagsAreKeptOnDiskAsBooleans)
{
    VeskPreferences::parseFeatureFlags(
        flags(R"({"play_sound": 0, "prize_steps": "yes", "beta_thing": null, "show_icon_in_dock": 1})"));
    EXPECT_FALSE(VeskPreferences::shouldPlaySound());
    EXPECT_TRUE(VeskPreferences::shouldShowPrizeSteps());
    EXPECT_TRUE(VeskPreferences::shouldShowIconInDock());

    UserDefaults::resetStandard();
    EXPECT_EQ(VeskPreferences::featureFlags(), QVariantMap({{"play_sound", false},
                                                            {"prize_steps", true},
                                                            {"beta_thing", false},
                                                            {"show_icon_in_dock", true}}));
    // Stored, so the next delivery is a later one even though one value was null.
    VeskPreferences::registerDefaults();
    VeskPreferences::parseFeatureFlags(flags(R"({"play_sound": true})"));
    EXPECT_FALSE(VeskPreferences::shouldPlaySound());
}

TEST_F(VeskPreferencesFlagsTest, WindowTitleNamingNeedsAPaidAccount)
{
    // The overlay is on by default, so it is switched off first to make a change visible.
    VeskPreferences::setShowScreenshotOverlay(false);
    // Counted after the setter above, which reports an event of its own.
    const auto eventsBefore = analytics->events().size();

    VeskPreferences::parseFeatureFlags(flags(R"({"window_title_naming": true})"));
    EXPECT_FALSE(VeskPreferences::showScreenshotOverlay());
    EXPECT_FALSE(VeskPreferences::shouldNameDropsUsingWindowTitles());
    EXPECT_EQ(analytics->events().size(), eventsBefore);

    TestEnvironment::resetSettings();
    VeskPreferences::registerDefaults();
    setProAccount(true);
    // Off again after the reset. This reports "off", so the "on" checked below has to come from
    // the flag.
    VeskPreferences::setShowScreenshotOverlay(false);
    VeskPreferences::parseFeatureFlags(flags(R"({"window_title_naming": true})"));
    EXPECT_TRUE(VeskPreferences::showScreenshotOverlay());
    EXPECT_TRUE(VeskPreferences::shouldNameDropsUsingWindowTitles());
    const auto events = analytics->events();
    // back() on an empty list is undefined, so an empty list must stop the test.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "Cell View Mode Changed");
    EXPECT_EQ(events.back().properties.value("showing-overlay"), "on");

    // Off for a paid account only turns naming off; the overlay stays.
    TestEnvironment::resetSettings();
    VeskPreferences::registerDefaults();
    // Naming starts switched on, otherwise the false below would show nothing.
    VeskPreferences::setShouldNameDropsUsingWindowTitles(true);
    VeskPreferences::parseFeatureFlags(flags(R"({"window_title_naming": false})"));
    EXPECT_TRUE(VeskPreferences::showScreenshotOverlay());
    EXPECT_FALSE(VeskPreferences::shouldNameDropsUsingWindowTitles());
}

TEST_F(VeskPreferencesFlagsTest, InstantUploadDefersToTheEarlierChoice)
{
    // The stored false under the earlier key outweighs the flag's true, and the outcome is written
    // to "uploadHLSVideo".
    defaults().setBool("uploadVideoWithHLS", false);
    VeskPreferences::parseFeatureFlags(flags(R"({"instant_upload": true})"));
    EXPECT_EQ(defaults().storedObjectForKey("uploadHLSVideo"), QVariant(false));
    EXPECT_FALSE(VeskPreferences::shouldUploadWithHLS());
}

TEST_F(VeskPreferencesFlagsTest, PrizeStepsAnnounceTheAchievement)
{
    int posts = 0;
    // The callback writes to a local by reference, so the observer is removed again before that
    // local goes away. The count is read without running an event loop, which means the notice has
    // to be delivered during the parse call itself.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        "VeskUserDidAchieveGreatThingsNotification", [&posts](const Notification& n) {
            ++posts;
            EXPECT_FALSE(n.object.isValid());
        });
    VeskPreferences::parseFeatureFlags(flags(R"({"prize_steps": true})"));
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(VeskPreferences::shouldShowPrizeSteps());
}

// No flags is different from an empty dictionary: nothing is stored, so the next real delivery
// still counts as the first. The menu is brought into line all the same, and with the feature off
// by default the entry goes.
TEST_F(VeskPreferencesFlagsTest, NoFlagsStoresAndAppliesNothing)
{
    VeskPreferences::parseFeatureFlags(std::nullopt);
    EXPECT_FALSE(VeskPreferences::featureFlags().has_value());
    EXPECT_TRUE(defaults().storedKeys() == QStringList{"recordVideoQuality"});
    EXPECT_TRUE(directLinkEntryRemoved());

    // With the feature on, the entry stays.
    menu = std::make_shared<RecordingMenu>();
    // The old recorder already holds a removal, so a fresh one is installed for the second half.
    ApplicationMenu::install(menu);
    VeskPreferences::setCopyDirectLinkEnabled(true);
    VeskPreferences::parseFeatureFlags(std::nullopt);
    EXPECT_FALSE(directLinkEntryRemoved());
}

TEST_F(VeskPreferencesFlagsTest, UnknownFlagsAreIgnored)
{
    const auto storedBefore = defaults().storedKeys();
    VeskPreferences::parseFeatureFlags(
        flags(R"({"open_in_browser": false, "no_such_flag": true, "": true})"));
    // The unknown flags change no setting, but the dictionary is stored as a whole, which adds
    // exactly one key.
    QStringList expected = storedBefore;
    expected << "veskFeatureFlags";
    expected.sort();
    QStringList stored = defaults().storedKeys();
    stored.sort();
    EXPECT_EQ(stored, expected);
}

TEST_F(VeskPreferencesFlagsTest, NoMenuInstalledIsNoFault)
{
    // The setting must still follow the flag when there is no menu to change.
    ApplicationMenu::install(nullptr);
    VeskPreferences::parseFeatureFlags(flags(R"({"feature_direct_link": false})"));
    EXPECT_FALSE(VeskPreferences::isCopyDirectLinkEnabled());
}

TEST_F(VeskPreferencesFlagsTest, MenuIsChangedOnTheMainThreadWhenFlagsArriveElsewhere)
{
    std::thread worker([] {
        VeskPreferences::parseFeatureFlags(QVariantMap{{"feature_direct_link", false}});
    });
    // Joined before reading, so the setting is already written. The menu change may still be
    // waiting for the main thread.
    worker.join();
    EXPECT_FALSE(VeskPreferences::isCopyDirectLinkEnabled());

    // The removal arrives through the main thread's event loop, so the loop has to run here. The
    // five-second limit turns a removal that never comes into a failure instead of a hang.
    QDeadlineTimer deadline(5000);
    while (menu->removals().empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const auto removals = menu->removals();
    // Exactly one removal is expected, and the size is asserted before the first element is used.
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].thread, QCoreApplication::instance()->thread());
}

// A direct-link flag that is not a boolean leaves the setting (and so the
// menus) as it was, with one log line.
TEST_F(VeskPreferencesFlagsTest, ADirectLinkFlagThatIsNotABooleanChangesNothing)
{
    // Runs over both starting values, so that neither a forced false nor a forced true goes
    // unnoticed. This flag is stricter than "play_sound", where 0 is accepted as false.
    for (const bool before : {false, true}) {
        for (const char* answer :
             {R"({"feature_direct_link": "yes"})", R"({"feature_direct_link": 1})",
              R"({"feature_direct_link": null})", R"({"feature_direct_link": [true]})"}) {
            SCOPED_TRACE(testing::Message() << answer << " over " << before);
            TestEnvironment::resetSettings();
            VeskPreferences::registerDefaults();
            VeskPreferences::setCopyDirectLinkEnabled(before);
            // Made anew for each case and only after the setup, so it counts the lines of this one
            // delivery.
            LogCapture log;
            VeskPreferences::parseFeatureFlags(flags(answer));
            EXPECT_EQ(VeskPreferences::isCopyDirectLinkEnabled(), before);
            EXPECT_EQ(log.startingWith(QStringLiteral("[flags] feature_direct_link is not a boolean")).size(),
                      1);
        }
    }
}
