/*
 * Holds one replaceable notification name; the getter and the setter both go through the static in
 * currentName.
 */
#include "mainwindow/actions/KivraNotifications.h"

#include "foundation/KivraNotificationNames.h"

namespace {
QString& currentName()
{
    // Set on first use, not at program start.
    static QString name = KivraNotificationNames::ChangeMainListIndex;
    return name;
}
} // namespace

QString KivraNotifications::changeMainListIndexName()
{
    return currentName();
}

void KivraNotifications::setChangeMainListIndexName(const QString& name)
{
    currentName() = name;
}
