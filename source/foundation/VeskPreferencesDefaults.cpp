// VeskPreferences: registered defaults, the service's feature flags and the
// settings that follow the account's plan.

#include "foundation/VeskPreferences.h"

#include "foundation/AccountStatus.h"
#include "foundation/ApplicationMenu.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/URLs.h"
#include "foundation/VeskPreferencesKeys.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <functional>

namespace Keys = VeskPreferencesKeys;

namespace {
UserDefaults& defaults()
{
    return UserDefaults::standard();
}

// The Linux build is never the App Store edition.
constexpr bool kIsMAS = false;

// These numbers are what the settings store, in the order qualityString() names them. Renumbering
// them would change the meaning of qualities already saved.
constexpr int kQualityHigh = 0;
constexpr int kQualityMedium = 1;
constexpr int kQualityUndefined = 2;
constexpr int kQualityMax = 3;

// Gives each shortcut key its default in the archived form of Shortcut::toData(). Key code 0 is
// the A key, so 0 must not be read as "no key". Code 23 appears twice with different modifiers,
// 0x120000 and 0xE0000, which makes two separate combinations.
QVariantMap shortcutDefaults()
{
    constexpr quint32 kControlOption = Shortcut::Control | Shortcut::Option;  // 0xC0000
    constexpr quint32 kShiftCommand = Shortcut::Shift | Shortcut::Command;    // 0x120000
    constexpr quint32 kControlOptionShift = kControlOption | Shortcut::Shift; // 0xE0000
    const struct
    {
        const QString& key;
        int keyCode;
        quint32 flags;
    } table[] = {
        {Keys::ToggleWindowShortcut, 8, kControlOption},                    // C
        {Keys::UploadFromComputer, 32, kControlOption},                     // U
        {Keys::UploadFromClipboardShortcut, 9, kControlOption},             // V
        {Keys::TakeScreenshotShortcut, 23, kShiftCommand},                  // 5
        {Keys::TakeDelayedScreenshot, 23, kControlOptionShift},             // 5
        {Keys::TakeFullScreenshot, 26, kShiftCommand},                      // 7
        {Keys::RecordScreenShortcut, 22, kShiftCommand},                    // 6
        {Keys::PauseRecordingShortcut, 49, kShiftCommand},                  // Space
        {Keys::TakeScreenshotAndAnnotate, 0, kShiftCommand},                // A
        {Keys::CameraRecordShortcut, 28, kShiftCommand},                    // 8
        {Keys::InstantRecordingShortcut, 34, kShiftCommand},                // I
        {Keys::ScrollingScreenshotShortcut, 1, kShiftCommand},              // S
        {Keys::CopyRequestVideoURLToClipboardShortcut, 15, kControlOption}, // R
    };
    QVariantMap shortcuts;
    for (const auto& entry : table)
        shortcuts.insert(entry.key, Shortcut(entry.keyCode, entry.flags).toData());
    return shortcuts;
}

// "uploadHLSVideo": the earlier key wins, then a value of its own, else on.
bool uploadHLSVideoDefault()
{
    // The validity test comes first because boolForKey() alone could not tell a stored false,
    // which must win, from a key that holds nothing.
    if (defaults().objectForKey(Keys::UploadVideoWithHLS).isValid())
        return defaults().boolForKey(Keys::UploadVideoWithHLS);
    if (defaults().objectForKey(Keys::UploadHLSVideo).isValid())
        return defaults().boolForKey(Keys::UploadHLSVideo);
    return true;
}

// A flag's value read as a boolean: booleans and numbers as such, and the texts
// "true"/"yes" or a non-zero number. Anything else (null, lists) is off.
bool flagValue(const QVariant& value)
{
    // Works on the type the service sent, so unexpected types end in the default branch as off.
    // Examples: 1 and -1 are on, " Yes " is on after trimming and lowering, "0.0" is off as a
    // number, and "on" is off because it is neither a number nor one of the two accepted words.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        return isNumber ? number != 0.0 : (text == QLatin1String("true") || text == QLatin1String("yes"));
    }
    default:
        return false;
    }
}
} // namespace

bool VeskPreferences::isProAccount()
{
    return AccountStatus::shared().isProAccount();
}

