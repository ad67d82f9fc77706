/*
 * Runs the notification panel: it fetches pages of notices, merges them by id, sorts them and
 * passes the result to the row model and the host. Showing the panel fetches the first page,
 * nearing the end of the list fetches older ones, and hiding it marks notices viewed. The list
 * lives in a shared State that the service completions capture, so a late answer still counts when
 * the widget is gone. Those completions move to the main thread before they touch State.
 */
#include "notifications/UserNotificationsViewController.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferences.h"
#include "notifications/UserNotificationsCellView.h"
#include "notifications/UserNotificationsHost.h"
#include "notifications/UserNotificationsModel.h"
#include "notifications/UserNotificationsService.h"
#include "notifications/VeskNotification.h"
#include "notifications/VeskNotificationHost.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

// The list and paging flag outlive the panel: answers that arrive after it
// closed still update them and hand the list to the host.
struct UserNotificationsViewController::State
{
    QList<UserNotification> notifications;
    // True while an older page may exist and none is being fetched. It is lowered before a request
    // and raised again by a full page.
    bool loadMoreDrops = true;
};

namespace {
void sendEvent(const QString& name, const QVariantMap& properties = {})
{
    AnalyticsReporter::shared().trackEvent(name, properties, QString());
}
} // namespace

UserNotificationsViewController::UserNotificationsViewController(QWidget* parent)
    : QWidget(parent), m_state(std::make_shared<State>())
{
    setObjectName(QStringLiteral("UserNotificationView"));
    m_state->notifications = UserNotificationsHost::shared().currentNotifications();

    m_backArrow = new QPushButton(QStringLiteral("←"), this);
    m_backArrow->setFlat(true);
    m_backArrow->setToolTip(tr("Back"));
    m_unreadNotificationsLabel = new QLabel(this);
    auto* heading = new QHBoxLayout;
    heading->addWidget(m_backArrow);
    heading->addWidget(m_unreadNotificationsLabel, 1);

    m_model = new UserNotificationsModel(this);
    m_tableView = new QListView(this);
    m_tableView->setModel(m_model);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setSpacing(0);
    m_tableView->viewport()->setAutoFillBackground(false);
    // The list holds the service's notices, not the user's uploads: say so,
    // since a user who just uploaded expects those here.
    auto* empty = new QLabel(tr("No notifications yet\nNotices from the Kivra service appear here."), this);
    empty->setObjectName(QStringLiteral("noNotificationsLabel"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    m_noNotificationsView = empty;

    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_tableView, 1);
    content->addWidget(m_noNotificationsView, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(heading);
    layout->addLayout(content, 1);

    connect(m_backArrow, &QPushButton::clicked, this, &UserNotificationsViewController::backArrowPressed);
    // Connected before the first reload below, whose reset signal builds the initial cells. An
    // empty model gives the range 0 to -1: no cell is made, but the empty state is still updated.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { attachCells(0, m_model->rowCount() - 1); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { attachCells(first, last); });
    // Changed content goes into the existing cell, which keeps its picture if the address is the
    // same.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                for (int row = from.row(); row <= to.row(); ++row)
                    if (auto* cell = cellAt(row))
                        cell->setNotification(m_model->notificationAt(row));
            });
    connect(m_tableView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &UserNotificationsViewController::scrollViewDidScroll);
    // The range is watched as well because a list too short to scroll never changes its value, and
    // further pages would not be asked for.
    connect(m_tableView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &UserNotificationsViewController::scrollViewDidScroll);

    // The delegate's list as it is (sorted once the first page arrives).
    m_model->reload(m_state->notifications);
    updateUnreadLabel();
    // The callback holds a bare pointer to the panel, so the destructor has to remove it under the
    // same key.
    NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::RemoteUserNotification,
        [this](const Notification& notification) { remoteNotificationReceived(notification); }, this);
    sendEvent(QStringLiteral("notifications_list_opened"));
}

UserNotificationsViewController::~UserNotificationsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

const QList<UserNotification>& UserNotificationsViewController::currentNotifications() const
{
    return m_state->notifications;
}

