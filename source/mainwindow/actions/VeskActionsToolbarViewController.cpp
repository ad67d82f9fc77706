/*
 * Runs the strip above the action tiles: a logo that gives way to tips, a row of buttons and two
 * banners laid over both. Notifications drive most of it and arrive through the observers set in
 * observe. Tips and banners compete for the same space, so showTip blanks a tip while a banner is
 * up, and the failed uploads handlers step back while the update banner shows. Two single-shot
 * timers delay the way back, one from a tip to the logo and one from the failed uploads banner to
 * the bare strip. Button clicks go to the toolbar services or out as a change of the main list's
 * index.
 */
#include "mainwindow/actions/VeskActionsToolbarViewController.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "mainwindow/actions/ActionImages.h"
#include "mainwindow/actions/ActionsToolbarServices.h"
#include "mainwindow/actions/KivraNotifications.h"
#include "mainwindow/actions/VeskActionsToolbarView.h"
#include "notifications/UpdateAvailableView.h"
#include "notifications/UpdateBannerPresenter.h"
#include "notifications/VeskNotification.h"
#include "platform/NotificationCenter.h"
#include "service/VeskAccountController.h"
#include "service/VeskPusherClient.h"
#include "upload/FailedUploadsAvailableView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
// Height of the banners; the tile area starts 4 pixels below, at y = 42.
constexpr int kStripHeight = 38;
// Observers are matched by name, so these strings have to equal the ones the posters use.
const QString kFailedUploadsAvailable = QStringLiteral("VeskFailedUploadsAvailableView");
const QString kFailedUploadsDismissed = QStringLiteral("VeskFailedUploadsDismissed");
} // namespace

// The order of the steps counts: the widgets exist before the observers that use them, and the
// tile row is built before its own setup.
VeskActionsToolbarViewController::VeskActionsToolbarViewController(QWidget* parent)
    : VeskViewController(parent)
{
    setObjectName(QStringLiteral("VeskActionsToolbarViewController"));
    setFixedSize(ToolbarWidth, ToolbarHeight);
    buildView();
    // Single-shot, and starting a running QTimer restarts it, so repeated resets push the moment
    // back and lead to one transition.
    m_resetTooltipTimer.setSingleShot(true);
    m_hideFailedUploadsTimer.setSingleShot(true);
    connect(&m_hideFailedUploadsTimer, &QTimer::timeout, this, [this] {
        if (m_failedUploadsAvailableView)
            m_failedUploadsAvailableView->hide();
    });
    connect(&m_resetTooltipTimer, &QTimer::timeout, this,
            &VeskActionsToolbarViewController::performTipTransition);
    // Loading the view: buttons hidden until the lists show, the observers,
    // the tile row, the bell and the achievements.
    m_favoritesButton->hide();
    m_collectionsButton->hide();
    observe();
    // Has to come before setup: until the host widget is stored, a posted reordering has no row to
    // rebuild.
    m_actionsView->buildTiles(m_actionsStackView);
    m_actionsView->setup();
    notificationsUpdate();
    // Without a valid account nothing is asked for here; the observer for AccountDidAuthenticate
    // makes the call after a later sign-in.
    if (VeskAccountController::hasValidAccount() && VeskPreferences::shouldShowPrizeSteps())
        achievementsUpdate();
}

