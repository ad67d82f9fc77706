// Registered defaults, default shortcuts and the paid-plan rules of the settings
// store. Keys are spelt out here on purpose: they are stored data.

#include "foundation/Shortcut.h"
#include "foundation/URLs.h"
#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Pins down what the settings store answers before the user has chosen anything, and how the paid
// plan changes the recording quality. The tests go in through the static VeskPreferences accessors
// and through defaults(), the keyed store behind them, so a value written on one side is checked
// on the other. A test that depends on the plan calls setProAccount() before the call under test,
// because the quality is corrected while defaults are registered or the quality is read. Loops
// over cases reset the settings first, so that no stored key leaks into the next case.
class VeskPreferencesDefaultsTest : public VeskPreferencesFixture
{
};

namespace {
// Same kind as well as same value: a boolean must not come back as the number 1.
bool sameValue(const QVariant& actual, const QVariant& expected)
{
    // The kind of the expected value decides the comparison, since the table below is written with
    // plain C++ literals while the store answers with its own kinds.
    switch (expected.typeId()) {
    case QMetaType::Bool:
        return actual.typeId() == QMetaType::Bool && actual.toBool() == expected.toBool();
    // A whole number comes back as 64 bits: the literal 2 is an Int here and matches only a
    // LongLong 2, so neither a boolean nor the text "2" gets through.
    case QMetaType::Int:
        return actual.typeId() == QMetaType::LongLong && actual.toLongLong() == expected.toLongLong();
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return actual.typeId() == QMetaType::QString && actual.toString() == expected.toString();
    case QMetaType::QVariantList: {
        const QVariantList a = actual.toList();
        const QVariantList e = expected.toList();
        // The kind is checked as well as the length because toList() on something that is not a
        // list gives an empty list, which would otherwise equal an expected empty list.
        if (actual.typeId() != QMetaType::QVariantList || a.size() != e.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Elements follow the same rule as top-level values, so the 13 in a list of actions
            // must be a LongLong 13 at the same position.
            if (!sameValue(a.at(i), e.at(i)))
                return false;
        }
        return true;
    }
    // A kind without a case above fails instead of passing unseen. A new default that is a real
    // number or a map needs its own case first.
    default:
        return false;
    }
}
} // namespace

