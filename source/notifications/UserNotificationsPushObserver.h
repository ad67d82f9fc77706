#pragma once

#include <QObject>

struct Notification;

// Takes the notices pushed on the push channel ("DidReceiveRemoteUserNotification")
// while in-app notices are on: each is added to the end of the current list;
// a critical or stick one also raises a desktop notice and posts
// "VeskUserNotificationShouldBeShowed". A payload that is no dictionary (or an
// empty one, which is what the push channel makes of any other value) is
// logged and dropped. Until the main window's toolbar exists, the shell runs
// one for the whole run. Main thread.
class UserNotificationsPushObserver : public QObject
{
    Q_OBJECT

public:
    explicit UserNotificationsPushObserver(QObject* parent = nullptr);
    ~UserNotificationsPushObserver() override;

    void remoteNotificationReceived(const Notification& notification);
};