VeskActionsToolbarViewController::~VeskActionsToolbarViewController()
{
    // The callbacks capture this, so none may stay registered once the controller is destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The button starts as a child of the controller and moves to the strip's button widget when it is
// added to that layout. The text is left empty because the button shows an image.
VeskHoverButton* VeskActionsToolbarViewController::makeButton(const QString& name, const QString& help)
{
    auto* button = new VeskHoverButton(this);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setAccessibleDescription(help);
    button->setHandlePrimaryTooltipOnHover(true);
    button->setFixedSize(24, 24);
    button->setFlat(true);
    button->setText(QString());
    return button;
}

void VeskActionsToolbarViewController::buildView()
{
    m_companyLogoImageView = new QLabel(this);
    m_companyLogoImageView->setObjectName(QStringLiteral("companyLogoImageView"));
    m_companyLogoImageView->setGeometry(12, 7, 90, 24);
    ActionImages::show(m_companyLogoImageView, QStringLiteral("vesk_ico_header"));
    // A missing image leaves the pixmap null; the text then stands in for the logo.
    if (m_companyLogoImageView->pixmap().isNull())
        m_companyLogoImageView->setText(QStringLiteral("Kivra"));

    m_titleTooltip = new QLabel(this);
    m_titleTooltip->setObjectName(QStringLiteral("titleTooltip"));
    // Starts at the same point as the logo, so only one of the two may be opaque;
    // performTipTransition takes care of that.
    m_titleTooltip->setGeometry(12, 7, 220, 24);
    // The label lies over the logo even when it is clear, so it must not take the pointer.
    m_titleTooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Clear until the first tip, which fades in from clear. A partly clear
    // effect draws its label through an offscreen render, and the first such
    // render lays out every hidden part of the window on the way to the
    // window's first paint.
    auto* tipOpacity = new QGraphicsOpacityEffect(m_titleTooltip);
    tipOpacity->setOpacity(0.0);
    // The label owns the effect from here on; performTipTransition gets it back through
    // graphicsEffect().
    m_titleTooltip->setGraphicsEffect(tipOpacity);

    // The buttons of the strip, right-aligned.
    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("stripButtons"));
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(4);
    m_favoritesButton = makeButton(QStringLiteral("favoritesButton"), QStringLiteral("Favorites"));
    m_collectionsButton = makeButton(QStringLiteral("collectionsButton"), QStringLiteral("Collections"));
    // A plain QPushButton and not one from makeButton, so it has none of the tooltip handling set
    // there. It starts hidden.
    m_achievementsButton = new QPushButton(this);
    m_achievementsButton->setObjectName(QStringLiteral("achievementsButton"));
    m_achievementsButton->setFixedSize(24, 24);
    m_achievementsButton->setFlat(true);
    m_achievementsButton->hide();
    m_bellButton = makeButton(QStringLiteral("bellButton"), QStringLiteral("Notifications"));
    m_webAppButton = makeButton(QStringLiteral("webAppButton"), QStringLiteral("Open web app"));
    m_moreOptionsButton = makeButton(QStringLiteral("moreOptionsButton"), QStringLiteral("More options"));
    // The members point to different classes, so each is cast to QWidget* to fit in one list. The
    // order of the list is the order from left to right.
    for (QWidget* button :
         {static_cast<QWidget*>(m_favoritesButton.data()), static_cast<QWidget*>(m_collectionsButton.data()),
          static_cast<QWidget*>(m_achievementsButton.data()), static_cast<QWidget*>(m_bellButton.data()),
          static_cast<QWidget*>(m_webAppButton.data()), static_cast<QWidget*>(m_moreOptionsButton.data())})
        buttonRow->addWidget(button);
    // Each of the six buttons is given 28 pixels, 24 for itself and 4 for the spacing: 168 in all,
    // ending 12 pixels before the right edge.
    buttons->setGeometry(ToolbarWidth - 12 - 6 * 28, 7, 6 * 28, 24);
    setBellImage(QStringLiteral("pellmar_bell"));
    const std::pair<VeskHoverButton*, const char*> images[] = {{m_webAppButton, "webApp"},
                                                               {m_moreOptionsButton, "moreOptions"},
                                                               {m_favoritesButton, "favorites"},
                                                               {m_collectionsButton, "collections"}};
    // Scaled to the fixed 24 by 24 size of the buttons; an image that is not square keeps its
    // proportions and fills one side only.
    for (const auto& [button, image] : images)
        button->setImage(ActionImages::named(QString::fromLatin1(image))
                             .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    connect(m_webAppButton, &QPushButton::clicked, this, &VeskActionsToolbarViewController::webAppClicked);
    connect(m_moreOptionsButton, &QPushButton::clicked, this,
            &VeskActionsToolbarViewController::moreOptionsClicked);
    connect(m_favoritesButton, &QPushButton::clicked, this,
            &VeskActionsToolbarViewController::toggleFavorites);
    connect(m_collectionsButton, &QPushButton::clicked, this,
            &VeskActionsToolbarViewController::toggleCollections);
    connect(m_bellButton, &QPushButton::clicked, this,
            &VeskActionsToolbarViewController::showNotificationsPanel);
    connect(m_achievementsButton, &QPushButton::clicked, this,
            &VeskActionsToolbarViewController::showAchievementsPanel);

    // The banners take the title area's place.
    m_failedUploadsAvailableView = new FailedUploadsAvailableView(this);
    // Siblings made later are stacked above earlier ones, so the banner covers the logo, the tip
    // and the buttons. Creating it before them would put it underneath.
    m_failedUploadsAvailableView->setGeometry(0, 0, ToolbarWidth, kStripHeight);
    // The banner covers the title area whole; the logo does not show through.
    m_failedUploadsAvailableView->setAutoFillBackground(true);
    m_failedUploadsAvailableView->hide();
    // Made after the failed uploads banner and with the same geometry, so it lies on top if both
    // are shown.
    m_updateAvailableView = new UpdateAvailableView(this);
    m_updateAvailableView->setGeometry(0, 0, ToolbarWidth, kStripHeight);
    m_updateAvailableView->hide();
    UpdateBannerPresenter::shared().setEmbeddedBanner(m_updateAvailableView);

    m_actionsView = new VeskActionsToolbarView(this);
    // Leaves 4 pixels free above and below: the area starts at 42 and ends at ToolbarHeight - 4.
    m_actionsView->setGeometry(0, kStripHeight + 4, ToolbarWidth, ToolbarHeight - kStripHeight - 8);
    // This layout only centres the host widget between two stretches. The tiles sit in a second
    // layout, which buildTiles puts on m_actionsStackView.
    auto* rowLayout = new QHBoxLayout(m_actionsView);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsStackView = new QWidget(m_actionsView);
    m_actionsStackView->setObjectName(QStringLiteral("actionsStackView"));
    rowLayout->addStretch();
    rowLayout->addWidget(m_actionsStackView);
    rowLayout->addStretch();
}

// Called once, from the constructor, when all widgets the handlers touch exist. The update and tip
// observers use the default delivery; the others ask for queued delivery.
void VeskActionsToolbarViewController::observe()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(
        VeskNotification::UpdateReadyNotification,
        [this](const Notification& n) { appUpdateFoundWithNotification(n.userInfo); }, this);
    center.addObserver(
        ActionNotifications::PrimaryTooltipUpdate,
        [this](const Notification& n) { tooltipUpdateWithNotification(n); }, this);
    center.addObserver(
        kFailedUploadsAvailable, [this](const Notification& n) { retryFailedUploadsWithNotification(n); },
        this, NotificationCenter::Delivery::Queued);
    center.addObserver(
        kFailedUploadsDismissed,
        [this](const Notification&) { retryFailedUploadsDismissedWithNotification(); }, this,
        NotificationCenter::Delivery::Queued);
    center.addObserver(
        VeskPusherClient::RemoteUserNotification,
        [this](const Notification& n) { remoteNotificationReceivedWithNotification(n); }, this,
        NotificationCenter::Delivery::Queued);
    center.addObserver(
        KivraNotificationNames::ShowHideNotificationIcon,
        [this](const Notification& n) { changeNotificationIconVisibility(n.userInfo); }, this,
        NotificationCenter::Delivery::Queued);
    // Both events lead to the same refresh, and what they carry is not looked at.
    for (const QString& name : {KivraNotificationNames::AccountDidAuthenticate,
                                KivraNotificationNames::UserDidAchieveGreatThings}) {
        center.addObserver(
            name, [this](const Notification&) { achievementsUpdate(); }, this,
            NotificationCenter::Delivery::Queued);
    }
}