// Builds the map without storing anything, though the HLS entry depends on what is stored at that
// moment. LaunchAtLogin, ShouldPromptOnLimitReached and UploadVideoWithHLS have no entry: other
// code asks whether those keys hold a value, and a default here could make them look set. In
// SaveActions, 13 sits at index 3, the place actions() expects.
QVariantMap VeskPreferences::generateAppDefaults()
{
    QVariantMap app{
        // General
        {Keys::ShowIconInDock, true},
        {Keys::ShouldShowLaunchAtLogin, true},
        {Keys::HasSentAppInstalledEvent, false},
        {Keys::AlternateAnalyticsApi, QString()},
        {Keys::UserAgent, URLs::userAgent()},
        {Keys::EndpointEnvironment, QStringLiteral("prod")},
        {Keys::ShowPrizeSteps, false},
        {Keys::ShouldShowOnboardingExperience, QVariantList()},
        {Keys::ShouldShowTutorialExperience, true},
        {Keys::SaveActions, QVariantList{1, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // Updates
        {Keys::AppUpdateDownloaded, false},
        // Uploads, links and notices
        {Keys::UploadFullResolutionImages, false},
        {Keys::CopyLinkToClipboard, true},
        {Keys::CopyLinkType, 0},
        {Keys::CopyDirectLinkEnabled, false},
        {Keys::PlayUploadSound, true},
        {Keys::UploadSoundName, QStringLiteral("Glass")},
        {Keys::ShowUploadNotification, true},
        {Keys::ShowAlertsNotifications, true},
        {Keys::ReceiveInAppNotifications, true},
        {Keys::ShouldShowFailedUploadsMessage, true},
        {Keys::AutosaveDrops, false},
        // Screenshots
        {Keys::ShowScreenshotOverlay, true},
        {Keys::NameDropsUsingWindowTitles, false},
        {Keys::ScreenshotAction, 2},
        {Keys::VideoAction, kIsMAS ? 1 : 0},
        {Keys::PreviewTime, 0},
        {Keys::CloseQuickPreviewAfterDragging, true},
        {Keys::CloseWindowOnAnnotationSave, true},
        {Keys::AutouploadScreenshots, false},
        {Keys::ShouldShowAutoUploadPrompt, true},
        // Recording
        {Keys::RecordScreenInHD, true},
        {Keys::RecordInHD, false},
        {Keys::RecordWithSound, true},
        {Keys::RecordQuality, 1},
        {Keys::RecordVideoQuality, kQualityMedium},
        {Keys::ShowCountDownInHDRecordings, true},
        {Keys::CameraViewWhenRecording, true},
        {Keys::ShowMirroredView, true},
        {Keys::HighlightClicksOnRecordings, true},
        {Keys::HideDesktopIcons, false},
        {Keys::RecordInMono, false},
        {Keys::ShowTimerInMenubar, true},
        {Keys::UploadHLSVideo, uploadHLSVideoDefault()},
        {Keys::HideNotAudio, false},
        {Keys::SystemAudioFeatureEnabled, true},
        {Keys::AutoDetectedMeetings, true},
        {Keys::LastAudioId, QString()},
        {Keys::LastCameraState, false},
        {Keys::PIPSize, 2},
        {Keys::LastCameraPosition, 1},
    };
    app.insert(shortcutDefaults());
    return app;
}

void VeskPreferences::registerDefaults()
{
    defaults().registerDefaults(generateAppDefaults());
    // Without a paid plan the quality is written, not just registered, so a stored "max" (3) from
    // an earlier plan drops to medium (1) at each registration. A paid account keeps its 3; the
    // check below only turns a stored "undefined" (2) into medium.
    if (!isProAccount())
        defaults().setInteger(Keys::RecordVideoQuality, kQualityMedium);
    if (defaults().integerForKey(Keys::RecordVideoQuality) == kQualityUndefined)
        defaults().setInteger(Keys::RecordVideoQuality, kQualityMedium);
}

void VeskPreferences::parseFeatureFlags(const std::optional<QVariantMap>& flags)
{
    // Flags stored before, even none at all, mean this is a later delivery.
    const bool firstDelivery = !featureFlags().has_value();

    if (flags) {
        // Kept as flag name to boolean; the service's own values (JSON null among
        // them) may have no stored form, and a refused write would make every
        // delivery look like the first one.
        QVariantMap stored;
        for (auto it = flags->cbegin(); it != flags->cend(); ++it)
            stored.insert(it.key(), flagValue(it.value()));
        // Must come after firstDelivery was read, since featureFlags() has a value from here on.
        // All flags are stored, including those that no rule below knows.
        setFeatureFlags(stored);

        using Apply = std::function<void(bool)>;
        // Rows with false take effect on the first delivery only, so a later delivery does not
        // overwrite what the user has chosen since. Rows with true follow the service every time.
        const struct
        {
            const char* name;
            bool onLaterDeliveries;
            Apply apply;
        } rules[] = {
            {"show_notifications_panel", false, setShouldReceiveInAppNotifications},
            {"open_in_browser", false, [](bool) {}},
            {"show_icon_in_dock", false, setShowIconInDock},
            {"instant_upload", false,
             [](bool on) {
                 setShouldUploadWithHLS(on);
                 // A value found under the earlier key is applied last and so has the final say
                 // over the flag, the same precedence as in uploadHLSVideoDefault().
                 if (defaults().objectForKey(Keys::UploadVideoWithHLS).isValid())
                     setShouldUploadWithHLS(defaults().boolForKey(Keys::UploadVideoWithHLS));
             }},
            {"show_screenshot_overlay", false, setShowScreenshotOverlay},
            {"show_recording_countdown", false, setShowCountDownOnHD},
            {"play_sound", false, setShouldPlaySound},
            {"window_title_naming", false,
             [](bool on) {
                 // Without a paid plan the flag changes nothing, neither on nor off.
                 if (!isProAccount())
                     return;
                 // Naming after window titles goes with the overlay, and turning the overlay off
                 // turns naming off too. The overlay is therefore switched on before naming is
                 // set.
                 if (on && !showScreenshotOverlay())
                     setShowScreenshotOverlay(true);
                 setShouldNameDropsUsingWindowTitles(on);
             }},
            {"prize_steps", false,
             [](bool on) {
                 // Stored before the notification goes out, so an observer that asks
                 // shouldShowPrizeSteps() gets the new value. It is posted for off as well as on.
                 setShowPrizeSteps(on);
                 NotificationCenter::defaultCenter().post(KivraNotificationNames::UserDidAchieveGreatThings);
             }},
            {"feature_direct_link", true, setCopyDirectLinkEnabled},
            {"client_system_audio", true, setSystemAudioFeatureEnabled},
            {"client_meeting_prompt", false, setNotificationsAutodetectedMeetings},
        };

        // The map is walked in ascending key order, not in table order. With
        // show_screenshot_overlay false and window_title_naming true on a paid account's first
        // delivery, the overlay goes off first, then the naming rule turns it on again and enables
        // naming. The type check below looks in the original flags because the stored copies are
        // all booleans by now.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            // The direct-link flag shows or hides menu entries: an answer that is
            // not a boolean leaves them as they were.
            if (it.key() == QLatin1String("feature_direct_link") &&
                flags->value(it.key()).typeId() != QMetaType::Bool) {
                Log::warning(
                    QStringLiteral("[flags] feature_direct_link is not a boolean (%1); the direct link "
                                   "stays as it was")
                        .arg(QString::fromLatin1(flags->value(it.key()).typeName())));
                // Only the rule is skipped. A flag sent as the number 1 is still stored as true,
                // while the direct-link setting keeps its value.
                continue;
            }
            for (const auto& rule : rules) {
                if (it.key() == QLatin1String(rule.name) && (firstDelivery || rule.onLaterDeliveries))
                    rule.apply(it.value().toBool());
            }
        }
    }
    // Stands outside the block so that it also runs when no flags arrived, and after the rules so
    // that it sees the direct-link setting they may just have changed.
    removeDirectLinkIfNeccesary();
}

void VeskPreferences::removeDirectLinkIfNeccesary()
{
    // The setting is read on the calling thread, at the time of the call; only the menu work moves
    // to the main thread. Nothing here puts the entry back when the feature is turned on.
    if (isCopyDirectLinkEnabled())
        return;
    Dispatch::onMainThread([] {
        // Without a menu there is nothing to remove, and the request is dropped, not repeated
        // later.
        if (ApplicationMenu* menu = ApplicationMenu::shared())
            menu->removeItems(QStringLiteral("Item"), QStringLiteral("Copy Direct Link"));
    });
}

void VeskPreferences::updateAccountForProDefaults()
{
    // The mark makes the raise happen once: medium (1) becomes high (0) and "max" (3) stays. If
    // the user then picks medium again, later calls return here and leave that choice alone.
    if (defaults().boolForKey(Keys::AccountUpdatedForPro) || !isProAccount())
        return;
    defaults().setBool(Keys::AccountUpdatedForPro, true);
    if (defaults().integerForKey(Keys::RecordVideoQuality) != kQualityMax)
        defaults().setInteger(Keys::RecordVideoQuality, kQualityHigh);
}

void VeskPreferences::resetKivraAccountUpdatedForProStatus()
{
    // Clearing the mark when the plan is gone lets the next paid period raise the quality again.
    // While the plan lasts and the mark is set, this call changes nothing.
    if (isProAccount())
        updateAccountForProDefaults();
    else
        defaults().setBool(Keys::AccountUpdatedForPro, false);
}

void VeskPreferences::resetProDefaults()
{
    // The mark of updateAccountForProDefaults() is not touched here; as long as it is set, that
    // method leaves this medium quality in place. The empty URL at the end is what turns autosave
    // off, as setAutosaveURL() does for a folder it cannot use.
    setRecordVideoQuality(kQualityMedium);
    setCopyContentType(0); // share link
    setAutosaveURL({});
}
