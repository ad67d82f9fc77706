#pragma once

#include <QString>

// The user-defaults keys of the application's settings, spelt exactly as they are
// stored. Settings are read and written through VeskPreferences; the keys are
// public for the few places that write a key themselves (settings panes, the
// shortcut recorder) and for tests.
namespace VeskPreferencesKeys {
// General
inline const QString ShowIconInDock = QStringLiteral("showIconInDock");
inline const QString LaunchAtLogin = QStringLiteral("launchAtLogin");
inline const QString ShouldShowLaunchAtLogin = QStringLiteral("shouldShowLaunchAtLogin");
inline const QString HasSentAppInstalledEvent = QStringLiteral("hasSentAppInstalledEvent");
inline const QString AlternateAnalyticsApi = QStringLiteral("alternateAnalyticsApi");
inline const QString UserAgent = QStringLiteral("UserAgent");
inline const QString EndpointEnvironment = QStringLiteral("VeskEndpointEnvironment");
inline const QString LastVersion = QStringLiteral("lastVersion");
inline const QString ApplicationUniqueIdentifier = QStringLiteral("vskApplicationUniqueIdentifier");
inline const QString CurrentOrganizationId = QStringLiteral("currentOrganizationId");
inline const QString LastUserId = QStringLiteral("veskLastUserId");
inline const QString FeatureFlags = QStringLiteral("veskFeatureFlags");
inline const QString ShowPrizeSteps = QStringLiteral("veskShowPrizeSteps");
inline const QString NumberOfSuccesfulUploads = QStringLiteral("veskNumberOfSuccesfulUploads");
inline const QString ShouldShowOnboarding = QStringLiteral("shouldShowOnboarding");
inline const QString ShouldShowOnboardingExperience = QStringLiteral("shouldShowOnboardingExperience3.6.0");
inline const QString ShouldShowTutorialExperience = QStringLiteral("shouldShowTutorialExperience4.0.0");
inline const QString ScreenRecordingPermission = QStringLiteral("screenRecordingPermission");
inline const QString ShouldPromptOnLimitReached = QStringLiteral("shouldPromptOnLimitReached");
inline const QString SaveActions = QStringLiteral("veskSaveActions");
inline const QString SaveActionsUserSet = QStringLiteral("veskSaveActionsUserSet");
inline const QString AccountUpdatedForPro = QStringLiteral("kivraAccountUpdatedForPro");

// Updates
inline const QString AppUpdateDownloaded = QStringLiteral("appUpdateDownloaded");
inline const QString AppUpdatesDeferred = QStringLiteral("appUpdatesDeferred");
inline const QString LastUpdatedBuild = QStringLiteral("lastUpdatedBuild");
inline const QString LastUpdatedDate = QStringLiteral("lastUpdatedDate");

// Uploads, links and notices
inline const QString UploadFullResolutionImages = QStringLiteral("uploadFullResolutionImages");
inline const QString CopyLinkToClipboard = QStringLiteral("copyLinkToClipboard");
inline const QString CopyLinkType = QStringLiteral("copyLinkType");
inline const QString CopyDirectLinkEnabled = QStringLiteral("copyDirectLinkEnabled");
inline const QString PlayUploadSound = QStringLiteral("playUploadSound");
inline const QString UploadSoundName = QStringLiteral("uploadSoundName");
inline const QString ShowUploadNotification = QStringLiteral("showUploadNotification");
inline const QString ShowAlertsNotifications = QStringLiteral("showAlertsNotifications");
inline const QString ReceiveInAppNotifications = QStringLiteral("receiveInAppNotifications");
inline const QString ShouldShowFailedUploadsMessage = QStringLiteral("VesklShouldShowFailedUploadsMessage");
inline const QString AutosaveDrops = QStringLiteral("autosaveDrops");
inline const QString AutosaveDestinationFolder = QStringLiteral("autosaveDestinationFolder");
inline const QString ExpirationCustomSetting = QStringLiteral("expirationCustomSetting");

// Screenshots
inline const QString ShowScreenshotOverlay = QStringLiteral("showScreenshotOverlay");
inline const QString NameDropsUsingWindowTitles = QStringLiteral("nameDropsUsingWindowTitles");
inline const QString ScreenshotAction = QStringLiteral("kivraScreenshotAction");
inline const QString VideoAction = QStringLiteral("kivraVideoAction");
inline const QString PreviewTime = QStringLiteral("kivraPreviewTime");
inline const QString CloseQuickPreviewAfterDragging = QStringLiteral("kivraCloseQuickPreviewAfterDragging");
inline const QString CloseWindowOnAnnotationSave = QStringLiteral("closeWindowOnAnnotationSave");
inline const QString AutouploadScreenshots = QStringLiteral("autouploadScreenshots");
inline const QString ScreenshotsURL = QStringLiteral("screenshotsURL");
inline const QString ShouldShowAutoUploadPrompt = QStringLiteral("shouldShowAutoUploadPrompt3.8.2");
inline const QString AutouploadScreenshotsRemindDate = QStringLiteral("utouploadScreenshotsRemindDate");
inline const QString AutoUploadPromptAccountUid = QStringLiteral("autoUploadPromptAccountUid");

// Recording
inline const QString RecordScreenInHD = QStringLiteral("recordScreenInHD");
inline const QString RecordInHD = QStringLiteral("recordInHD");
inline const QString RecordWithSound = QStringLiteral("recordWithSound");
inline const QString RecordQuality = QStringLiteral("recordQuality");
inline const QString RecordVideoQuality = QStringLiteral("recordVideoQuality");
inline const QString ShowCountDownInHDRecordings = QStringLiteral("showCountDownInHDRecordings");
inline const QString CameraViewWhenRecording = QStringLiteral("camerViewWhenRecording");
inline const QString ShowMirroredView = QStringLiteral("showMirroredView");
inline const QString HighlightClicksOnRecordings = QStringLiteral("highlightClicksOnRecordings");
inline const QString HideDesktopIcons = QStringLiteral("hideDesktopIcons");
inline const QString RecordInMono = QStringLiteral("recordInMono");
inline const QString ShowTimerInMenubar = QStringLiteral("showTimerInMenubar");
inline const QString UploadHLSVideo = QStringLiteral("uploadHLSVideo");
inline const QString UploadVideoWithHLS = QStringLiteral("uploadVideoWithHLS");
inline const QString HideNotAudio = QStringLiteral("kivraHideNotAudio");
inline const QString SystemAudioFeatureEnabled = QStringLiteral("systemAudioFeatureEnabled");
inline const QString SystemAudioEnabled = QStringLiteral("SystemAudioEnabled");
inline const QString AutoDetectedMeetings = QStringLiteral("kivraAutoDetectedMeetings");
inline const QString NotesEnabled = QStringLiteral("NotesEnabledKey");
inline const QString RecordKivraWindowsEnabled = QStringLiteral("RecordKivraWindowsEnabled");
inline const QString RecordingSubtype = QStringLiteral("recordingSubtype");
inline const QString RecordingFormat = QStringLiteral("recordingFormat");
inline const QString RecordingFormatGif = QStringLiteral("recordingFormatGif");
inline const QString LastAudioId = QStringLiteral("veskLastAudioId");
inline const QString LastCameraDevice = QStringLiteral("lastCameraDevice");
inline const QString LastCameraState = QStringLiteral("lastCameraState");
inline const QString LastScreenState = QStringLiteral("lastScreenState");
inline const QString PIPSize = QStringLiteral("veskPIPSize");
inline const QString LastCameraPosition = QStringLiteral("lastCameraPosition");
inline const QString LastCameraFloatingPosition = QStringLiteral("lastCameraFloatingPosition");
inline const QString LastCameraFloatingPositionRegion = QStringLiteral("lastCameraFloatingPositionRegion");
inline const QString LastCameraOnlyWindowPosition = QStringLiteral("lastCameraOnlyWindowPosition");
inline const QString RecordingScreenWindowFrame = QStringLiteral("RecordingScreenWindowFrame");
inline const QString RecordingScreenWindowFrameRegion = QStringLiteral("RecordingScreenWindowFrameRegion");
inline const QString RecordingScreen = QStringLiteral("RecordingScreen");
inline const QString RecordingScreenRegion = QStringLiteral("RecordingScreenRegion");

// Global shortcuts with a registered default
inline const QString ToggleWindowShortcut = QStringLiteral("toggleWindowShortcut");
inline const QString UploadFromComputer = QStringLiteral("uploadFromComputer");
inline const QString UploadFromClipboardShortcut = QStringLiteral("uploadFromClipboardShortcut");
inline const QString TakeScreenshotShortcut = QStringLiteral("takeScreenshotShortcut");
inline const QString TakeDelayedScreenshot = QStringLiteral("takeDelayedScreenshot");
inline const QString TakeFullScreenshot = QStringLiteral("takeFullScreenshot");
inline const QString RecordScreenShortcut = QStringLiteral("recordScreenShortcut");
inline const QString PauseRecordingShortcut = QStringLiteral("pauseRecordingShortcut");
inline const QString TakeScreenshotAndAnnotate = QStringLiteral("takeScreenshotAndAnnotate");
inline const QString CameraRecordShortcut = QStringLiteral("cameraRecordShortcut");
inline const QString InstantRecordingShortcut = QStringLiteral("instantRecordingShortcut");
inline const QString ScrollingScreenshotShortcut = QStringLiteral("scrollingScreenshotShortcut");
inline const QString CopyRequestVideoURLToClipboardShortcut =
    QStringLiteral("copyRequestVideoURLToClipboardShortcut");
// Global shortcuts that stay unset until the user records one
inline const QString RecordScreenGifShortcut = QStringLiteral("recordScreenGifShortcut");
inline const QString TakeWindowScreenshot = QStringLiteral("takeWindowScreenshot");
inline const QString TakePreviousAreaScreenshot = QStringLiteral("takePreviousAreaScreenshot");
} // namespace VeskPreferencesKeys
