// VeskPreferences: uploads, links, notices, screenshots and the folders the user
// chose.

#include "foundation/VeskPreferences.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferencesKeys.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace Keys = VeskPreferencesKeys;

namespace {
UserDefaults& defaults()
{
    return UserDefaults::standard();
}

// Folders chosen by the user are kept as "bookmark data": the folder's absolute
// path in UTF-8. A bookmark can only be made of an existing folder.
std::optional<QByteArray> bookmarkData(const QUrl& folder, QString* error)
{
    // An empty URL or one such as an https address stops here. The error pointer is written
    // without a null check, so callers must pass a real string.
    if (folder.isEmpty() || !folder.isLocalFile()) {
        *error = QStringLiteral("\"%1\" is not a local folder").arg(folder.toString());
        return std::nullopt;
    }
    const QString path = folder.toLocalFile();
    const QFileInfo info(path);
    // A file URL can still carry a relative path, whose meaning would change with the working
    // directory, so it is refused. isDir() also turns away ordinary files and missing paths.
    if (!QDir::isAbsolutePath(path) || !info.isDir()) {
        *error = QStringLiteral("the folder \"%1\" does not exist").arg(path);
        return std::nullopt;
    }
    // Cleaning gives one spelling per path: "/data/shots/../pics/" is kept as "/data/pics".
    // Symbolic links are not resolved, so a link keeps its own path.
    return QDir::cleanPath(info.absoluteFilePath()).toUtf8();
}

// The folder a bookmark names; empty (with the reason) when there is none or the
// folder has gone.
QUrl resolvedBookmark(const QByteArray& data, QString* error)
{
    if (data.isEmpty()) {
        *error = QStringLiteral("no bookmark data");
        return {};
    }
    const QString path = QString::fromUtf8(data);
    // The check is repeated on reading because the folder may have been removed or unmounted since
    // it was saved. Bytes that do not spell an absolute path, such as "false", are refused too.
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isDir()) {
        *error = QStringLiteral("the folder \"%1\" does not exist").arg(path);
        return {};
    }
    return QUrl::fromLocalFile(path);
}
} // namespace

// --- Uploads, links and notices

bool VeskPreferences::uploadFullResolutionImages()
{
    return defaults().boolForKey(Keys::UploadFullResolutionImages);
}

void VeskPreferences::setUploadFullResolutionImages(bool fullResolution)
{
    defaults().setBool(Keys::UploadFullResolutionImages, fullResolution);
    flush();
}

bool VeskPreferences::shouldCopyLink()
{
    return defaults().boolForKey(Keys::CopyLinkToClipboard);
}

// Reports the type that can be used now, not simply the stored one. With 2 stored and direct links
// disabled the result is 0; enabling them makes it 2 again, because the stored value is never
// rewritten here. Other values pass through unchanged.
int VeskPreferences::copyContentType()
{
    constexpr int kShareLink = 0;
    constexpr int kDirectLink = 2;
    const int type = int(defaults().integerForKey(Keys::CopyLinkType));
    if (type == kDirectLink && !isCopyDirectLinkEnabled())
        return kShareLink;
    return type;
}

void VeskPreferences::setCopyContentType(int type)
{
    defaults().setInteger(Keys::CopyLinkType, type);
    flush();
}

bool VeskPreferences::isCopyDirectLinkEnabled()
{
    return defaults().boolForKey(Keys::CopyDirectLinkEnabled);
}

// Leaves CopyLinkType alone; copyContentType() applies this flag when it is read.
void VeskPreferences::setCopyDirectLinkEnabled(bool enabled)
{
    defaults().setBool(Keys::CopyDirectLinkEnabled, enabled);
    flush();
}

bool VeskPreferences::shouldPlaySound()
{
    return defaults().boolForKey(Keys::PlayUploadSound);
}

void VeskPreferences::setShouldPlaySound(bool play)
{
    defaults().setBool(Keys::PlayUploadSound, play);
    flush();
}

QString VeskPreferences::uploadSoundName()
{
    return defaults().stringForKey(Keys::UploadSoundName);
}

void VeskPreferences::setUploadSoundName(const QString& name)
{
    defaults().setString(Keys::UploadSoundName, name);
}

bool VeskPreferences::shouldShowUploadNotifications()
{
    return defaults().boolForKey(Keys::ShowUploadNotification);
}

void VeskPreferences::setShouldShowUploadNotifications(bool show)
{
    defaults().setBool(Keys::ShowUploadNotification, show);
    flush();
}