// ---- Tips ---------------------------------------------------------------------

void VeskActionsToolbarViewController::tooltipUpdateWithNotification(const Notification& notification)
{
    // A missing key means there is nothing to do, while a key whose value is no string counts as
    // an empty tip and starts the reset.
    if (!notification.userInfo.contains(QStringLiteral("tooltip")))
        return;
    const QVariant tooltip = notification.userInfo.value(QStringLiteral("tooltip"));
    showTip(tooltip.typeId() == QMetaType::QString ? tooltip.toString() : QString());
}

void VeskActionsToolbarViewController::showTip(const QString& tip)
{
    // Kept as a member because the timer calls performTipTransition without arguments, which then
    // shows whatever was asked for last.
    m_tip = tip;
    // Banners suppress tips.
    if (isUpdatePanelVisible() || isFailedUploadsPanelVisible())
        m_tip.clear();
    // A tip suppressed by a banner also goes this way, so a text still on display is cleared after
    // the delay.
    if (m_tip.isEmpty()) {
        // Moving from one tile to the next keeps the tip: the next tip shows
        // at once and stops this timer; a further reset starts it again.
        m_resetTooltipTimer.start(TipResetDelayMs);
    } else {
        performTipTransition();
    }
}

// Reached directly for a new tip and through the timer for a reset. In both cases m_tip already
// holds the text to show.
void VeskActionsToolbarViewController::performTipTransition()
{
    // When a new tip arrives during the delay the timer is still running; left alone, it would
    // fire later and fade the same tip in again.
    m_resetTooltipTimer.stop();
    m_titleTooltip->setText(m_tip);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_titleTooltip->graphicsEffect())) {
        // Owned by the effect and deleted when it ends, so no pointer is kept. Each change starts
        // from clear, also when one tip follows another directly.
        auto* fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(TipResetDelayMs);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The logo is made clear instead of hidden, so it keeps its own shown state while a tip is
    // over it.
    WidgetAlpha::setAlpha(m_companyLogoImageView, m_tip.isEmpty() ? 1.0 : 0.0);
}

