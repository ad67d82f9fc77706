/*
 * Gives the notification names their single definition. The header's extern declarations must be
 * seen first: a const at namespace scope is otherwise private to its file, and users of the names
 * would fail to link. Posters and observers meet by the text, so two names must never share one.
 */
#include "foundation/KivraNotificationNames.h"

// Defined once here rather than inline in the header: every file that includes
// the header would otherwise build and destroy its own copy of each text at
// start and exit.
namespace KivraNotificationNames {
const QString ShowHideNotificationIcon = QStringLiteral("ShowHideNotificationIcon");
// Starts with a small letter, unlike its neighbours; use the constant rather than typing the text.
const QString AudioMutedStatusChanged = QStringLiteral("audioMutedStatusChanged");
const QString UserDidAchieveGreatThings = QStringLiteral("VeskUserDidAchieveGreatThingsNotification");
// Posted by Logger::common when a logged string holds the encoder failure text.
const QString UploadCancelledFromLogger = QStringLiteral("VeskUploadCancelledFromLoggerNotification");
const QString NetworkReachable = QStringLiteral("VeskNetworkReachableNotification");
const QString NetworkUnreachable = QStringLiteral("VeskNetworkUnreachableNotification");
const QString AccountDidAuthenticate = QStringLiteral("VeskAccountDidAuthenticateNotification");
const QString AccountDidSignOut = QStringLiteral("VeskAccountDidSignOutNotification");
const QString AccountDidChange = QStringLiteral("VeskAccountDidChangeNotification");
const QString AccountAuthenticationRequired = QStringLiteral("VeskAccountAuthenticationRequiredNotification");
const QString WindowControllerShowWindow = QStringLiteral("VeskWindowControllerShowWindowNotification");
const QString WindowControllerHideWindow = QStringLiteral("VeskWindowControllerHideWindowNotification");
const QString PopoverWindowDidShow = QStringLiteral("VeskPopoverWindowDidShowNotification");
const QString PopoverWindowDidHide = QStringLiteral("VeskPopoverWindowDidHideNotification");
// The text begins with "k" and has no "Vesk", so the beginning is no test for the application's
// own names.
const QString ChangeMainListIndex = QStringLiteral("kChangeMainListIndexNotification");
const QString UpdateActionsToolBar = QStringLiteral("VeskUpdateActionsToolBar");
const QString RemoteUserNotification = QStringLiteral("DidReceiveRemoteUserNotification");
const QString UserNotificationShouldBeShowed = QStringLiteral("VeskUserNotificationShouldBeShowed");
} // namespace KivraNotificationNames
