#pragma once

#include <QString>

// Names of the notifications posted on the NotificationCenter across subsystems.
namespace KivraNotificationNames {
extern const QString ShowHideNotificationIcon;
extern const QString AudioMutedStatusChanged;
extern const QString UserDidAchieveGreatThings;
extern const QString UploadCancelledFromLogger;
extern const QString NetworkReachable;
extern const QString NetworkUnreachable;
extern const QString AccountDidAuthenticate;
extern const QString AccountDidSignOut;
// The account controller's account was set, replaced or removed; posted on the
// main thread after the change, so observers read the new account.
extern const QString AccountDidChange;
extern const QString AccountAuthenticationRequired;
// The main window: asked to show or hide (scripting, other subsystems), its
// own showing and hiding (object the window), the toolbar's tab choice (object
// the tab as a number) and the toolbar's rebuild.
extern const QString WindowControllerShowWindow;
extern const QString WindowControllerHideWindow;
extern const QString PopoverWindowDidShow;
extern const QString PopoverWindowDidHide;
extern const QString ChangeMainListIndex;
extern const QString UpdateActionsToolBar;
// A notice pushed by the service (object: its payload, a QVariantMap), and the
// request to show a pushed notice (no object).
extern const QString RemoteUserNotification;
extern const QString UserNotificationShouldBeShowed;
} // namespace KivraNotificationNames