// The old tip does not vanish at once: an empty tip waits for the reset timer.
void VeskActionsToolbarViewController::resetTooltip()
{
    showTip(QString());
}

// ---- Banners ------------------------------------------------------------------

bool VeskActionsToolbarViewController::isUpdatePanelVisible() const
{
    return m_updateAvailableView && m_updateAvailableView->isShowing();
}

bool VeskActionsToolbarViewController::isFailedUploadsPanelVisible() const
{
    // isHidden tells whether the banner itself was hidden, so the answer is right even while the
    // window is not on screen; isVisible would be false then.
    return m_failedUploadsAvailableView && !m_failedUploadsAvailableView->isHidden();
}

bool VeskActionsToolbarViewController::arePanelButtonsVisible() const
{
    return !m_favoritesButton->isHidden() && !m_collectionsButton->isHidden();
}

void VeskActionsToolbarViewController::retryFailedUploadsWithNotification(const Notification& notification)
{
    // The update banner has priority, so the notification is dropped and not kept for later.
    if (isUpdatePanelVisible())
        return;
    // Failed uploads are there again: a hide still pending from an earlier
    // dismissal must not take the banner away.
    m_hideFailedUploadsTimer.stop();
    // Replaced even if the banner is already up, so that a retry uses the latest notification. The
    // handler holds its own copy of it.
    m_failedUploadsAvailableView->retryAction = [this, notification] { runRetryAction(notification); };
    if (isFailedUploadsPanelVisible())
        return;
    // Must come while the old tip can still be taken back; once the banner shows, tips are
    // blanked.
    resetTooltip();
    QPointer<FailedUploadsAvailableView> banner = m_failedUploadsAvailableView;
    // Shown from the event loop, and a dismissal may come in between. That clears retryAction and
    // starts the hide timer, so the conditions are checked when the block runs and the banner then
    // stays hidden.
    QTimer::singleShot(0, this, [this, banner] {
        if (banner && !m_hideFailedUploadsTimer.isActive() && banner->retryAction)
            banner->show();
    });
}