bool UserNotificationsViewController::loadMoreDrops() const
{
    return m_state->loadMoreDrops;
}

QString UserNotificationsViewController::unreadText() const
{
    return m_unreadNotificationsLabel->text();
}

void UserNotificationsViewController::updateUnreadLabel()
{
    m_unreadNotificationsLabel->setText(QString::number(unreadCount(m_state->notifications)) +
                                        QStringLiteral(" unread notifications"));
}

UserNotificationsCellView* UserNotificationsViewController::cellAt(int row) const
{
    // Null when the row does not exist or has no cell yet, so callers must check.
    return qobject_cast<UserNotificationsCellView*>(m_tableView->indexWidget(m_model->index(row)));
}

void UserNotificationsViewController::attachCells(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        auto* cell = new UserNotificationsCellView;
        cell->setNotification(m_model->notificationAt(row));
        const QString id = m_model->notificationAt(row).id;
        // The row is looked up at the time of the click and not stored in the handler, so it
        // matches the model as it is then. A cell no longer in the list finds no row and does
        // nothing.
        connect(cell, &UserNotificationsCellView::clicked, this, [this, cell] {
            for (int r = 0; r < m_model->rowCount(); ++r)
                if (cellAt(r) == cell) {
                    tableViewShouldSelectRow(r);
                    return;
                }
        });
        // The view takes ownership of the cell and deletes it when the row is reset or given
        // another widget.
        m_tableView->setIndexWidget(m_model->index(row), cell);
    }
    updateEmptyState();
}

void UserNotificationsViewController::updateEmptyState()
{
    const bool any = m_model->rowCount() > 0;
    m_noNotificationsView->setVisible(!any);
    m_tableView->setVisible(any);
}

int UserNotificationsViewController::unreadCount(const QList<UserNotification>& notifications)
{
    return int(std::count_if(notifications.begin(), notifications.end(),
                             [](const UserNotification& notice) { return notice.isUnread(); }));
}

bool UserNotificationsViewController::isNewerNotification(const UserNotification& a,
                                                          const UserNotification& b)
{
    const QDateTime first = a.createdDate();
    const QDateTime second = b.createdDate();
    // A missing date makes this false in both directions. That alone is no consistent order for a
    // sort, so sortByDate separates dated from undated notices before it asks here.
    return first.isValid() && second.isValid() && first > second;
}

// Newest first. The sort is stable, so notices with equal dates, and the undated ones at the end,
// keep the order they had.
void UserNotificationsViewController::sortByDate(QList<UserNotification>& notifications)
{
    // Undated notices go after dated ones, so the order stays strict.
    std::stable_sort(notifications.begin(), notifications.end(),
                     [](const UserNotification& a, const UserNotification& b) {
                         const bool aDated = a.createdDate().isValid();
                         const bool bDated = b.createdDate().isValid();
                         if (aDated != bDated)
                             return aDated;
                         return isNewerNotification(a, b);
                     });
}

void UserNotificationsViewController::sortForDisplay(QList<UserNotification>& notifications)
{
    sortByDate(notifications);
    // The second stable pass lifts pinned notices to the front and leaves the date order within
    // both groups. With dates 3, 2 and 1 where 2 is pinned, the result is 2, 3, 1.
    std::stable_sort(
        notifications.begin(), notifications.end(),
        [](const UserNotification& a, const UserNotification& b) { return a.isPinned() && !b.isPinned(); });
}

void UserNotificationsViewController::mergeById(QList<UserNotification>& notifications,
                                                const QList<UserNotification>& received)
{
    // The received version wins over the held one and moves to the end: A, B merged with a new A
    // gives B, A. Callers have to sort afterwards. Notices that share an id, even an empty one,
    // collapse into the last.
    for (const UserNotification& notice : received) {
        notifications.removeIf([&notice](const UserNotification& held) { return held.id == notice.id; });
        notifications.append(notice);
    }
}

void UserNotificationsViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag pairs show with hide, so repeated show events fetch once and a hide without an
    // earlier show marks nothing viewed.
    if (m_appeared)
        return;
    m_appeared = true;
    viewDidAppear();
}

void UserNotificationsViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_appeared)
        return;
    m_appeared = false;
    viewWillDisappear();
}

void UserNotificationsViewController::viewDidAppear()
{
    // With in-app notices switched on the unviewed ones are fetched, with them off the viewed
    // ones.
    fetchFirstPage(!VeskPreferences::shouldReceiveInAppNotifications());
}

// The pushed notice itself is not read here; it is just the signal to fetch the unviewed page
// again.
void UserNotificationsViewController::remoteNotificationReceived(const Notification&)
{
    if (VeskPreferences::shouldReceiveInAppNotifications())
        fetchFirstPage(false);
}

void UserNotificationsViewController::fetchFirstPage(bool viewed)
{
    const std::shared_ptr<State> state = m_state;
    // The completion may run after the panel is deleted. The shared state keeps the list alive,
    // and the QPointer tells whether there are still widgets to refresh.
    QPointer<UserNotificationsViewController> self(this);
    const auto service = UserNotificationsService::installed();
    if (!service)
        return;
    service->fetchNotices(viewed, std::nullopt, [state, self](QList<UserNotification> received) {
        Dispatch::onMainThread([state, self, received] {
            // Merging comes first because both outcomes need it. An open panel then refreshes
            // label, model and host; a closed one just sorts and hands the list to the host.
            mergeById(state->notifications, received);
            if (self) {
                self->reloadNotifications();
                return;
            }
            sortForDisplay(state->notifications);
            UserNotificationsHost::shared().setCurrentNotifications(state->notifications);
        });
    });
}

void UserNotificationsViewController::reloadNotifications()
{
    // Sorting comes first so that host and model receive the same order. The model is reset, which
    // rebuilds all the cells.
    sortForDisplay(m_state->notifications);
    updateUnreadLabel();
    UserNotificationsHost::shared().setCurrentNotifications(m_state->notifications);
    m_model->reload(m_state->notifications);
}

void UserNotificationsViewController::scrollViewDidScroll()
{
    const QScrollBar* bar = m_tableView->verticalScrollBar();
    // Measures how far the view is from the end of the list. An empty list is skipped because
    // there is no oldest notice to page from.
    if (bar->maximum() - bar->value() < NextPageThreshold && !m_state->notifications.isEmpty())
        loadMoreNotifications();
}

void UserNotificationsViewController::loadMoreNotifications()
{
    if (!m_state->loadMoreDrops)
        return;
    // Lowered before the request, so the many scroll signals that follow do not start a second
    // one. It also stays lowered when the function leaves early below.
    m_state->loadMoreDrops = false;
    QList<UserNotification> byDate = m_state->notifications;
    // Display order puts pinned notices first, so its last entry need not be the oldest. For a
    // pinned notice dated 1 shown before 5 and 3, sorting by date gives 5, 3, 1 and the next page
    // starts before 1, not 3.
    sortByDate(byDate);
    // Undated notices sort to the end, so a single one without created_at leaves no date to
    // continue from.
    if (byDate.isEmpty() || !byDate.last().created_at) {
        Log::info(QStringLiteral("[notifications] the oldest notice has no date: no further pages"));
        return;
    }
    QPointer<UserNotificationsViewController> self(this);
    const std::shared_ptr<State> state = m_state;
    const auto service = UserNotificationsService::installed();
    if (!service)
        return;
    service->fetchNotices(!VeskPreferences::shouldReceiveInAppNotifications(), byDate.last().created_at,
                          [self, state](QList<UserNotification> received) {
                              Dispatch::onMainThread([self, state, received] {
                                  // An open panel updates its rows as well; otherwise the shared
                                  // state alone is brought up to date.
                                  if (self) {
                                      self->appendNotifications(received);
                                      return;
                                  }
                                  state->loadMoreDrops = received.size() == notificationsLimit;
                                  mergeById(state->notifications, received);
                                  sortForDisplay(state->notifications);
                              });
                          });
}

