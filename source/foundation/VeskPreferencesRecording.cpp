// VeskPreferences: recording settings, window positions and global shortcuts.

#include "foundation/VeskPreferences.h"

#include "foundation/GeometryText.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferencesKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace Keys = VeskPreferencesKeys;

namespace {
// Returns a reference to the one standard store, so the accessors here keep no copy and ask the
// store again on each call.
UserDefaults& defaults()
{
    return UserDefaults::standard();
}

// Only this value selects the GIF entry; any other kind falls back to RecordingFormat.
constexpr int kGifRecordingKind = 1;
} // namespace

bool VeskPreferences::shouldRecordInHD()
{
    return defaults().boolForKey(Keys::RecordScreenInHD);
}

void VeskPreferences::setRecordInHD(bool hd)
{
    defaults().setBool(Keys::RecordScreenInHD, hd);
}

bool VeskPreferences::shouldRecordWithSound()
{
    return defaults().boolForKey(Keys::RecordWithSound);
}

// Announces real changes only. An observer gets withSound itself as the object, so true means
// sound is being recorded, although the notification's name speaks of muting.
void VeskPreferences::setRecordWithSound(bool withSound)
{
    // Leaving early when the value is unchanged keeps a repeated call from notifying observers
    // again.
    if (withSound == shouldRecordWithSound())
        return;
    defaults().setBool(Keys::RecordWithSound, withSound);
    // Storing comes before posting so that an observer calling shouldRecordWithSound() reads the
    // new value.
    flush();
    NotificationCenter::defaultCenter().post(KivraNotificationNames::AudioMutedStatusChanged, withSound);
}

bool VeskPreferences::showCountDownOnHD()
{
    return defaults().boolForKey(Keys::ShowCountDownInHDRecordings);
}

void VeskPreferences::setShowCountDownOnHD(bool show)
{
    defaults().setBool(Keys::ShowCountDownInHDRecordings, show);
    flush();
}

bool VeskPreferences::shouldShowMirroredView()
{
    return defaults().boolForKey(Keys::ShowMirroredView);
}

void VeskPreferences::setShowMirroredView(bool mirrored)
{
    defaults().setBool(Keys::ShowMirroredView, mirrored);
}

bool VeskPreferences::shouldShowWebCam()
{
    return defaults().boolForKey(Keys::CameraViewWhenRecording);
}

void VeskPreferences::setShowWebCam(bool show)
{
    defaults().setBool(Keys::CameraViewWhenRecording, show);
    flush();
}

int VeskPreferences::recordingSubtype()
{
    return int(defaults().integerForKey(Keys::RecordingSubtype));
}

void VeskPreferences::setRecordingSubtype(int subtype)
{
    defaults().setInteger(Keys::RecordingSubtype, subtype);
    flush();
}

// GIF and other recordings keep separate formats. Kind 1 reads RecordingFormatGif, while kinds 0
// and 2 both read RecordingFormat.
int VeskPreferences::recordingFormatWith(int kind)
{
    return int(defaults().integerForKey(kind == kGifRecordingKind ? Keys::RecordingFormatGif
                                                                  : Keys::RecordingFormat));
}

// The format comes first and the kind second; both are ints, so swapped arguments still compile.
// For example, setRecordingFormat(2, 1) stores 2 under RecordingFormatGif. The key choice must
// match recordingFormatWith(), or a saved format would not be read back.
void VeskPreferences::setRecordingFormat(int format, int kind)
{
    defaults().setInteger(kind == kGifRecordingKind ? Keys::RecordingFormatGif : Keys::RecordingFormat,
                          format);
    flush();
}

int VeskPreferences::recordQuality()
{
    return int(defaults().integerForKey(Keys::RecordQuality));
}

void VeskPreferences::setRecordQuality(int quality)
{
    defaults().setInteger(Keys::RecordQuality, quality);
    flush();
}

int VeskPreferences::recordVideoQuality()
{
    // Must run before the read, so that anything this call changes in the stored quality is
    // reflected in the result. recordQuality() has its own key and makes no such call.
    updateAccountForProDefaults();
    return int(defaults().integerForKey(Keys::RecordVideoQuality));
}

void VeskPreferences::setRecordVideoQuality(int quality)
{
    defaults().setInteger(Keys::RecordVideoQuality, quality);
    flush();
}

// The numbers are not a ranking: 0 is "high", 1 is "medium" and 3 is "max", so they must not be
// compared to find the better quality. Values without a case, such as 2 or -1, give "undefined"
// rather than failing.
QString VeskPreferences::qualityString(int quality)
{
    switch (quality) {
    case 0:
        return QStringLiteral("high");
    case 1:
        return QStringLiteral("medium");
    case 3:
        return QStringLiteral("max");
    default:
        return QStringLiteral("undefined");
    }
}