void VeskActionsToolbarViewController::runRetryAction(const Notification& notification)
{
    // Gives null if the notification carries no QObject, and the retry is then skipped.
    QObject* target = notification.object.value<QObject*>();
    const QVariant selector = notification.userInfo.value(QStringLiteral("selector"));
    if (!target || selector.typeId() != QMetaType::QString)
        return;
    // Only the drops controller's retry of all failed uploads is known here.
    if (selector.toString() != QLatin1String("retryAllFailedUploads") ||
        !QMetaObject::invokeMethod(target, "retryAllFailedUploads", Qt::DirectConnection))
        return;
    // Reached only if the call went through. If the method was not found, the banner stays with
    // its retry action.
    retryFailedUploadsDismissedWithNotification();
}

void VeskActionsToolbarViewController::retryFailedUploadsDismissedWithNotification()
{
    if (isUpdatePanelVisible())
        return;
    // Besides disabling the retry, this keeps a show that is still waiting in the event loop from
    // taking effect.
    m_failedUploadsAvailableView->retryAction = nullptr;
    // The banner stays up for the delay and is hidden by the timer, unless new failed uploads stop
    // it first.
    m_hideFailedUploadsTimer.start(HideFailedUploadsDelayMs);
}

// While the update banner shows, further update notifications are ignored, so its security setting
// is not changed by them.
void VeskActionsToolbarViewController::appUpdateFoundWithNotification(const QVariantMap& userInfo)
{
    if (isUpdatePanelVisible())
        return;
    // Hidden at once and not through the timer, because the update banner takes the same place.
    m_failedUploadsAvailableView->hide();
    // Without the key the update counts as an ordinary one.
    const bool security = userInfo.value(VeskNotification::IsSecurityUpdateKey, false).toBool();
    resetTooltip();
    // Hides the defer button for a security update and shows the banner from
    // the main queue.
    m_updateAvailableView->showForUpdate(security);
}

void VeskActionsToolbarViewController::hideUpdatePanel()
{
    m_updateAvailableView->hideUpdatePanel();
}

// Undoes the hiding done in the constructor; arePanelButtonsVisible is true only when both are
// shown.
void VeskActionsToolbarViewController::showPanelButtons()
{
    m_favoritesButton->show();
    m_collectionsButton->show();
}

// ---- Buttons ------------------------------------------------------------------

void VeskActionsToolbarViewController::webAppClicked()
{
    ActionsToolbarServices::shared().runOpenWebApp(m_webAppButton);
}

void VeskActionsToolbarViewController::moreOptionsClicked()
{
    ActionsToolbarServices::shared().runShowContextMenu(m_moreOptionsButton);
}

// Posts index 1 on each click; no on or off state is kept here.
void VeskActionsToolbarViewController::toggleFavorites()
{
    postChangeMainListIndex(1, QStringLiteral("view_favorites_clicked"));
}

// Works like toggleFavorites, with index 2.
void VeskActionsToolbarViewController::toggleCollections()
{
    postChangeMainListIndex(2, QStringLiteral("view_collections_clicked"));
}

void VeskActionsToolbarViewController::postChangeMainListIndex(int index, const QString& eventName)
{
    // The name is looked up on each click, so one set through setChangeMainListIndexName applies
    // from the next click on. The index travels as the notification's object.
    NotificationCenter::defaultCenter().post(KivraNotifications::changeMainListIndexName(), index);
    AnalyticsReporter::shared().trackEvent(eventName, {}, QString());
}