// Works in both directions: every listed entry must be registered with the right kind and value,
// and at the end the complete key lists must match, so a default that is registered but not listed
// fails too.
TEST_F(VeskPreferencesDefaultsTest, RegistersEveryDefaultAndShortcutLetterForLetter)
{
    // The order is part of the default: 13 stands fourth, between 3 and 4, and sameValue()
    // compares position by position.
    const QVariantList actions{1, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const QVariantMap expected{
        {"showIconInDock", true},
        {"shouldShowLaunchAtLogin", true},
        {"hasSentAppInstalledEvent", false},
        {"alternateAnalyticsApi", ""},
        {"UserAgent", URLs::userAgent()},
        {"VeskEndpointEnvironment", "prod"},
        {"veskShowPrizeSteps", false},
        {"shouldShowOnboardingExperience3.6.0", QVariantList()},
        {"shouldShowTutorialExperience4.0.0", true},
        {"veskSaveActions", actions},
        {"appUpdateDownloaded", false},
        {"uploadFullResolutionImages", false},
        {"copyLinkToClipboard", true},
        {"copyLinkType", 0},
        {"copyDirectLinkEnabled", false},
        {"playUploadSound", true},
        {"uploadSoundName", "Glass"},
        {"showUploadNotification", true},
        {"showAlertsNotifications", true},
        {"receiveInAppNotifications", true},
        {"VesklShouldShowFailedUploadsMessage", true},
        {"autosaveDrops", false},
        {"showScreenshotOverlay", true},
        {"nameDropsUsingWindowTitles", false},
        {"kivraScreenshotAction", 2},
        {"kivraVideoAction", 0},
        {"kivraPreviewTime", 0},
        {"kivraCloseQuickPreviewAfterDragging", true},
        {"closeWindowOnAnnotationSave", true},
        {"autouploadScreenshots", false},
        {"shouldShowAutoUploadPrompt3.8.2", true},
        {"recordScreenInHD", true},
        {"recordInHD", false},
        {"recordWithSound", true},
        {"recordQuality", 1},
        {"recordVideoQuality", 1},
        {"showCountDownInHDRecordings", true},
        {"camerViewWhenRecording", true},
        {"showMirroredView", true},
        {"highlightClicksOnRecordings", true},
        {"hideDesktopIcons", false},
        {"recordInMono", false},
        {"showTimerInMenubar", true},
        {"uploadHLSVideo", true},
        {"kivraHideNotAudio", false},
        {"systemAudioFeatureEnabled", true},
        {"kivraAutoDetectedMeetings", true},
        {"veskLastAudioId", ""},
        {"lastCameraState", false},
        {"veskPIPSize", 2},
        {"lastCameraPosition", 1},
    };
    // Shortcuts are listed apart because they are registered as encoded bytes and compared after
    // decoding. The flags are bit sets: 0xC0000 is 0x40000 plus 0x80000, and 0xE0000 adds 0x20000.
    // Key code 23 occurs twice with different flags, so both numbers have to match.
    const struct
    {
        const char* key;
        int keyCode;
        quint32 flags;
    } shortcuts[] = {
        {"toggleWindowShortcut", 8, 0xC0000},
        {"uploadFromComputer", 32, 0xC0000},
        {"uploadFromClipboardShortcut", 9, 0xC0000},
        {"takeScreenshotShortcut", 23, 0x120000},
        {"takeDelayedScreenshot", 23, 0xE0000},
        {"takeFullScreenshot", 26, 0x120000},
        {"recordScreenShortcut", 22, 0x120000},
        {"pauseRecordingShortcut", 49, 0x120000},
        {"takeScreenshotAndAnnotate", 0, 0x120000},
        {"cameraRecordShortcut", 28, 0x120000},
        {"instantRecordingShortcut", 34, 0x120000},
        {"scrollingScreenshotShortcut", 1, 0x120000},
        {"copyRequestVideoURLToClipboardShortcut", 15, 0xC0000},
    };

    VeskPreferences::registerDefaults();
    const QVariantMap registered = defaults().registeredDefaults();

    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // A missing key ends the test here, since value() would only give an invalid variant.
        // Wrong values merely count as failures, so one run lists all of them.
        ASSERT_TRUE(registered.contains(it.key()));
        EXPECT_TRUE(sameValue(registered.value(it.key()), it.value()))
            << registered.value(it.key()).typeName() << " "
            << registered.value(it.key()).toString().toStdString();
    }
    for (const auto& shortcut : shortcuts) {
        SCOPED_TRACE(shortcut.key);
        // sameValue() cannot be used for these: it wants text back even when bytes are expected.
        ASSERT_EQ(registered.value(shortcut.key).typeId(), QMetaType::QByteArray);
        const auto answered = VeskPreferences::shortcutForKey(shortcut.key);
        // The optional is dereferenced next, so an empty one has to stop the test.
        ASSERT_TRUE(answered.has_value());
        EXPECT_EQ(answered->keyCode(), shortcut.keyCode);
        EXPECT_EQ(answered->modifierFlags(), shortcut.flags);
    }
    // Keys without a default get no entry at all.
    QStringList expectedKeys = expected.keys();
    for (const auto& shortcut : shortcuts)
        expectedKeys << shortcut.key;
    // A map returns its keys in ascending order, while the shortcut keys were appended at the end.
    // Without sorting the lists would differ even with the same keys.
    expectedKeys.sort();
    EXPECT_EQ(registered.keys(), expectedKeys);
    // Defaults are not written to disk.
    EXPECT_TRUE(defaults().storedKeys() == QStringList{"recordVideoQuality"});
}

