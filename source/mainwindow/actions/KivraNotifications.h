#pragma once

#include <QString>

// The name of the notification that switches the main list between drops,
// favourites and collections (object: the list index as a number). Starts as
// "kChangeMainListIndexNotification"; main thread.
class KivraNotifications
{
public:
    KivraNotifications() = delete;
    static QString changeMainListIndexName();
    static void setChangeMainListIndexName(const QString& name);
};
