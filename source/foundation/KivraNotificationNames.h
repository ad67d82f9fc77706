#pragma once

#include <QString>

// Names of the notifications posted on the NotificationCenter across subsystems.
namespace KivraNotificationNames {
inline const QString ShowHideNotificationIcon = QStringLiteral("ShowHideNotificationIcon");
inline const QString AudioMutedStatusChanged = QStringLiteral("audioMutedStatusChanged");
inline const QString UserDidAchieveGreatThings = QStringLiteral("VeskUserDidAchieveGreatThingsNotification");
inline const QString UploadCancelledFromLogger = QStringLiteral("VeskUploadCancelledFromLoggerNotification");
inline const QString NetworkReachable = QStringLiteral("VeskNetworkReachableNotification");
inline const QString NetworkUnreachable = QStringLiteral("VeskNetworkUnreachableNotification");
inline const QString AccountDidAuthenticate = QStringLiteral("VeskAccountDidAuthenticateNotification");
inline const QString AccountDidSignOut = QStringLiteral("VeskAccountDidSignOutNotification");
// The account controller's account was set, replaced or removed; posted on the
// main thread after the change, so observers read the new account.
inline const QString AccountDidChange = QStringLiteral("VeskAccountDidChangeNotification");
inline const QString AccountAuthenticationRequired =
    QStringLiteral("VeskAccountAuthenticationRequiredNotification");
// The main window: asked to show or hide (scripting, other subsystems), its
// own showing and hiding (object the window), the toolbar's tab choice (object
// the tab as a number) and the toolbar's rebuild.
inline const QString WindowControllerShowWindow =
    QStringLiteral("VeskWindowControllerShowWindowNotification");
inline const QString WindowControllerHideWindow =
    QStringLiteral("VeskWindowControllerHideWindowNotification");
inline const QString PopoverWindowDidShow = QStringLiteral("VeskPopoverWindowDidShowNotification");
inline const QString PopoverWindowDidHide = QStringLiteral("VeskPopoverWindowDidHideNotification");
inline const QString ChangeMainListIndex = QStringLiteral("kChangeMainListIndexNotification");
inline const QString UpdateActionsToolBar = QStringLiteral("VeskUpdateActionsToolBar");
// A notice pushed by the service (object: its payload, a QVariantMap), and the
// request to show a pushed notice (no object).
inline const QString RemoteUserNotification = QStringLiteral("DidReceiveRemoteUserNotification");
inline const QString UserNotificationShouldBeShowed = QStringLiteral("VeskUserNotificationShouldBeShowed");
} // namespace KivraNotificationNames