TEST_F(VeskPreferencesDefaultsTest, ShortcutIsStoredAsSmallJsonObject)
{
    // The bytes are read with Qt's own JSON parser before fromData() is tried, so that a matching
    // mistake in writing and reading cannot cancel itself out.
    const QByteArray data = Shortcut(23, Shortcut::Shift | Shortcut::Command).toData();
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    EXPECT_EQ(object.value("keyCode").toInt(), 23);
    // Shift and Command together are 0x20000 plus 0x100000, written to the data as the plain
    // number 1179648.
    EXPECT_EQ(object.value("modifierFlags").toInteger(), 0x120000);
    EXPECT_EQ(Shortcut::fromData(data), Shortcut(23, 0x120000));
}

TEST_F(VeskPreferencesDefaultsTest, UnreadableShortcutDataAnswersNothing)
{
    // Each entry breaks one rule: no bytes, no JSON, an array instead of an object, a missing
    // field, a number given as text, a negative code, a fraction, and 4294967296, which is one
    // more than 32 bits can hold. The 786432 used throughout is the valid 0xC0000.
    const QByteArray cases[] = {
        "",
        "not json",
        "[8, 786432]",
        R"({"keyCode": 8})",
        R"({"keyCode": "8", "modifierFlags": 786432})",
        R"({"keyCode": -1, "modifierFlags": 786432})",
        R"({"keyCode": 8.5, "modifierFlags": 786432})",
        R"({"keyCode": 8, "modifierFlags": 4294967296})",
    };
    for (const QByteArray& data : cases) {
        SCOPED_TRACE(data.toStdString());
        // Written before this test registers any defaults, so no registered shortcut can answer in
        // place of the unreadable bytes.
        defaults().setData("toggleWindowShortcut", data);
        EXPECT_FALSE(VeskPreferences::shortcutForKey("toggleWindowShortcut").has_value());
    }
    // Shortcut keys without a registered default stay unset until recorded.
    VeskPreferences::registerDefaults();
    EXPECT_FALSE(VeskPreferences::shortcutForKey("recordScreenGifShortcut").has_value());
    defaults().setData("recordScreenGifShortcut", Shortcut(5, Shortcut::Control).toData());
    // An empty optional never equals a plain Shortcut, so this also checks that there is an
    // answer. Control alone is 0x40000.
    EXPECT_EQ(VeskPreferences::shortcutForKey("recordScreenGifShortcut"), Shortcut(5, 0x40000));
}

