#pragma once

#include "foundation/Shortcut.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The one place through which the application reads and writes its settings.
// Every setting is a pair of static accessors over one key of
// UserDefaults::standard() (keys in VeskPreferencesKeys.h); a few carry rules of
// their own. Setters documented as "flushes" write the defaults file at once;
// the others rely on the delayed write of UserDefaults. A key that holds nothing,
// or a value of the wrong type, answers the registered default (false, 0 or
// empty when none is registered). No state of its own, no locks: UserDefaults is
// safe for concurrent use, and notifications are posted on the calling thread.
class VeskPreferences
{
public:
    VeskPreferences() = delete;

    // --- Registered defaults, feature flags, paid plan (VeskPreferencesDefaults.cpp)
    static QVariantMap generateAppDefaults();
    // Registers the defaults and applies the video-quality rules. Called at launch
    // before any setting is read, and again after a reset of the settings.
    static void registerDefaults();
    // Stores (flushes) and applies the service's feature flags. The first delivery
    // (no flags stored before) applies every known flag; later deliveries only the
    // two feature gates. Nothing is stored or applied for nullopt. Finally removes
    // the "Copy Direct Link" menu entry when that feature is off.
    static void parseFeatureFlags(const std::optional<QVariantMap>& flags);
    // When the direct-link feature is off, removes "Copy Direct Link" from the
    // "Item" menu, on the main thread.
    static void removeDirectLinkIfNeccesary();
    // Moves the video quality to "high" (unless "max") the first time a paid
    // account is seen.
    static void updateAccountForProDefaults();
    static void resetKivraAccountUpdatedForProStatus();
    // On sign-out and organisation change: medium quality, share link, no autosave.
    static void resetProDefaults();

    // --- Service, analytics, application (VeskPreferences.cpp)
    // nullopt when no flags were ever stored.
    static std::optional<QVariantMap> featureFlags();
    static void setFeatureFlags(const QVariantMap& flags); // flushes
    // False the first time ever (and marks it sent, flushes), true afterwards.
    static bool hasSentAppInstalledEvent();
    static QString alternateAnalyticsApi();
    static void setAlternateAnalyticsApi(const QString& address); // flushes
    // True at 0, 5, 10, ... successful uploads.
    static bool shouldShowReview();
    static void incrementNumberOfSuccesfulUploads(); // flushes
    static bool shouldShowPrizeSteps();
    static void setShowPrizeSteps(bool show); // flushes
    static bool shouldShowFailedUploadsFolderAlert();
    static void failedUploadsFolderAlertShown();
    static QString lastVersion();
    // Stores the running short version as "lastVersion"; flushes.
    static void save();
    static QString applicationUniqueIdentifer();
    // Creates the installation identifier (upper-case UUID) once; flushes.
    static void registerApplicationUniqueIdentifer();
    // Always a string: a stored number (or nothing, counting as 0) is converted
    // to its decimal text and stored back.
    static QString currentOrganizationId();
    static void setCurrentOrganizationId(const QString& identifier); // flushes
    static qint64 lastUserId();
    static void setCurrentUserId(qint64 userId);
    // The action identifiers of the actions toolbar, in order. While the
    // request-content feature is new and the user never arranged the list, action
    // 13 is answered fourth; the stored list is left as it is.
    static QList<int> actions();
    static void setActions(const QList<int>& actions, bool byUser); // flushes
    static bool shouldShowOnboardingToMail(const QString& email);
    static void setShouldShowOnboardingToMail(const QString& email); // flushes
    static void setOnboardingViewedFor(const QString& email);
    static bool screenRecordingPermissionRequested();
    static void setScreenRecordingPermissionRequested(bool requested);
    // True (and stored) while the key holds nothing.
    static bool shouldPromptOnLimitReached();
    static bool shouldShowIconInDock();
    static void setShowIconInDock(bool show);
    static bool launchAtLogin();
    static bool launchAtLoginKeyExist();
    static void setLaunchAtLogin(bool launch);
    static bool shouldShowLaunchAtLogin();
    static void setShouldShowLaunchAtLogin(bool show);

