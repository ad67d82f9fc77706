#pragma once

#include "foundation/UserNotification.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class UserNotificationsCellView;
class UserNotificationsModel;
struct Notification;

// The in-app notification list: pinned notices first, then the rest newest
// first, an unread counter, further pages of 10 as the user scrolls down, and
// a click that opens a notice's link. Made each time the panel opens and
// dropped when it closes: showing it (showEvent) asks for the newest page,
// hiding it (hideEvent) marks the notices viewed. Its list outlives it in
// UserNotificationsHost. Main thread only.
class UserNotificationsViewController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int notificationsLimit = 10;
    // How close to the end of the list a scroll asks for the next page.
    static constexpr int NextPageThreshold = 100;

    explicit UserNotificationsViewController(QWidget* parent = nullptr);
    ~UserNotificationsViewController() override;

    const QList<UserNotification>& currentNotifications() const;
    bool loadMoreDrops() const;
    // The unread counter as shown: "<n> unread notifications".
    QString unreadText() const;
    QListView* tableView() const { return m_tableView; }
    QWidget* noNotificationsView() const { return m_noNotificationsView; }
    UserNotificationsModel* model() const { return m_model; }
    // The row's view, or null.
    UserNotificationsCellView* cellAt(int row) const;
    QPushButton* backArrow() const { return m_backArrow; }

    // The first page (also on a push while in-app notices are on).
    void viewDidAppear();
    // Marks every notice viewed but stick ones, viewed ones and those with an
    // empty id.
    void viewWillDisappear();
    // A click on the row.
    bool tableViewShouldSelectRow(int row);
    // Asks for the page before the oldest dated notice, at most one at a time.
    void loadMoreNotifications();
    void backArrowPressed();

    // Pinned first, then newest first; undated notices after dated ones.
    static void sortForDisplay(QList<UserNotification>& notifications);
    // Only the date order (the first of the two sorts).
    static void sortByDate(QList<UserNotification>& notifications);
    // Both dates read and a's is later.
    static bool isNewerNotification(const UserNotification& a, const UserNotification& b);
    // Each received notice, in order, replaces every notice with its id and
    // goes to the end.
    static void mergeById(QList<UserNotification>& notifications, const QList<UserNotification>& received);
    // The number of notices not viewed.
    static int unreadCount(const QList<UserNotification>& notifications);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct State;
    void reloadNotifications();
    void updateUnreadLabel();
    void appendNotifications(const QList<UserNotification>& received);
    void remoteNotificationReceived(const Notification& notification);
    void scrollViewDidScroll();
    void attachCells(int first, int last);
    void updateEmptyState();
    void fetchFirstPage(bool viewed);
    // The completion of marking a notice viewed; also after the panel closed.
    static void setCurrentNotifications(const std::shared_ptr<State>& state,
                                        const std::optional<UserNotification>& returned);

    std::shared_ptr<State> m_state;
    QListView* m_tableView = nullptr;
    UserNotificationsModel* m_model = nullptr;
    QLabel* m_unreadNotificationsLabel = nullptr;
    QWidget* m_noNotificationsView = nullptr;
    QPushButton* m_backArrow = nullptr;
    bool m_appeared = false;
};