bool VeskPreferences::shouldShowAlertNotifications()
{
    return defaults().boolForKey(Keys::ShowAlertsNotifications);
}

bool VeskPreferences::shouldReceiveInAppNotifications()
{
    return defaults().boolForKey(Keys::ReceiveInAppNotifications);
}

// Posts on every call, even when the value is unchanged. The flag travels in the user info under
// "shouldShow", not as the object, so observers must look there.
void VeskPreferences::setShouldReceiveInAppNotifications(bool receive)
{
    defaults().setBool(Keys::ReceiveInAppNotifications, receive);
    flush();
    NotificationCenter::defaultCenter().post(KivraNotificationNames::ShowHideNotificationIcon, {},
                                             {{QStringLiteral("shouldShow"), receive}});
}

bool VeskPreferences::shouldAutosaveDrops()
{
    return defaults().boolForKey(Keys::AutosaveDrops);
}

// Changes only the flag: switching it on does not choose a folder. It does not flush, which
// setAutosaveURL() does after calling it.
void VeskPreferences::setAutosaveDrops(bool autosave)
{
    defaults().setBool(Keys::AutosaveDrops, autosave);
}

// An empty URL means no usable folder. The reason is dropped without logging, and the autosave
// flag is not consulted, so callers needing it must ask shouldAutosaveDrops().
QUrl VeskPreferences::autosaveURL()
{
    QString error;
    return resolvedBookmark(defaults().dataForKey(Keys::AutosaveDestinationFolder), &error);
}

// Keeps the folder and the autosave flag in step: a usable folder switches autosaving on, while an
// empty, non-local or missing one switches it off.
void VeskPreferences::setAutosaveURL(const QUrl& folder)
{
    QString error;
    // An empty URL is a request to clear the folder, so it skips bookmarkData() and goes straight
    // to the else branch.
    const auto data = folder.isEmpty() ? std::nullopt : bookmarkData(folder, &error);
    if (data) {
        defaults().setData(Keys::AutosaveDestinationFolder, *data);
        setAutosaveDrops(true);
    } else {
        // Overwrites the earlier path with false, which leaves the key present but without a
        // folder. Without this the old folder would still be returned by autosaveURL().
        defaults().setBool(Keys::AutosaveDestinationFolder, false);
        setAutosaveDrops(false);
    }
    flush();
}

// Empty data counts as unset, so storing an empty array through the setter below has the same
// effect here as never storing one.
std::optional<QByteArray> VeskPreferences::expirationCustomSetting()
{
    const QByteArray data = defaults().dataForKey(Keys::ExpirationCustomSetting);
    if (data.isEmpty())
        return std::nullopt;
    return data;
}

void VeskPreferences::setExpirationCustomSetting(const QByteArray& archived)
{
    defaults().setData(Keys::ExpirationCustomSetting, archived);
    flush();
}

// --- Screenshots

bool VeskPreferences::showScreenshotOverlay()
{
    return defaults().boolForKey(Keys::ShowScreenshotOverlay);
}

// The event is sent on each call, before anything is stored and whether or not the value differs.
// Switching the overlay off also switches off naming by window title; switching it on does not
// restore that.
void VeskPreferences::setShowScreenshotOverlay(bool show)
{
    AnalyticsReporter::shared().trackEvent(
        KivraConstants::TrackIdCellTypeChanged,
        {{QStringLiteral("showing-overlay"), show ? QStringLiteral("on") : QStringLiteral("off")}},
        KivraConstants::TrackCampaignMediumPreferences);
    // Window titles are found through the overlay, so naming needs it.
    if (!show)
        setShouldNameDropsUsingWindowTitles(false);
    defaults().setBool(Keys::ShowScreenshotOverlay, show);
    flush();
}

bool VeskPreferences::shouldNameDropsUsingWindowTitles()
{
    return defaults().boolForKey(Keys::NameDropsUsingWindowTitles);
}

// Does not check the overlay setting. The link between the two is applied only when the overlay is
// switched off.
void VeskPreferences::setShouldNameDropsUsingWindowTitles(bool name)
{
    defaults().setBool(Keys::NameDropsUsingWindowTitles, name);
    flush();
}

int VeskPreferences::screenshotAction()
{
    return int(defaults().integerForKey(Keys::ScreenshotAction));
}

void VeskPreferences::setScreenshotAction(int action)
{
    defaults().setInteger(Keys::ScreenshotAction, action);
    flush();
}