    // --- Updates
    static bool appUpdateDownloaded();
    static void setAppUpdateDownloaded(bool downloaded);
    // True while "appUpdatesDeferred" holds a date later than now.
    static bool appUpdatesAreDeferred();
    static void preventAppUpdateUntil(const QDateTime& date);
    static qint64 lastUpdatedBuild();
    static void setLastUpdatedBuild(qint64 build); // flushes
    static QDateTime lastUpdatedDate();            // invalid when none
    static void setLastUpdatedDate();              // stores now; flushes

    // --- Uploads, links and notices (VeskPreferencesUploads.cpp)
    static bool uploadFullResolutionImages();
    static void setUploadFullResolutionImages(bool fullResolution); // flushes
    static bool shouldCopyLink();
    // 0 share link, 1 content, 2 direct link, 3 download link, 4 embed code. A
    // stored direct link answers share link while that feature is off.
    static int copyContentType();
    static void setCopyContentType(int type); // flushes
    static bool isCopyDirectLinkEnabled();
    static void setCopyDirectLinkEnabled(bool enabled); // flushes
    static bool shouldPlaySound();
    static void setShouldPlaySound(bool play); // flushes
    static QString uploadSoundName();
    static void setUploadSoundName(const QString& name);
    static bool shouldShowUploadNotifications();
    static void setShouldShowUploadNotifications(bool show); // flushes
    static bool shouldShowAlertNotifications();
    static bool shouldReceiveInAppNotifications();
    // Flushes and posts "ShowHideNotificationIcon" with {"shouldShow": receive}.
    static void setShouldReceiveInAppNotifications(bool receive);
    static bool shouldAutosaveDrops();
    static void setAutosaveDrops(bool autosave);
    // The autosave folder; empty when none is stored or it no longer exists.
    static QUrl autosaveURL();
    // A usable folder is stored and turns autosave on; an empty or unusable one
    // stores false and turns autosave off. Flushes.
    static void setAutosaveURL(const QUrl& folder);
    // The archived custom expiry of new drops (owned by the drops subsystem);
    // nullopt when none is stored.
    static std::optional<QByteArray> expirationCustomSetting();
    static void setExpirationCustomSetting(const QByteArray& archived); // flushes

    // --- Screenshots (VeskPreferencesUploads.cpp)
    static bool showScreenshotOverlay();
    // Reports the change to analytics; turning the overlay off also turns naming
    // after window titles off. Flushes.
    static void setShowScreenshotOverlay(bool show);
    static bool shouldNameDropsUsingWindowTitles();
    static void setShouldNameDropsUsingWindowTitles(bool name); // flushes
    // 0 open the drop in the browser, 1 annotation editor, 2 floating thumbnail.
    static int screenshotAction();
    static void setScreenshotAction(int action); // flushes
    // 0 open the drop in the browser, 1 editor window.
    static int videoAction();
    static void setVideoAction(int action); // flushes
    static bool shouldOpenImageInAnnotationWindowWhenReady();
    // For an upload action type (0 file ... 9 video): whether the finished drop
    // opens in the browser.
    static bool shouldOpenBrowserForType(int uploadActionType);
    static int getPreviewTime();
    static bool shouldCloseQuickPreviewAfterDragging();
    static bool shouldCloseAnnotationWindowAfterSave();
    static bool shouldAutouploadScreenshots();
    static void setAutouploadScreenshots(bool autoupload);
    static QDateTime autouploadScreenshotsRemindDate();
    static void setAutouploadScreenshotsRemindDate(const QDateTime& date);
    // The watched screenshots folder; empty (and logged) when it cannot be had.
    static QUrl screenshotsURL();
    static void setScreenshotsURL(const QUrl& folder);
    static bool shouldShowAutoUploadPrompt();
    static void avoidShowingAutoUploadPrompt();
    static void allowShowingAutoUploadPrompt();
    static QString autoUploadPromptAccountUid();
    static void setAutoUploadPromptAccountUid(const QString& uid);

