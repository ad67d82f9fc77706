/*
 * Serves a flat list of notices to a view and replaces it in one of two ways. reload resets all
 * rows, while appendKeepingPlaces tries to signal just the added and changed ones and falls back
 * to reload.
 */
#include "notifications/UserNotificationsModel.h"

#include <QSize>

UserNotificationsModel::UserNotificationsModel(QObject* parent) : QAbstractListModel(parent) {}

int UserNotificationsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_notifications.size());
}

QVariant UserNotificationsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_notifications.size())
        return {};
    const UserNotification& notice = m_notifications.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return notice.title.value_or(QString());
    case Qt::SizeHintRole:
        return QSize(0, RowHeight);
    case NotificationRole:
        return QVariant::fromValue(notice);
    default:
        return {};
    }
}

void UserNotificationsModel::reload(const QList<UserNotification>& notifications)
{
    beginResetModel();
    m_notifications = notifications;
    endResetModel();
}

bool UserNotificationsModel::appendKeepingPlaces(const QList<UserNotification>& notifications)
{
    const qsizetype shown = m_notifications.size();
    bool keptPlaces = notifications.size() >= shown;
    // With A, B shown, a new list A, B, C passes and inserts row 2; C, A, B fails at row 0 and
    // resets.
    for (qsizetype row = 0; keptPlaces && row < shown; ++row)
        keptPlaces = notifications.at(row).id == m_notifications.at(row).id;
    if (!keptPlaces) {
        reload(notifications);
        return false;
    }
    // Kept because the comparison below runs after the list has been replaced.
    const QList<UserNotification> before = m_notifications;
    if (notifications.size() > shown) {
        beginInsertRows(QModelIndex(), int(shown), int(notifications.size() - 1));
        m_notifications = notifications;
        endInsertRows();
    } else {
        m_notifications = notifications;
    }
    for (qsizetype row = 0; row < shown; ++row) {
        if (before.at(row) != m_notifications.at(row))
            Q_EMIT dataChanged(index(int(row)), index(int(row)));
    }
    return true;
}
