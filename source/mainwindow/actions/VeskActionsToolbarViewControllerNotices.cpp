// VeskActionsToolbarViewController: the notices bell and the achievements button.

#include "mainwindow/actions/VeskActionsToolbarViewController.h"

#include "foundation/PlatformError.h"
#include "foundation/UserNotification.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "mainwindow/actions/ActionImages.h"
#include "mainwindow/actions/ActionsToolbarServices.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "service/VeskPusherClient.h"

#include <QPointer>
#include <QPushButton>

void VeskActionsToolbarViewController::setBellImage(const QString& name)
{
    // The name is kept as a dynamic property because a picture can't be turned back into its name;
    // bellImageName() reads it from here, so name and picture must change together.
    m_bellButton->setProperty("imageName", name);
    // Fits the picture inside 24 by 24 without distorting it: one of 48 by 24 comes out 24 by 12.
    m_bellButton->setImage(
        ActionImages::named(name).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_bellButton->setupView();
}

QString VeskActionsToolbarViewController::bellImageName() const
{
    return m_bellButton->property("imageName").toString();
}

void VeskActionsToolbarViewController::setAchievementsImage(const QString& name)
{
    m_achievementsButton->setProperty("imageName", name);
    m_achievementsButton->setIcon(QIcon(QPixmap::fromImage(ActionImages::named(name))));
    m_achievementsButton->setIconSize(QSize(22, 22));
}

QString VeskActionsToolbarViewController::achievementsImageName() const
{
    // Once showAchievementsPanel() has removed the button there is nothing to read, and the name
    // is empty.
    return m_achievementsButton ? m_achievementsButton->property("imageName").toString() : QString();
}

// The in-app notices preference decides first: when it is off the bell is hidden and disabled and
// no request is sent.
void VeskActionsToolbarViewController::notificationsUpdate()
{
    if (!VeskPreferences::shouldReceiveInAppNotifications()) {
        m_bellButton->hide();
        m_bellButton->setEnabled(false);
        return;
    }
    m_bellButton->show();
    m_bellButton->setEnabled(true);
    // The reply can arrive after this controller is gone, so the callback holds a guarded pointer
    // and tests it on the main thread, just before use.
    QPointer<VeskActionsToolbarViewController> self(this);
    VSKAPIv5::shared().getClientNotifications(
        false, std::nullopt, [self](QList<UserNotification> notices, std::optional<PlatformError>) {
            Dispatch::onMainThread([self, notices] {
                if (self)
                    self->applyFetchedNotifications(notices);
            });
        });
}

// This only ever marks the bell. A list that is empty or wholly viewed leaves the current picture
// alone; showNotificationsPanel() is what puts the plain bell back. Two unviewed critical notices
// cause two posts.
void VeskActionsToolbarViewController::applyFetchedNotifications(const QList<UserNotification>& notices)
{
    for (const UserNotification& notice : notices) {
        if (notice.viewed_at.has_value())
            continue;
        setBellImage(QStringLiteral("pellmar_bell_active"));
        if (notice.message_type == QLatin1String("critical"))
            NotificationCenter::defaultCenter().post(VeskPusherClient::UserNotificationShouldBeShowed);
    }
}

void VeskActionsToolbarViewController::changeNotificationIconVisibility(const QVariantMap& userInfo)
{
    const QVariant shouldShow = userInfo.value(QStringLiteral("shouldShow"));
    // Accepts a real bool and nothing else: a missing key gives an invalid variant, and a text
    // such as "true" is ignored too.
    if (shouldShow.typeId() != QMetaType::Bool)
        return;
    if (shouldShow.toBool())
        m_bellButton->setEnabled(true);
    else
        m_bellButton->hide();
}

void VeskActionsToolbarViewController::remoteNotificationReceivedWithNotification(
    const Notification& notification)
{
    // The notice itself (joining the current notices, the post and the desktop
    // notice of "critical" and "stick" ones) is the push observer's; the bell
    // is marked here.
    if (!VeskPreferences::shouldReceiveInAppNotifications())
        return;
    // Just the kind of payload is checked, as its contents are not needed to mark the bell.
    if (notification.object.typeId() != QMetaType::QVariantMap)
        return;
    setBellImage(QStringLiteral("pellmar_bell_active"));
}

void VeskActionsToolbarViewController::showNotificationsPanel()
{
    setBellImage(QStringLiteral("pellmar_bell"));
    ActionsToolbarServices::shared().runShowNotificationsPanel(m_bellButton);
}

// ---- Achievements -------------------------------------------------------------

void VeskActionsToolbarViewController::achievementsUpdate()
{
    if (!VeskAccountController::hasValidAccount() || !VeskPreferences::shouldShowPrizeSteps())
        return;
    QPointer<VeskActionsToolbarViewController> self(this);
    VSKAPIv5::shared().getUserAchievements(
        [self](std::optional<Achievements> achievements, std::optional<PlatformError> error) {
            // The error is turned into text here, so that only a string has to travel to the main
            // thread.
            const QString problem = error ? error->debugDescription() : QStringLiteral("nil");
            Dispatch::onMainThread([self, achievements, problem] {
                if (self)
                    self->applyAchievements(achievements, problem);
            });
        });
}

void VeskActionsToolbarViewController::applyAchievements(const std::optional<Achievements>& achievements,
                                                         const QString& error)
{
    // On failure the achievements fetched before, and the button's picture, stay as they were.
    if (!achievements) {
        Log::error(QStringLiteral("[achievements] failed to parse achievements... %1").arg(error));
        return;
    }
    // Stored before the button is tested, so the panel gets fresh figures even when the button has
    // been removed.
    m_achievements = achievements;
    if (!m_achievementsButton)
        return; // removed for good once the panel was opened with six steps done
    const qint64 completed = achievements->completed();
    // Nothing done and all six done share the cup. From 1 to 5 the number picks the picture, so 3
    // gives "AchievementProgress3".
    if (completed == 0 || completed == 6) {
        setAchievementsImage(QStringLiteral("AchievementProgressCup"));
        m_achievementsButton->show();
        m_achievementsButton->setEnabled(true);
        if (achievements->disable()) {
            // With the preference off, achievementsUpdate() returns before its request from now
            // on.
            VeskPreferences::setShowPrizeSteps(false);
            m_achievementsButton->hide();
            m_achievementsButton->setEnabled(false);
        }
        return;
    }
    // A count above six has no picture, so the button keeps its present state.
    if (completed > 6)
        return;
    const QString image = QStringLiteral("AchievementProgress") + QString::number(completed);
    setAchievementsImage(image);
    m_achievementsButton->show();
    m_achievementsButton->setEnabled(true);
    Log::info(image);
}

void VeskActionsToolbarViewController::showAchievementsPanel()
{
    // True from six completed steps on, and false while nothing has been fetched.
    if (m_achievements && m_achievements->completed() > 5) {
        VeskPreferences::setShowPrizeSteps(false);
        if (m_achievementsButton)
            m_achievementsButton->deleteLater();
        // deleteLater() destroys the button only back in the event loop, so the guarded pointer
        // would not clear itself yet. Clearing it by hand makes the null checks elsewhere work at
        // once.
        m_achievementsButton = nullptr;
    }
    // Passes the address of this controller's own copy, or null before the first successful fetch.
    // The next fetch overwrites that same copy.
    ActionsToolbarServices::shared().runShowAchievementsPanel(m_achievements ? &*m_achievements : nullptr);
}