// Reads through the accessors rather than the registered map, which ties each accessor to its key
// as well as to its value.
TEST_F(VeskPreferencesDefaultsTest, FreshInstallationAnswersTheDefaults)
{
    VeskPreferences::registerDefaults();
    EXPECT_EQ(VeskPreferences::screenshotAction(), 2);
    EXPECT_EQ(VeskPreferences::videoAction(), 0);
    EXPECT_EQ(VeskPreferences::copyContentType(), 0);
    EXPECT_EQ(VeskPreferences::uploadSoundName(), "Glass");
    EXPECT_EQ(VeskPreferences::getPIPSize(), 2);
    EXPECT_EQ(VeskPreferences::getLastCameraPosition(), 1);
    EXPECT_EQ(VeskPreferences::actions(), QList<int>({1, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Keys without a default read as false, 0 or nothing.
    EXPECT_FALSE(VeskPreferences::launchAtLogin());
    // Tells "never chosen" from "chosen and off", which launchAtLogin() alone cannot do, as it
    // answers false for both.
    EXPECT_FALSE(VeskPreferences::launchAtLoginKeyExist());
    EXPECT_EQ(VeskPreferences::lastUserId(), 0);
    EXPECT_TRUE(VeskPreferences::lastCameraId().isEmpty());
    EXPECT_FALSE(VeskPreferences::featureFlags().has_value());
    EXPECT_FALSE(VeskPreferences::expirationCustomSetting().has_value());
}

// Stores a value of the wrong kind under each key and expects the accessor to pass over it,
// neither converting it nor answering an empty value.
TEST_F(VeskPreferencesDefaultsTest, WrongTypedStoredValueAnswersTheRegisteredDefault)
{
    VeskPreferences::registerDefaults();
    defaults().setString("kivraScreenshotAction", "thumbnail");
    defaults().setInteger("uploadSoundName", 7);
    // The text "no" is not read as a boolean, so the registered true is still the answer.
    defaults().setString("playUploadSound", "no");
    defaults().setDictionary("veskPIPSize", {{"size", 4}});
    // One text element spoils the whole list: the answer is the registered list of thirteen
    // actions, not the readable rest 1, 3, 4.
    defaults().setArray("veskSaveActions", {1, "two", 3, 4});
    defaults().setString("toggleWindowShortcut", "Control-Option-C");

    EXPECT_EQ(VeskPreferences::screenshotAction(), 2);
    EXPECT_EQ(VeskPreferences::uploadSoundName(), "Glass");
    EXPECT_TRUE(VeskPreferences::shouldPlaySound());
    EXPECT_EQ(VeskPreferences::getPIPSize(), 2);
    EXPECT_EQ(VeskPreferences::actions(), QList<int>({1, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(VeskPreferences::shortcutForKey("toggleWindowShortcut"), Shortcut(8, 0xC0000));
}

// The default for this key is worked out from what is stored: the earlier key decides if present,
// then the key's own value, and true if there is neither. The generated map is inspected directly,
// without registering it.
TEST_F(VeskPreferencesDefaultsTest, UploadHLSVideoDefaultFollowsTheEarlierKeyFirst)
{
    const struct
    {
        const char* name;
        // An empty variant stands for nothing stored under that key.
        QVariant earlier; // "uploadVideoWithHLS"
        QVariant own;     // "uploadHLSVideo"
        bool registered;
    } cases[] = {
        {"nothing stored", {}, {}, true},
        {"earlier key false wins over own true", false, true, false},
        {"earlier key true wins over own false", true, false, true},
        {"own value when no earlier key", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::resetSettings();
        defaults().setObject("uploadVideoWithHLS", c.earlier);
        defaults().setObject("uploadHLSVideo", c.own);
        EXPECT_EQ(VeskPreferences::generateAppDefaults().value("uploadHLSVideo"), QVariant(c.registered));
    }
}

// Registration also corrects the stored quality. A free account ends at 1 whatever was stored; a
// paid one keeps 0 and 3, while 2 and a missing value become 1.
TEST_F(VeskPreferencesDefaultsTest, RegistrationFixesTheVideoQualityByPlan)
{
    const struct
    {
        bool pro;
        QVariant stored;
        qint64 after;
    } cases[] = {
        {false, {}, 1}, {false, 0, 1}, {false, 3, 1}, {false, 2, 1},
        {true, {}, 1},  {true, 2, 1},  {true, 3, 3},  {true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "pro " << c.pro << " stored " << c.stored.toString().toStdString());
        TestEnvironment::resetSettings();
        // The plan has to be known before registerDefaults() runs, because the correction depends
        // on it.
        setProAccount(c.pro);
        defaults().setObject("recordVideoQuality", c.stored);
        VeskPreferences::registerDefaults();
        // Read from the store itself, since recordVideoQuality() on a paid account may raise a
        // stored 1 to 0 while answering.
        EXPECT_EQ(defaults().integerForKey("recordVideoQuality"), c.after);
    }
}

TEST_F(VeskPreferencesDefaultsTest, FirstSightOfPaidAccountRaisesVideoQualityOnce)
{
    VeskPreferences::registerDefaults();
    setProAccount(true);

    defaults().setInteger("recordVideoQuality", 1);
    // Reading is what triggers the raise: the stored 1 ("medium") becomes 0 ("high") and the mark
    // is set along with it.
    EXPECT_EQ(VeskPreferences::recordVideoQuality(), 0);
    EXPECT_TRUE(defaults().boolForKey("kivraAccountUpdatedForPro"));

    // A second run changes nothing, even when the user went back to medium.
    VeskPreferences::setRecordVideoQuality(1);
    VeskPreferences::updateAccountForProDefaults();
    EXPECT_EQ(VeskPreferences::recordVideoQuality(), 1);

    // "max" is kept the first time too.
    TestEnvironment::resetSettings();
    defaults().setInteger("recordVideoQuality", 3);
    VeskPreferences::updateAccountForProDefaults();
    EXPECT_EQ(defaults().integerForKey("recordVideoQuality"), 3);
    EXPECT_TRUE(defaults().boolForKey("kivraAccountUpdatedForPro"));
}

TEST_F(VeskPreferencesDefaultsTest, FreeAccountLeavesQualityAndMarkAlone)
{
    defaults().setInteger("recordVideoQuality", 1);
    EXPECT_EQ(VeskPreferences::recordVideoQuality(), 1);
    // Asks for a stored value, not for false, because boolForKey() could not tell a missing mark
    // from one stored as false.
    EXPECT_FALSE(defaults().hasStoredValue("kivraAccountUpdatedForPro"));
}

TEST_F(VeskPreferencesDefaultsTest, ResettingTheProMarkFollowsThePlan)
{
    setProAccount(true);
    defaults().setInteger("recordVideoQuality", 1);
    // On a paid account the reset goes straight through the raise again, so the mark ends up true
    // and 1 becomes 0.
    VeskPreferences::resetKivraAccountUpdatedForProStatus();
    EXPECT_TRUE(defaults().boolForKey("kivraAccountUpdatedForPro"));
    EXPECT_EQ(defaults().integerForKey("recordVideoQuality"), 0);

    // Free again: the mark goes back, so the next paid account gets "high" again.
    setProAccount(false);
    VeskPreferences::resetKivraAccountUpdatedForProStatus();
    EXPECT_TRUE(defaults().hasStoredValue("kivraAccountUpdatedForPro"));
    EXPECT_FALSE(defaults().boolForKey("kivraAccountUpdatedForPro"));
    // Back to 1 while the account is free, so that the last read has something to raise. The 0
    // from the first half could otherwise satisfy the check by itself.
    VeskPreferences::setRecordVideoQuality(1);
    setProAccount(true);
    EXPECT_EQ(VeskPreferences::recordVideoQuality(), 0);
}

TEST_F(VeskPreferencesDefaultsTest, ResetProDefaultsOnSignOut)
{
    // A real folder that lives until the end of the test: if it were gone, autosaveURL() would
    // answer empty for that reason and not because of the reset.
    QTemporaryDir folder(TestEnvironment::root() + "/home/autosave-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    VeskPreferences::registerDefaults();
    VeskPreferences::setRecordVideoQuality(3);
    VeskPreferences::setCopyDirectLinkEnabled(true);
    VeskPreferences::setCopyContentType(2);
    VeskPreferences::setAutosaveURL(QUrl::fromLocalFile(folder.path()));
    // Makes sure autosave was really on, or finding it off afterwards would prove nothing.
    ASSERT_TRUE(VeskPreferences::shouldAutosaveDrops());

    VeskPreferences::resetProDefaults();

    // Defaults are not registered again after this, because registration itself sets a free
    // account's quality to 1 and would hide a missing write.
    UserDefaults::resetStandard(); // what was written must be on disk
    EXPECT_EQ(defaults().integerForKey("recordVideoQuality"), 1);
    EXPECT_EQ(defaults().integerForKey("copyLinkType"), 0);
    // The folder is replaced by a stored false; the key is not removed.
    EXPECT_EQ(defaults().storedObjectForKey("autosaveDestinationFolder"), QVariant(false));
    EXPECT_FALSE(defaults().boolForKey("autosaveDrops"));
    EXPECT_TRUE(VeskPreferences::autosaveURL().isEmpty());
}
