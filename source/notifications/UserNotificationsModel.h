#pragma once

#include "foundation/UserNotification.h"

#include <QAbstractListModel>
#include <QList>

// The rows of the in-app notification list: one notice per row, in the order
// given. Each row is 100 points high.
class UserNotificationsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int NotificationRole = Qt::UserRole + 1;
    static constexpr int RowHeight = 100;

    explicit UserNotificationsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QList<UserNotification>& notifications() const { return m_notifications; }
    UserNotification notificationAt(int row) const { return m_notifications.value(row); }

    // Every row built again.
    void reload(const QList<UserNotification>& notifications);
    // Rows added at the end when every row now on screen still shows the notice
    // with the same id at the same place (their content refreshed in place);
    // otherwise, as the order changed, every row built again. Answers whether
    // the rows were only added.
    bool appendKeepingPlaces(const QList<UserNotification>& notifications);

private:
    QList<UserNotification> m_notifications;
};
