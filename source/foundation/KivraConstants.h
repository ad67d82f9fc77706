/*
 * Holds the analytics texts as ready-made QString constants, so callers pass a name the compiler
 * checks instead of typing the text. The constants are inline variables: source files that include
 * this header share one object for each, and a changed text rebuilds them all. Media, upload
 * sources and event names are all plain QString, so the compiler does not notice when one kind is
 * passed in place of another. The texts follow no single style, so copy an event's text from here
 * and never derive it from the constant's name.
 */
#pragma once

#include <QString>

// The fixed texts that analytics events carry: event names, the values of the
// campaign medium (where in the interface an event started) and of the upload
// source. They are part of the analytics wire format and are sent letter for
// letter, capitals and spaces included.
namespace KivraConstants {
// Campaign media ("campaign_medium" and "source")
inline const QString TrackCampaignMediumButton = QStringLiteral("button");
inline const QString TrackCampaignMediumMenu = QStringLiteral("menu");
inline const QString TrackCampaignMediumShortcut = QStringLiteral("shortcut");
inline const QString TrackCampaignMediumModal = QStringLiteral("modal");
inline const QString TrackCampaignMediumPreferences = QStringLiteral("preferences");
inline const QString TrackCampaignMediumAuto = QStringLiteral("auto");
inline const QString TrackCampaignMediumCell = QStringLiteral("cell");
// Media of more than one word are joined by underscores in small letters, as here and in
// "main_window"; a new one needs the same form to fit the set.
inline const QString TrackCampaignMediumNativeViewer = QStringLiteral("native_viewer");
inline const QString TrackCampaignMediumIcon = QStringLiteral("icon");
inline const QString TrackCampaignMediumMainWindow = QStringLiteral("main_window");
// A place where an event started, not the event of reaching a limit; that one is
// TrackIdRecordingLimitHit with the text "hit_the_limit".
inline const QString TrackCampaignMediumLimit = QStringLiteral("limit");
inline const QString TrackCampaignMediumFileList = QStringLiteral("file_list");
inline const QString TrackCampaignMediumRecordingControls = QStringLiteral("recording_controls");
inline const QString TrackCampaignMediumSystem = QStringLiteral("system");

// Upload sources ("upload_source")
inline const QString TrackUploadSourceApplication = QStringLiteral("application");
inline const QString TrackUploadSourceAppleScript = QStringLiteral("apple_script");
inline const QString TrackUploadSourceServiceExtension = QStringLiteral("service_extension");
inline const QString TrackUploadSourcePasteboard = QStringLiteral("pasteboard");
inline const QString TrackUploadSourceShareSheetExtension = QStringLiteral("share_sheet_extension");
inline const QString TrackUploadSourceScreenshot = QStringLiteral("screenshot");
// This text also begins event names such as "webcam_recording_started", and "screen_recording"
// below does the same, so tell sources from events by comparing whole texts, not beginnings.
inline const QString TrackUploadSourceWebcamRecording = QStringLiteral("webcam_recording");
inline const QString TrackUploadSourceComputer = QStringLiteral("computer");
inline const QString TrackUploadSourceDragAndDrop = QStringLiteral("drag_and_drop");
// The text shares nothing with the constant's name. TrackIdExternalAppUpload below starts with the
// same "al_app", so a search for "external" in sent data finds neither of them.
inline const QString TrackUploadSourceExternalApp = QStringLiteral("al_app");
inline const QString TrackUploadSourceScreenRecording = QStringLiteral("screen_recording");
inline const QString TrackUploadSourceAnnotate = QStringLiteral("annotate");
// Word order is turned round against the constant's name: the value is "retry_upload", not
// "upload_retry" or a bare "retry".
inline const QString TrackUploadSourceRetry = QStringLiteral("retry_upload");

// Event names (and the two camera "type" values "normal" and "mirrored")
inline const QString TrackIdAppLaunched = QStringLiteral("App Launched");
inline const QString TrackIdSignedIn = QStringLiteral("App Signed In");
inline const QString TrackIdSignedUp = QStringLiteral("App Signed Up");
// Signing out starts with "user_" while signing in and up start with "App Signed", so a filter on
// one beginning catches only part of the account events.
inline const QString TrackIdSignedOut = QStringLiteral("user_signed_out");
inline const QString TrackIdForgotPassword = QStringLiteral("user_forgot_password");
inline const QString TrackIdSsoFormOpened = QStringLiteral("sso_form_opened");
// The constant says WelcomeOnboarding but the text starts with "onboarding_", which puts it under
// the same beginning as the four onboarding events that follow.
inline const QString TrackIdWelcomeOnboardingStepShown = QStringLiteral("onboarding_welcome_step_shown");
inline const QString TrackIdOnboardingLaunched = QStringLiteral("onboarding_launched");
inline const QString TrackIdOnboardingSkipped = QStringLiteral("onboarding_skipped");
inline const QString TrackIdOnboardingPageViewed = QStringLiteral("onboarding_page_viewed");
inline const QString TrackIdOnboardingFinished = QStringLiteral("onboarding_finished");
inline const QString TrackIdOpenWebApp = QStringLiteral("open_web_app_clicked");
inline const QString TrackIdMenuSettingsOpened = QStringLiteral("menu_settings_opened");
inline const QString TrackIdModalPreferencesOpened = QStringLiteral("modal_preferences_opened");
inline const QString TrackIdCheckForUpdateClicked = QStringLiteral("check_for_updates_clicked");
inline const QString TrackIdGetSupportClicked = QStringLiteral("get_support_clicked");
// Some event constants, like this one, begin with Track and lack the Id. The difference stays in
// the code and is never sent, but a search for "TrackId" misses them.
inline const QString TrackLogsUploaded = QStringLiteral("app_logs_uploaded");
inline const QString TrackIdUserAchievementsOpened = QStringLiteral("user_achievements_opened");
inline const QString TrackUpgradeClicked = QStringLiteral("upgrade_clicked");
inline const QString TrackIdCtaClicked = QStringLiteral("CTA clicked");
inline const QString TrackIdAPIErrorReported = QStringLiteral("api_error_reported");
// Stands apart from the three prompt events below, which share the beginning "modal_autoupload_";
// selecting by that beginning gives the prompt's events without this one.
inline const QString TrackIdScreenshotsAutoUploadEnabled = QStringLiteral("Screenshots Auto Upload Enabled");
inline const QString TrackIdScreenshotsAutoUploadPromptOpened = QStringLiteral("modal_autoupload_opened");
inline const QString TrackIdScreenshotsAutoUploadRemindMeLater =
    QStringLiteral("modal_autoupload_remind_later");
inline const QString TrackIdScreenshotsAutoUploadCancel = QStringLiteral("modal_autoupload_canceled");
// The constant says Changed while the text says Enabled. The text is fixed, so it cannot tell by
// itself which way the setting went.
inline const QString TrackIdPreferencesLaunchAtLoginChanged = QStringLiteral("Launch At Login Enabled");
// This whole text is also the tail of "Video Recording Quality Changed" on the next constant, so a
// search by contained text finds both events; only an exact comparison separates them.
inline const QString TrackIdRecordingQualityChanged = QStringLiteral("Recording Quality Changed");
inline const QString TrackIdVideoRecordingQualityChanged = QStringLiteral("Video Recording Quality Changed");
inline const QString TrackIdRecordingHLS = QStringLiteral("video_hls_selection_changed");
inline const QString TrackShowTimerInMenubar = QStringLiteral("video_timer_in_menubar_changed");
inline const QString TrackIdCellTypeChanged = QStringLiteral("Cell View Mode Changed");
inline const QString TrackIdAutosaveDropsEnabled = QStringLiteral("Auto Save Drops Enabled");
inline const QString TrackShowScreenshotOverlay = QStringLiteral("Screenshot Overlay Status");
inline const QString TrackIdPostCapturePanelPreferenceChangedClicked =
    QStringLiteral("post_capture_preference_changed");
// The plain screenshot is named by its start, "screenshot_started", while the next two are named
// by the action, "take_...". No common beginning selects all the screenshot events.
inline const QString TrackIdTakeScreenshot = QStringLiteral("screenshot_started");
inline const QString TrackIdTakeScreenshotAndAnnotate = QStringLiteral("take_screenshot_and_annotate");
inline const QString TrackIdTakeScrollingScreenshot = QStringLiteral("take_scrolling_screenshot");
inline const QString TrackIdTakeScreenshotAndUploadToIntegration =
    QStringLiteral("integrations_take_screenshot");
inline const QString TrackIdPostContentToIntegration = QStringLiteral("integrations_post_content");
// The text spells "anotate" with one n, unlike the upload source "annotate" above. Changing a
// letter would send a different event name from the one sent so far.
inline const QString TrackIdUploadToIntegrationFromAnnotate =
    QStringLiteral("upload_to_integration_from_anotate");
inline const QString TrackIdDragAndDropFile = QStringLiteral("Drag And Drop File");
// The event text and the constant both say "Pastboard", while the matching upload source is
// "pasteboard". The two are separate texts, so a value built from one does not match the other.
inline const QString TrackIdUploadFromPastboard = QStringLiteral("Upload From Pastboard");
inline const QString TrackIdUploadFromComputer = QStringLiteral("Upload From Computer");
inline const QString TrackIdExternalAppUpload = QStringLiteral("al_app_upload");
// Differs from "Upload From Computer" two constants above in more than its ending: that one has
// capitals and spaces, and QString's == is case-sensitive, so neither can be found by the other's
// beginning.
inline const QString TrackIdUploadStarted = QStringLiteral("upload_from_computer_started");
inline const QString TrackIdUploadFailed = QStringLiteral("upload_failed");
inline const QString TrackIdAudioDropCreated = QStringLiteral("audio_drop_created");
inline const QString TrackDropCreationFailed = QStringLiteral("drop_creation_failed");
inline const QString TrackIdPostCapturePanelAnnotateClicked =
    QStringLiteral("post_capture_panel_annotate_clicked");
inline const QString TrackIdPostCapturePanelCopyLinkClicked = QStringLiteral("post_capture_panel_copy_link");
inline const QString TrackIdPostCapturePanelDraggedClicked = QStringLiteral("post_capture_panel_dragged");
// The only one of the four post-capture actions here without "panel" in its text: the others start
// with "post_capture_panel_", this one with "post_capture_copy".
inline const QString TrackIdPostCapturePanelCopyContentClicked = QStringLiteral("post_capture_copy_content");
inline const QString TrackIdRecordScreenViewOpened = QStringLiteral("screen_recording_view_opened");
inline const QString TrackIdRecordScreenStart = QStringLiteral("screen_recording_started");
inline const QString TrackIdRecordScreenFinish = QStringLiteral("screen_recording_finished");
inline const QString TrackIdRecordRatioChanged = QStringLiteral("screen_recording_ratio_selected");
inline const QString TrackIdRecordScreenCanceled = QStringLiteral("screen_recording_canceled");
inline const QString TrackIdRecordScreenPause = QStringLiteral("screen_recording_paused");
inline const QString TrackIdRecordScreenResume = QStringLiteral("screen_recording_resumed");
// Does not start with "screen_recording_" like the seven recording events above it, so a count of
// recordings by that beginning leaves the failures out.
inline const QString TrackIdRecordingScreenCaptureFailed = QStringLiteral("capture_failed");
// The constant reads TrackICamera, without the d, so a search for "TrackIdCamera" passes it by.
// Its text has the same "webcam_recording_" beginning as the five events after it.
inline const QString TrackICameraRecordingModalOpened = QStringLiteral("webcam_recording_modal_opened");
inline const QString TrackIdCameraRecordingStarted = QStringLiteral("webcam_recording_started");
inline const QString TrackIdCameraRecordingFinished = QStringLiteral("webcam_recording_finished");
inline const QString TrackIdCameraRecordingCanceled = QStringLiteral("webcam_recording_canceled");
inline const QString TrackIdCameraRecordingPause = QStringLiteral("webcam_recording_paused");
inline const QString TrackIdCameraRecordingResumed = QStringLiteral("webcam_recording_resumed");
// This and the next are values in spite of their TrackId beginning; a list of events gathered by
// that beginning has to leave them out.
inline const QString TrackIdCameraRecordingNormal = QStringLiteral("normal");
inline const QString TrackIdCameraRecordingMirrored = QStringLiteral("mirrored");
inline const QString TrackIdRecordingLimitHit = QStringLiteral("hit_the_limit");
inline const QString TrackIdMeetingDetected = QStringLiteral("meeting_detected");
inline const QString TrackIdNotesOpened = QStringLiteral("notes_opened");
// Separate from TrackIdAnnotationStarted further down, whose text is "Annotations started"; the
// word "video" is what tells the two apart.
inline const QString TrackIdVideoAnnotationStarted = QStringLiteral("video_annotation_started");
inline const QString TrackConversionFailedError = QStringLiteral("mp4_conversion_failed");
inline const QString TrackHLSToMP4Fallback = QStringLiteral("hls_to_mp4_fallback");
inline const QString TrackIdFileListOpened = QStringLiteral("file_list_opened");
inline const QString TrackIdViewFavorites = QStringLiteral("view_favorites_clicked");
inline const QString TrackIdViewCollections = QStringLiteral("view_collections_clicked");
inline const QString TrackIdClickOnDropFromMenuApp = QStringLiteral("drop_from_menu_app_clicked");
inline const QString TrackIdItemCopied = QStringLiteral("item_copied");
inline const QString TrackIdCopyLinkButtonClicked = QStringLiteral("copy_link_button_clicked");
// The four dropdown texts differ only in the middle: "link", "direct_link", "download_link" and
// "content_link". Without the leading "dropdown_", this one would equal "copy_link_button_clicked"
// above, which is a different event.
inline const QString TrackIdDropdownCopyLinkButtonClicked =
    QStringLiteral("dropdown_copy_link_button_clicked");
inline const QString TrackIdDropdownCopyDirectLinkButtonClicked =
    QStringLiteral("dropdown_copy_direct_link_button_clicked");
inline const QString TrackIdDropdownCopyDownloadLinkButtonClicked =
    QStringLiteral("dropdown_copy_download_link_button_clicked");
inline const QString TrackIdDropdownCopyContentLinkButtonClicked =
    QStringLiteral("dropdown_copy_content_link_button_clicked");
inline const QString TrackIdShareDropModalOpened = QStringLiteral("share_to_modal_opened");
inline const QString TrackIdDropRename = QStringLiteral("drop_renamed");
inline const QString TrackIdRenameTextfieldClicked = QStringLiteral("rename_textfield_clicked");
inline const QString TrackIdDropOpenInBrowser = QStringLiteral("Drop Open In Browser");
// Moving to the trash and deleting, in the next constant, are two events with separate texts, so
// adding them up may count one drop twice.
inline const QString TrackIdDropMoveToTrash = QStringLiteral("Drop Move To Trash");
inline const QString TrackIdDropDeleted = QStringLiteral("drop_deleted");
inline const QString TrackIdNativeViewerLaunched = QStringLiteral("Native Viewer Launched");
inline const QString TrackIdDropShareViaService = QStringLiteral("Drop Share Via Service");
inline const QString TrackIdFavoriteChanged = QStringLiteral("Drop Favorite Changed");
inline const QString TrackIdDropDownload = QStringLiteral("Drop Download");
// From here three drop events say "item_" in their text, as "item_copied" does above, while
// renaming and deleting say "drop_". Looking for one word does not find all the drop events.
inline const QString TrackIdDropLinkLengthChanged = QStringLiteral("item_link_length_changed");
inline const QString TrackIdDropShareMenuOpened = QStringLiteral("item_share_menu_opened");
inline const QString TrackIdDropMoreMenuOpened = QStringLiteral("item_more_menu_opened");
// One of three menus whose text holds "more_menu_opened": "item_" for a drop, "file_list_" here
// and "viewer_" for TrackIdMoreButtonClicked. The beginning is what keeps them apart.
inline const QString TrackIdMoreMenuOpened = QStringLiteral("file_list_more_menu_opened");
inline const QString TrackIdFileListMoreAction = QStringLiteral("file_list_more_action_triggered");
inline const QString TrackIdMoreButtonClicked = QStringLiteral("viewer_more_menu_opened");
inline const QString TrackIdSecurityModalOpened = QStringLiteral("security_modal_opened");
inline const QString TrackIdCollectionsListOpened = QStringLiteral("collections_opened");
inline const QString TrackIdCreateNewCollectionClicked = QStringLiteral("create_new_collection_clicked");
// Creating a collection has three texts: the click on create, the click on save and this one for
// the result. Only this one says "created".
inline const QString TrackIdNewCollectionCreated = QStringLiteral("new_collection_created");
inline const QString TrackIdSaveNewCollectionClicked = QStringLiteral("save_new_collection_clicked");
inline const QString TrackIdAddToCollectionClicked = QStringLiteral("add_to_collection_clicked");
// The constant ends in Clicked, but the text, "removed_from_collection", names the result, unlike
// "add_to_collection_clicked" just above.
inline const QString TrackIdRemoveFromCollectionClicked = QStringLiteral("removed_from_collection");
inline const QString TrackIdCollectionsSelected = QStringLiteral("collection_selected");
inline const QString TrackIdCollectionRenamed = QStringLiteral("collection_renamed");
inline const QString TrackIdSharePanelOpened = QStringLiteral("share_panel_opened");
inline const QString TrackIdSharePanelServiceClicked = QStringLiteral("share_panel_service_clicked");
inline const QString TrackIdSharePanelEmbedOptionsClicked =
    QStringLiteral("share_panel_embed_options_clicked");
// Lacks the "share_panel_" beginning that the other events of the panel have, so a selection by
// that beginning misses the copied embed code.
inline const QString TrackIdSharePanelCopyEmbedCodeClicked = QStringLiteral("embed_code_copied");
inline const QString TrackIdSharePanelServicesListClicked =
    QStringLiteral("share_panel_services_list_clicked");
inline const QString TrackIdAnnotationStarted = QStringLiteral("Annotations started");
inline const QString TrackIdAnnotationSave = QStringLiteral("Annotations save");
// Belongs to annotations by its text, in spite of the general constant name; dropping a file is
// TrackIdDragAndDropFile with "Drag And Drop File".
inline const QString TrackIdDragAndDropStarted = QStringLiteral("Annotations drag started");
inline const QString TrackIdEmojiIconButtonSelected = QStringLiteral("emoji_icon_button_selected");
inline const QString TrackIdVideoPlayButtonClicked = QStringLiteral("video_played");
inline const QString TrackIdVideoPauseButtonClicked = QStringLiteral("video_paused");
inline const QString TrackIdVideoStopButtonClicked = QStringLiteral("video_stopped");
inline const QString TrackIdVideoEditCutPerformed = QStringLiteral("video_edit_cut_performed");
inline const QString TrackIdVideoEditCropPerformed = QStringLiteral("video_edit_crop_performed");
} // namespace KivraConstants
