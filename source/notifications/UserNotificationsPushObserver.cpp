/*
 * Listens for pushed notices, adds them to the host's list and announces certain kinds on the
 * desktop. The preference and the payload are checked first, so a refused push changes nothing.
 */
#include "notifications/UserNotificationsPushObserver.h"

#include "foundation/KivraNotificationNames.h"
#include "foundation/UserNotification.h"
#include "foundation/VeskPreferences.h"
#include "notifications/UserNotificationsHost.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

UserNotificationsPushObserver::UserNotificationsPushObserver(QObject* parent) : QObject(parent)
{
    // Registered under this, the key the destructor uses to remove it; the callback holds a bare
    // pointer and must not outlive the object.
    NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::RemoteUserNotification,
        [this](const Notification& notification) { remoteNotificationReceived(notification); }, this);
}

UserNotificationsPushObserver::~UserNotificationsPushObserver()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void UserNotificationsPushObserver::remoteNotificationReceived(const Notification& notification)
{
    if (!VeskPreferences::shouldReceiveInAppNotifications())
        return;
    const QVariant object = notification.object;
    if (object.typeId() != QMetaType::QVariantMap || object.toMap().isEmpty()) {
        Log::info(QStringLiteral("[notifications] a pushed notice that is no dictionary was ignored"));
        return;
    }
    const UserNotification notice = UserNotification::fromPushedPayload(object.toMap());
    QList<UserNotification> notices = UserNotificationsHost::shared().currentNotifications();
    notices.append(notice);
    // The host takes whole lists, so a copy is extended and handed back. This precedes the post
    // below, whose listeners can then find the new notice in the list.
    UserNotificationsHost::shared().setCurrentNotifications(notices);
    const int kind = notice.messageTypeIndex();
    // Other kinds are stored silently.
    if (kind != 5 && kind != 8)
        return;
    // The notice is captured by value because this function may have returned when the block runs.
    Dispatch::onMainThread([notice] {
        NotificationCenter::defaultCenter().post(KivraNotificationNames::UserNotificationShouldBeShowed);
        VeskNotification::notifyWithTitle(notice.title.value_or(QString()), notice.body,
                                          notice.action_link.value_or(QUrl()),
                                          notice.object_link.value_or(QUrl()));
    });
}