int VeskPreferences::videoAction()
{
    return int(defaults().integerForKey(Keys::VideoAction));
}

void VeskPreferences::setVideoAction(int action)
{
    defaults().setInteger(Keys::VideoAction, action);
    flush();
}

bool VeskPreferences::shouldOpenImageInAnnotationWindowWhenReady()
{
    return screenshotAction() == 1;
}

// GIFs follow the screenshot setting, not the video one. With ScreenshotAction 0, type 5 gives
// true; with VideoAction 1, type 3 gives false. Types without a case, such as 4, never open the
// browser.
bool VeskPreferences::shouldOpenBrowserForType(int uploadActionType)
{
    switch (uploadActionType) {
    case 1: // screenshot
    case 2: // annotated screenshot
    case 5: // GIF
    case 6: // annotated GIF
        return screenshotAction() == 0;
    case 3: // video
    case 9: // video
        return videoAction() == 0;
    default:
        return false;
    }
}

int VeskPreferences::getPreviewTime()
{
    return int(defaults().integerForKey(Keys::PreviewTime));
}

bool VeskPreferences::shouldCloseQuickPreviewAfterDragging()
{
    return defaults().boolForKey(Keys::CloseQuickPreviewAfterDragging);
}

bool VeskPreferences::shouldCloseAnnotationWindowAfterSave()
{
    return defaults().boolForKey(Keys::CloseWindowOnAnnotationSave);
}

bool VeskPreferences::shouldAutouploadScreenshots()
{
    return defaults().boolForKey(Keys::AutouploadScreenshots);
}

void VeskPreferences::setAutouploadScreenshots(bool autoupload)
{
    defaults().setBool(Keys::AutouploadScreenshots, autoupload);
}

// The setter removes the entry when given an invalid date, so "no reminder" is stored as absence
// rather than as a special date.
QDateTime VeskPreferences::autouploadScreenshotsRemindDate()
{
    return defaults().dateForKey(Keys::AutouploadScreenshotsRemindDate);
}

void VeskPreferences::setAutouploadScreenshotsRemindDate(const QDateTime& date)
{
    // No date removes the stored one.
    if (!date.isValid()) {
        defaults().removeObject(Keys::AutouploadScreenshotsRemindDate);
        return;
    }
    defaults().setDate(Keys::AutouploadScreenshotsRemindDate, date);
}

// Unlike autosaveURL(), this logs whenever no folder can be returned, including when none was ever
// saved, so frequent calls repeat the message. Callers must handle an empty URL.
QUrl VeskPreferences::screenshotsURL()
{
    QString error;
    const QUrl folder = resolvedBookmark(defaults().dataForKey(Keys::ScreenshotsURL), &error);
    if (folder.isEmpty())
        Log::error(QStringLiteral("[preferences] error resolving bookmark: %1 - %2")
                       .arg(error, QStringLiteral("(null)")));
    return folder;
}

// A folder that cannot be used does not leave the previous one in place: the error is logged and
// the entry removed, so screenshotsURL() then returns an empty URL.
void VeskPreferences::setScreenshotsURL(const QUrl& folder)
{
    QString error;
    if (const auto data = bookmarkData(folder, &error)) {
        defaults().setData(Keys::ScreenshotsURL, *data);
        // Returning here keeps the removal below for the failure path only.
        return;
    }
    Log::error(QStringLiteral("[preferences] error setting screenshots url: %1").arg(error));
    defaults().removeObject(Keys::ScreenshotsURL);
}

bool VeskPreferences::shouldShowAutoUploadPrompt()
{
    return defaults().boolForKey(Keys::ShouldShowAutoUploadPrompt);
}

// Writes the same flag as allowShowingAutoUploadPrompt(), so whichever was called last decides.
void VeskPreferences::avoidShowingAutoUploadPrompt()
{
    defaults().setBool(Keys::ShouldShowAutoUploadPrompt, false);
}

void VeskPreferences::allowShowingAutoUploadPrompt()
{
    defaults().setBool(Keys::ShouldShowAutoUploadPrompt, true);
}

QString VeskPreferences::autoUploadPromptAccountUid()
{
    return defaults().stringForKey(Keys::AutoUploadPromptAccountUid);
}

// Stored apart from the prompt flag; changing the account here neither allows nor suppresses the
// prompt.
void VeskPreferences::setAutoUploadPromptAccountUid(const QString& uid)
{
    defaults().setString(Keys::AutoUploadPromptAccountUid, uid);
}
