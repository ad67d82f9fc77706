/*
 * Declares the names under which settings are stored, grouped by the part of the application they
 * concern. Each is only an extern declaration, so the text of a key is set where it is defined,
 * and changing that text leaves values saved under the old one unread. A key says nothing about
 * the type behind it: flags, integers, text, dates and raw bytes all occur, and a reader must use
 * the type the writer used. Several names differ by a word or a suffix yet are separate entries,
 * so check which one an accessor uses before writing it directly.
 */
#pragma once

#include <QString>

// The user-defaults keys of the application's settings, spelt exactly as they are
// stored. Settings are read and written through VeskPreferences; the keys are
// public for the few places that write a key themselves (settings panes, the
// shortcut recorder) and for tests.
namespace VeskPreferencesKeys {
// General
extern const QString ShowIconInDock;
extern const QString LaunchAtLogin;
extern const QString ShouldShowLaunchAtLogin;
extern const QString HasSentAppInstalledEvent;
extern const QString AlternateAnalyticsApi;
extern const QString UserAgent;
extern const QString EndpointEnvironment;
extern const QString LastVersion;
extern const QString ApplicationUniqueIdentifier;
extern const QString CurrentOrganizationId;
extern const QString LastUserId;
extern const QString FeatureFlags;
extern const QString ShowPrizeSteps;
extern const QString NumberOfSuccesfulUploads;
extern const QString ShouldShowOnboarding;
extern const QString ShouldShowOnboardingExperience;
extern const QString ShouldShowTutorialExperience;
extern const QString ScreenRecordingPermission;
extern const QString ShouldPromptOnLimitReached;
extern const QString SaveActions;
extern const QString SaveActionsUserSet;
extern const QString AccountUpdatedForPro;

// Updates
extern const QString AppUpdateDownloaded;
extern const QString AppUpdatesDeferred;
extern const QString LastUpdatedBuild;
extern const QString LastUpdatedDate;

// Uploads, links and notices
extern const QString UploadFullResolutionImages;
extern const QString CopyLinkToClipboard;
// Integer in which 2 means the direct link. VeskPreferences::copyContentType() reports 2 as 0
// while CopyDirectLinkEnabled is off.
extern const QString CopyLinkType;
extern const QString CopyDirectLinkEnabled;
extern const QString PlayUploadSound;
extern const QString UploadSoundName;
extern const QString ShowUploadNotification;
extern const QString ShowAlertsNotifications;
extern const QString ReceiveInAppNotifications;
extern const QString ShouldShowFailedUploadsMessage;
extern const QString AutosaveDrops;
// Holds the folder's path as bytes, or the boolean false once the folder has been cleared.
extern const QString AutosaveDestinationFolder;
extern const QString ExpirationCustomSetting;

// Screenshots
extern const QString ShowScreenshotOverlay;
extern const QString NameDropsUsingWindowTitles;
// Integer: 0 opens the browser and 1 opens the annotation window.
extern const QString ScreenshotAction;
extern const QString VideoAction;
extern const QString PreviewTime;
extern const QString CloseQuickPreviewAfterDragging;
extern const QString CloseWindowOnAnnotationSave;
extern const QString AutouploadScreenshots;
// Despite the name, this holds a plain UTF-8 path as bytes, not URL text.
extern const QString ScreenshotsURL;
extern const QString ShouldShowAutoUploadPrompt;
extern const QString AutouploadScreenshotsRemindDate;
extern const QString AutoUploadPromptAccountUid;

// Recording
extern const QString RecordScreenInHD;
// A separate entry from RecordScreenInHD, which is the one VeskPreferences::setRecordInHD()
// writes.
extern const QString RecordInHD;
extern const QString RecordWithSound;
extern const QString RecordQuality;
extern const QString RecordVideoQuality;
extern const QString ShowCountDownInHDRecordings;
extern const QString CameraViewWhenRecording;
extern const QString ShowMirroredView;
extern const QString HighlightClicksOnRecordings;
extern const QString HideDesktopIcons;
extern const QString RecordInMono;
extern const QString ShowTimerInMenubar;
extern const QString UploadHLSVideo;
extern const QString UploadVideoWithHLS;
extern const QString HideNotAudio;
extern const QString SystemAudioFeatureEnabled;
// Cleared whenever VeskPreferences switches SystemAudioFeatureEnabled off.
extern const QString SystemAudioEnabled;
extern const QString AutoDetectedMeetings;
extern const QString NotesEnabled;
extern const QString RecordKivraWindowsEnabled;
extern const QString RecordingSubtype;
extern const QString RecordingFormat;
// Used in place of RecordingFormat when the recording kind is 1.
extern const QString RecordingFormatGif;
extern const QString LastAudioId;
extern const QString ScreenCastRestoreToken;
extern const QString LastCameraDevice;
extern const QString LastCameraState;
extern const QString LastScreenState;
extern const QString PIPSize;
extern const QString LastCameraPosition;
extern const QString LastCameraFloatingPosition;
// Region counterpart of the key above. The window frame and screen keys below are paired in the
// same way, so each mode remembers its own placement.
extern const QString LastCameraFloatingPositionRegion;
extern const QString LastCameraOnlyWindowPosition;
extern const QString RecordingScreenWindowFrame;
extern const QString RecordingScreenWindowFrameRegion;
extern const QString RecordingScreen;
extern const QString RecordingScreenRegion;

// Global shortcuts with a registered default
extern const QString ToggleWindowShortcut;
// Shortcut entries hold encoded bytes that VeskPreferences::shortcutForKey() decodes, so a string
// or number written here would not match that reader.
extern const QString UploadFromComputer;
extern const QString UploadFromClipboardShortcut;
extern const QString TakeScreenshotShortcut;
extern const QString TakeDelayedScreenshot;
extern const QString TakeFullScreenshot;
extern const QString RecordScreenShortcut;
extern const QString PauseRecordingShortcut;
extern const QString TakeScreenshotAndAnnotate;
extern const QString CameraRecordShortcut;
extern const QString InstantRecordingShortcut;
extern const QString ScrollingScreenshotShortcut;
extern const QString CopyRequestVideoURLToClipboardShortcut;
// Global shortcuts that stay unset until the user records one
extern const QString RecordScreenGifShortcut;
extern const QString TakeWindowScreenshot;
extern const QString TakePreviousAreaScreenshot;
} // namespace VeskPreferencesKeys