    // --- Recording (VeskPreferencesRecording.cpp)
    static bool shouldRecordInHD();
    static void setRecordInHD(bool hd);
    static bool shouldRecordWithSound();
    // Only on change: stores, flushes and posts "audioMutedStatusChanged" with the
    // new value as object.
    static void setRecordWithSound(bool withSound);
    static bool showCountDownOnHD();
    static void setShowCountDownOnHD(bool show); // flushes
    static bool shouldShowMirroredView();
    static void setShowMirroredView(bool mirrored);
    static bool shouldShowWebCam();
    static void setShowWebCam(bool show); // flushes
    static int recordingSubtype();
    static void setRecordingSubtype(int subtype); // flushes
    // Kind 1 (GIF) has a key of its own; every other kind shares one.
    static int recordingFormatWith(int kind);
    static void setRecordingFormat(int format, int kind); // flushes
    static int recordQuality();
    static void setRecordQuality(int quality); // flushes
    // Applies the paid-plan default first.
    static int recordVideoQuality();
    static void setRecordVideoQuality(int quality); // flushes
    // 0 "high", 1 "medium", 2 "undefined", 3 "max"; any other "undefined".
    static QString qualityString(int quality);
    static bool shouldHighlightClicksOnRecordings();
    static bool shouldHideDesktopIcons();
    static bool shouldShowTimerInMenubar();
    static void setShouldShowTimerInMenubar(bool show); // flushes
    // Always false: recordings never take the live segment upload path.
    static bool shouldUploadWithHLS();
    static void setShouldUploadWithHLS(bool hls); // flushes
    static bool shouldRecordInMono();
    static bool shouldHideNotAudioAlert();
    static void setHideAudioAlert(bool hide); // flushes
    static bool systemAudioEnabled();
    static void setSystemAudioEnabled(bool enabled); // flushes
    static bool isSystemAudioFeatureEnabled();
    // Turning the feature off also turns system audio off.
    static void setSystemAudioFeatureEnabled(bool enabled);
    static bool notificationsAutodetectedMeetings();
    static void setNotificationsAutodetectedMeetings(bool enabled);
    static bool isNotesEnabled();
    static void setNotesEnabled(bool enabled); // flushes
    static bool recordKivraWindowsEnabled();
    static void setRecordKivraWindowsEnabled(bool enabled); // flushes
    // The desktop's token for the next screen cast on a Wayland session.
    static QString screenCastRestoreToken();
    static void setScreenCastRestoreToken(const QString& token); // flushes
    static QString lastAudioID();
    static void setLastAudioId(const QString& identifier);
    static QString lastCameraId();
    static void setLastCameraId(const QString& identifier);
    static bool lastCameraState();
    static void setCameraState(bool on);
    static bool lastScreenState();
    static void setScreenState(bool on);
    static int getPIPSize();
    static void setPIPSize(int size);
    static int getLastCameraPosition();
    static void setLastCameraPosition(int position);

    // Window positions, stored as "{x, y}" / "{{x, y}, {w, h}}" text.
    static QString cameraFloatingPositionKeyForFullScreen(bool fullScreen);
    static QString recordingControlsFrameKeyForFullScreen(bool fullScreen);
    static QString recordingControlsScreenKeyForFullScreen(bool fullScreen);
    static QPointF lastCameraFloatingPositionForFullScreen(bool fullScreen); // zero point when none
    static bool hasLastCameraFloatingPositionForFullScreen(bool fullScreen);
    static void setLastCameraFloatingPosition(const QPointF& position, bool fullScreen);
    static QPointF lastCameraOnlyWindowPosition();
    static bool hasLastCameraOnlyWindowPosition();
    static void setLastCameraOnlyWindowPosition(const QPointF& position);
    static QRectF lastRecordingControlsWindowFrameForFullScreen(bool fullScreen); // zero rect when none
    static QString lastRecordingScreenForFullScreen(bool fullScreen);
    // Stores the frame and the screen's name for full screen or region; flushes.
    static void setLastRecordingControlsWindowFrame(const QRectF& frame, const QString& screen,
                                                    bool fullScreen);

    // --- Global shortcuts, written by the shortcut recorder (VeskPreferencesRecording.cpp)
    // nullopt when the key holds nothing or no readable shortcut.
    static std::optional<Shortcut> shortcutForKey(const QString& key);

private:
    static void flush();
    static bool isProAccount();
};
