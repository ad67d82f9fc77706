#pragma once

#include "foundation/ui/controls/VeskHoverButton.h"
#include "mainwindow/actions/VeskActionsToolbarView.h"
#include "notifications/UpdateAvailableView.h"
#include "upload/FailedUploadsAvailableView.h"
#include <QLabel>
#include <QPushButton>

#include "foundation/ui/controls/VeskViewController.h"
#include "service/Achievements.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

struct Notification;
struct UserNotification;

// The top strip of the main window: the title area (the logo, replaced by a
// tip while the pointer is over a tile or button), the row of action tiles,
// the buttons around it (web app, more options, favourites, collections, the
// notices bell, achievements) and two banners that take the title area's
// place: failed uploads (retry) and an available update, the latter winning.
class VeskActionsToolbarViewController : public VeskViewController
{
    Q_OBJECT

public:
    static constexpr int ToolbarWidth = 400;
    static constexpr int ToolbarHeight = 131;
    static constexpr int HideUpdatePanelDelayMs = 1000;
    static constexpr int HideFailedUploadsDelayMs = 1000;
    static constexpr int TipResetDelayMs = 250;

    explicit VeskActionsToolbarViewController(QWidget* parent = nullptr);
    ~VeskActionsToolbarViewController() override;

    FailedUploadsAvailableView* failedUploadsAvailableView() const { return m_failedUploadsAvailableView; }
    UpdateAvailableView* updateAvailableView() const { return m_updateAvailableView; }
    VeskHoverButton* webAppButton() const { return m_webAppButton; }
    VeskHoverButton* moreOptionsButton() const { return m_moreOptionsButton; }
    VeskHoverButton* favoritesButton() const { return m_favoritesButton; }
    VeskHoverButton* collectionsButton() const { return m_collectionsButton; }
    VeskActionsToolbarView* actionsView() const { return m_actionsView; }
    QLabel* titleTooltip() const { return m_titleTooltip; }
    QLabel* companyLogoImageView() const { return m_companyLogoImageView; }
    VeskHoverButton* bellButton() const { return m_bellButton; }
    QPushButton* achievementsButton() const { return m_achievementsButton; }
    QWidget* actionsStackView() const { return m_actionsStackView; }
    const std::optional<Achievements>& achievements() const { return m_achievements; }
    QString tip() const { return m_tip; }
    void setTip(const QString& tip) { m_tip = tip; }
    // The image names the bell and the achievements button show.
    QString bellImageName() const;
    QString achievementsImageName() const;

    bool isUpdatePanelVisible() const;
    bool isFailedUploadsPanelVisible() const;
    bool arePanelButtonsVisible() const;

    // Observers (also reachable by name).
    void achievementsUpdate();
    void changeNotificationIconVisibility(const QVariantMap& userInfo);
    void notificationsUpdate();
    void tooltipUpdateWithNotification(const Notification& notification);
    void showTip(const QString& tip);
    void resetTooltip();
    void retryFailedUploadsWithNotification(const Notification& notification);
    void retryFailedUploadsDismissedWithNotification();
    void appUpdateFoundWithNotification(const QVariantMap& userInfo);
    // Hides the update banner a second from now.
    void hideUpdatePanel();
    void showPanelButtons();
    void remoteNotificationReceivedWithNotification(const Notification& notification);
    // The fetched notices as the bell takes them.
    void applyFetchedNotifications(const QList<UserNotification>& notices);
    // The achievements fetch's outcome as the button takes it.
    void applyAchievements(const std::optional<Achievements>& achievements, const QString& error);
    void postChangeMainListIndex(int index, const QString& eventName);

public Q_SLOTS:
    void webAppClicked();
    void moreOptionsClicked();
    void showNotificationsPanel();
    void showAchievementsPanel();
    void toggleFavorites();
    void toggleCollections();

private:
    void buildView();
    void observe();
    void performTipTransition();
    void runRetryAction(const Notification& notification);
    void setBellImage(const QString& name);
    void setAchievementsImage(const QString& name);
    VeskHoverButton* makeButton(const QString& name, const QString& help);

    QPointer<FailedUploadsAvailableView> m_failedUploadsAvailableView;
    QPointer<UpdateAvailableView> m_updateAvailableView;
    QPointer<VeskHoverButton> m_webAppButton;
    QPointer<VeskHoverButton> m_moreOptionsButton;
    QPointer<VeskHoverButton> m_favoritesButton;
    QPointer<VeskHoverButton> m_collectionsButton;
    QPointer<VeskActionsToolbarView> m_actionsView;
    QPointer<QLabel> m_titleTooltip;
    QPointer<QLabel> m_companyLogoImageView;
    QPointer<VeskHoverButton> m_bellButton;
    QPointer<QPushButton> m_achievementsButton;
    QPointer<QWidget> m_actionsStackView;
    QTimer m_resetTooltipTimer;
    QTimer m_hideFailedUploadsTimer;
    std::optional<Achievements> m_achievements;
    QString m_tip;
};