bool VeskPreferences::shouldHighlightClicksOnRecordings()
{
    return defaults().boolForKey(Keys::HighlightClicksOnRecordings);
}

bool VeskPreferences::shouldHideDesktopIcons()
{
    return defaults().boolForKey(Keys::HideDesktopIcons);
}

bool VeskPreferences::shouldShowTimerInMenubar()
{
    return defaults().boolForKey(Keys::ShowTimerInMenubar);
}

void VeskPreferences::setShouldShowTimerInMenubar(bool show)
{
    defaults().setBool(Keys::ShowTimerInMenubar, show);
    flush();
}

bool VeskPreferences::shouldUploadWithHLS()
{
    // The live segment upload stays off whatever the setting holds.
    return false;
}

// Saves the choice only. shouldUploadWithHLS() does not consult it, so setting true here does not
// change that answer.
void VeskPreferences::setShouldUploadWithHLS(bool hls)
{
    defaults().setBool(Keys::UploadHLSVideo, hls);
    flush();
}

bool VeskPreferences::shouldRecordInMono()
{
    return defaults().boolForKey(Keys::RecordInMono);
}

bool VeskPreferences::shouldHideNotAudioAlert()
{
    return defaults().boolForKey(Keys::HideNotAudio);
}

void VeskPreferences::setHideAudioAlert(bool hide)
{
    defaults().setBool(Keys::HideNotAudio, hide);
    flush();
}

// Reads its own flag without checking isSystemAudioFeatureEnabled(). The two agree after the
// feature is switched off because that setter clears this flag too.
bool VeskPreferences::systemAudioEnabled()
{
    return defaults().boolForKey(Keys::SystemAudioEnabled);
}

void VeskPreferences::setSystemAudioEnabled(bool enabled)
{
    defaults().setBool(Keys::SystemAudioEnabled, enabled);
    flush();
}

bool VeskPreferences::isSystemAudioFeatureEnabled()
{
    return defaults().boolForKey(Keys::SystemAudioFeatureEnabled);
}

void VeskPreferences::setSystemAudioFeatureEnabled(bool enabled)
{
    defaults().setBool(Keys::SystemAudioFeatureEnabled, enabled);
    // Switching the feature off also drops the user's choice. Switching it on again does not bring
    // the choice back, so system audio stays off until setSystemAudioEnabled(true) is called.
    if (!enabled)
        setSystemAudioEnabled(false);
}

bool VeskPreferences::notificationsAutodetectedMeetings()
{
    return defaults().boolForKey(Keys::AutoDetectedMeetings);
}

void VeskPreferences::setNotificationsAutodetectedMeetings(bool enabled)
{
    defaults().setBool(Keys::AutoDetectedMeetings, enabled);
}

bool VeskPreferences::isNotesEnabled()
{
    return defaults().boolForKey(Keys::NotesEnabled);
}

void VeskPreferences::setNotesEnabled(bool enabled)
{
    defaults().setBool(Keys::NotesEnabled, enabled);
    flush();
}

bool VeskPreferences::recordKivraWindowsEnabled()
{
    return defaults().boolForKey(Keys::RecordKivraWindowsEnabled);
}

void VeskPreferences::setRecordKivraWindowsEnabled(bool enabled)
{
    defaults().setBool(Keys::RecordKivraWindowsEnabled, enabled);
    flush();
}

QString VeskPreferences::screenCastRestoreToken()
{
    return defaults().stringForKey(Keys::ScreenCastRestoreToken);
}

void VeskPreferences::setScreenCastRestoreToken(const QString& token)
{
    defaults().setString(Keys::ScreenCastRestoreToken, token);
    flush();
}

QString VeskPreferences::lastAudioID()
{
    return defaults().stringForKey(Keys::LastAudioId);
}

// Like the setters for the last camera, screen state, PIP size and camera positions below, this
// one does not call flush(), unlike most settings above.
void VeskPreferences::setLastAudioId(const QString& identifier)
{
    defaults().setString(Keys::LastAudioId, identifier);
}

QString VeskPreferences::lastCameraId()
{
    return defaults().stringForKey(Keys::LastCameraDevice);
}

void VeskPreferences::setLastCameraId(const QString& identifier)
{
    defaults().setString(Keys::LastCameraDevice, identifier);
}

bool VeskPreferences::lastCameraState()
{
    return defaults().boolForKey(Keys::LastCameraState);
}

void VeskPreferences::setCameraState(bool on)
{
    defaults().setBool(Keys::LastCameraState, on);
}

bool VeskPreferences::lastScreenState()
{
    return defaults().boolForKey(Keys::LastScreenState);
}