void UserNotificationsViewController::appendNotifications(const QList<UserNotification>& received)
{
    // Only a completely full page suggests that more follow. A shorter one ends paging, and so
    // does the empty list a failed fetch delivers.
    m_state->loadMoreDrops = received.size() == notificationsLimit;
    mergeById(m_state->notifications, received);
    sortForDisplay(m_state->notifications);
    // Rows are only added when those on screen kept their places; a page that
    // moves them (a newer notice, a notice fetched again) rebuilds the table.
    m_model->appendKeepingPlaces(m_state->notifications);
}

bool UserNotificationsViewController::tableViewShouldSelectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return true;
    // A copy, so viewed_at can be set below without altering the model's row.
    UserNotification notice = m_model->notificationAt(row);
    sendEvent(QStringLiteral("notification_clicked"),
              {{QStringLiteral("notification_id"), notice.id},
               {QStringLiteral("message"), notice.title.value_or(QString())}});
    // Without a link the click is just reported: the notice keeps its state and the panel stays
    // open.
    if (!notice.action_link)
        return true;
    // A link that is refused is logged, but the click still counts: a stick notice is marked
    // viewed and the panel is toggled all the same.
    if (VeskNotification::isOpenableLink(*notice.action_link))
        VeskNotification::host().openURL(*notice.action_link);
    else
        Log::info(QStringLiteral("[notifications] not opening the link of notice %1: %2")
                      .arg(notice.id, notice.action_link->toString()));
    // Stick notices are marked here because viewWillDisappear skips them; they stay unread until
    // they are clicked.
    if (notice.message_type == QLatin1String("stick")) {
        // The local time stands in until the service answers, so the host's list shows the notice
        // as viewed at once. The returned version then replaces it by id.
        notice.viewed_at = UserNotification::timestampNow();
        m_state->notifications.removeIf(
            [&notice](const UserNotification& held) { return held.id == notice.id; });
        m_state->notifications.append(notice);
        UserNotificationsHost::shared().setCurrentNotifications(m_state->notifications);
        const std::shared_ptr<State> state = m_state;
        if (const auto service = UserNotificationsService::installed())
            service->markViewed(notice, [state](std::optional<UserNotification> returned) {
                Dispatch::onMainThread([state, returned] { setCurrentNotifications(state, returned); });
            });
    }
    // Captures nothing of the panel, so it does not matter whether the panel still exists when
    // this runs.
    Dispatch::onMainThread([] { UserNotificationsHost::shared().toggleNotificationsPanel(); });
    return true;
}

void UserNotificationsViewController::backArrowPressed()
{
    Dispatch::onMainThread([] { UserNotificationsHost::shared().toggleNotificationsPanel(); });
}

void UserNotificationsViewController::viewWillDisappear()
{
    // The panel is on its way out and may be deleted before the answers come, so the completions
    // hold just the state.
    const std::shared_ptr<State> state = m_state;
    const auto service = UserNotificationsService::installed();
    if (!service)
        return;
    for (const UserNotification& notice : m_state->notifications) {
        // Being on the list while the panel was open counts as viewed. Left out are notices
        // already viewed, those without an id, by which an answer could not be matched, and stick
        // ones, which need a click.
        if (notice.viewed_at || notice.id.isEmpty() || notice.message_type == QLatin1String("stick"))
            continue;
        service->markViewed(notice, [state](std::optional<UserNotification> returned) {
            Dispatch::onMainThread([state, returned] { setCurrentNotifications(state, returned); });
        });
    }
}

// Works on the state alone, as the panel may be gone; label and rows are not touched.
void UserNotificationsViewController::setCurrentNotifications(const std::shared_ptr<State>& state,
                                                              const std::optional<UserNotification>& returned)
{
    // No returned notice means the service gave no new version, and the held one stays as it is.
    if (!returned)
        return;
    // The answer replaces the held notice by id but lands at the end, so sorting must follow
    // before the host gets the list.
    mergeById(state->notifications, {*returned});
    sortForDisplay(state->notifications);
    UserNotificationsHost::shared().setCurrentNotifications(state->notifications);
}