void VeskPreferences::setScreenState(bool on)
{
    defaults().setBool(Keys::LastScreenState, on);
}

int VeskPreferences::getPIPSize()
{
    return int(defaults().integerForKey(Keys::PIPSize));
}

void VeskPreferences::setPIPSize(int size)
{
    defaults().setInteger(Keys::PIPSize, size);
}

// This is an integer position, kept apart from the QPointF coordinates of the floating camera and
// the camera-only window, which have their own keys.
int VeskPreferences::getLastCameraPosition()
{
    return int(defaults().integerForKey(Keys::LastCameraPosition));
}

void VeskPreferences::setLastCameraPosition(int position)
{
    defaults().setInteger(Keys::LastCameraPosition, position);
}

// --- Window positions

QString VeskPreferences::cameraFloatingPositionKeyForFullScreen(bool fullScreen)
{
    // The getter, the presence check and the setter all take their key from here, so they cannot
    // disagree about which mode they address. True gives the plain key, false the one ending in
    // Region.
    return fullScreen ? Keys::LastCameraFloatingPosition : Keys::LastCameraFloatingPositionRegion;
}

QString VeskPreferences::recordingControlsFrameKeyForFullScreen(bool fullScreen)
{
    return fullScreen ? Keys::RecordingScreenWindowFrame : Keys::RecordingScreenWindowFrameRegion;
}

// Must choose by the same flag as recordingControlsFrameKeyForFullScreen(), because a saved frame
// belongs with the screen saved for the same mode.
QString VeskPreferences::recordingControlsScreenKeyForFullScreen(bool fullScreen)
{
    return fullScreen ? Keys::RecordingScreen : Keys::RecordingScreenRegion;
}

// The point is parsed from stored text. QPointF has no separate "missing" value, so ask
// hasLastCameraFloatingPositionForFullScreen() first to tell a saved position from none.
QPointF VeskPreferences::lastCameraFloatingPositionForFullScreen(bool fullScreen)
{
    return GeometryText::pointFromString(
        defaults().stringForKey(cameraFloatingPositionKeyForFullScreen(fullScreen)));
}

bool VeskPreferences::hasLastCameraFloatingPositionForFullScreen(bool fullScreen)
{
    // The setter writes text, so a string type means something was saved. A missing entry or one
    // of another type counts as no position. The text itself is not parsed here, so true does not
    // promise well-formed coordinates.
    return defaults().objectForKey(cameraFloatingPositionKeyForFullScreen(fullScreen)).typeId() ==
           QMetaType::QString;
}

void VeskPreferences::setLastCameraFloatingPosition(const QPointF& position, bool fullScreen)
{
    defaults().setString(cameraFloatingPositionKeyForFullScreen(fullScreen),
                         GeometryText::fromPoint(position));
}

QPointF VeskPreferences::lastCameraOnlyWindowPosition()
{
    return GeometryText::pointFromString(defaults().stringForKey(Keys::LastCameraOnlyWindowPosition));
}

// Same type test as for the floating position, but with a single key, since this window has no
// full-screen and region variants.
bool VeskPreferences::hasLastCameraOnlyWindowPosition()
{
    return defaults().objectForKey(Keys::LastCameraOnlyWindowPosition).typeId() == QMetaType::QString;
}

void VeskPreferences::setLastCameraOnlyWindowPosition(const QPointF& position)
{
    defaults().setString(Keys::LastCameraOnlyWindowPosition, GeometryText::fromPoint(position));
}

QRectF VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(bool fullScreen)
{
    return GeometryText::rectFromString(
        defaults().stringForKey(recordingControlsFrameKeyForFullScreen(fullScreen)));
}

QString VeskPreferences::lastRecordingScreenForFullScreen(bool fullScreen)
{
    return defaults().stringForKey(recordingControlsScreenKeyForFullScreen(fullScreen));
}

// Saves the frame and its screen as a pair for one mode. With fullScreen false they go to
// RecordingScreenWindowFrameRegion and RecordingScreenRegion, leaving the full-screen pair
// untouched.
void VeskPreferences::setLastRecordingControlsWindowFrame(const QRectF& frame, const QString& screen,
                                                          bool fullScreen)
{
    defaults().setString(recordingControlsFrameKeyForFullScreen(fullScreen), GeometryText::fromRect(frame));
    defaults().setString(recordingControlsScreenKeyForFullScreen(fullScreen), screen);
    // One flush() after both writes covers the frame and the screen together.
    flush();
}

// --- Global shortcuts

std::optional<Shortcut> VeskPreferences::shortcutForKey(const QString& key)
{
    // The caller supplies the key, so one method serves different shortcuts. The result is
    // optional and has to be checked before use.
    return Shortcut::fromData(defaults().dataForKey(key));
}
