/*
 * Runs the popover main window: loads it on first use, shows and hides it, and switches between
 * sign-in and the drops list as the account changes. Requests arrive as notifications, direct
 * calls or window events and meet in showWindow and hideWindowIgnoringSheet. Hiding is a fade, and
 * while m_fadeOutAnimation is set the window counts as hidden though still mapped, which nearly
 * every show and hide path has to consider. Work belonging to the application, such as permissions
 * and recording, goes through optional hooks that are tested before each call.
 */
#include "mainwindow/VeskWindowController.h"

#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/list/VeskDropsController.h"
#include "dropsui/list/VeskQuickLookWindow.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPath.h"
#include "foundation/ui/controls/VeskViewController.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "foundation/ui/windows/VeskPopoverWindow.h"
#include "mainwindow/CursorThemeWarmup.h"
#include "mainwindow/actions/VeskTitleBarView.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/ui/UpgradePanelWindow.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

// One set of callbacks for the whole process, created empty on the first call.
VeskWindowController::Hooks& VeskWindowController::hooks()
{
    static Hooks hooks;
    return hooks;
}

VeskWindowController::VeskWindowController(QWidget* anchorView, QObject* parent)
    : MainWindowAccess(parent), m_anchorView(anchorView)
{
    connect(&VeskAccountController::sharedController(), &VeskAccountController::accountChanged, this,
            &VeskWindowController::accountChanged);
    observeNotifications();
    // The controller comes with the launch; the window when it is first shown.
    CursorThemeWarmup::scheduleAtIdle();
}

VeskWindowController::~VeskWindowController()
{
    // The observers' lambdas hold this controller, so they are removed before anything they use is
    // taken down.
    for (const auto token : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(token);
    if (m_fadeOutAnimation)
        m_fadeOutAnimation->stop();
    // Neither the window nor its navigation view may reach this controller's
    // filter while they are being destroyed: the filter would read them
    // through their pointers as the types they no longer are.
    if (m_navigationView)
        m_navigationView->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    delete m_sheetWindow.data();
    delete m_window.data();
}

void VeskWindowController::observeNotifications()
{
    // The returned tokens are kept because the destructor needs them to unregister.
    auto& center = NotificationCenter::defaultCenter();
    m_observers << center.addObserver(
        KivraNotificationNames::WindowControllerShowWindow, [this](const Notification&) { showWindow(); },
        this);
    m_observers << center.addObserver(
        KivraNotificationNames::WindowControllerHideWindow, [this](const Notification&) { hideWindow(); },
        this);
    m_observers << center.addObserver(
        KivraNotificationNames::AccountAuthenticationRequired,
        [this](const Notification&) { authenticationRequired(); }, this);
    m_observers << center.addObserver(
        VeskDropsCollection::UpdatedNotification, [this](const Notification&) { dropListUpdated(); }, this);
    m_observers << center.addObserver(
        VeskDropsController::RecordingViewChangedNotification,
        [this](const Notification&) { updateHeightNavigationView(); }, this);
    m_observers << center.addObserver(
        KivraNotificationNames::ChangeMainListIndex,
        [this](const Notification& notification) { mainListIndexChanged(notification.object); }, this);
}

// ---- The window ---------------------------------------------------------------

QWidget* VeskWindowController::window() const
{
    return popoverWindow();
}

VeskPopoverWindow* VeskWindowController::popoverWindow() const
{
    // The window is made on first access even through a const accessor, hence the cast. Any caller
    // of window() or popoverWindow() may therefore trigger the whole load.
    if (!m_window)
        const_cast<VeskWindowController*>(this)->loadWindow();
    return m_window;
}

QWidget* VeskWindowController::contentView() const
{
    // Called for its effect: m_contentView is set only once the window has been loaded.
    popoverWindow();
    return m_contentView;
}

void VeskWindowController::loadWindow()
{
    // Assigned before anything else, because loading ends in accountChanged, which asks for
    // window() again; with the pointer still null that would start a second load.
    m_window = new VeskPopoverWindow();
    m_window->setObjectName(QStringLiteral("VeskWindowController"));
    m_window->setWindowTitle(QStringLiteral("Kivra Drops"));
    m_window->setFixedWidth(WindowWidth);
    // Lets views inside find this controller from their window, as VSKDropsView does through
    // controllerOfWindow.
    MainWindowAccess::setControllerOfWindow(m_window, this);

    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ties the window's size to the layout, so changing the fixed height of the title bar or the
    // navigation view resizes the whole window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_contentView = m_window;

    m_titleBarContainerView = new QWidget(m_window);
    m_titleBarContainerView->setObjectName(QStringLiteral("titleBarContainerView"));
    m_titleBarContainerView->setFixedSize(WindowWidth, m_titleBarHeight);
    layout->addWidget(m_titleBarContainerView);

    m_navigationView = new QWidget(m_window);
    m_navigationView->setObjectName(QStringLiteral("navigationView"));
    m_navigationView->setFixedSize(WindowWidth, m_heightNavigationView);
    // Children of the navigation view are not in a layout here, so the filter watches its resizes
    // and places them through layOutNavigationView.
    m_navigationView->installEventFilter(this);
    layout->addWidget(m_navigationView);

    m_actionBackView = new QWidget(m_navigationView);
    m_actionBackView->setObjectName(QStringLiteral("actionBackView"));
    m_actionBackView->setAutoFillBackground(true);
    auto* backLayout = new QHBoxLayout(m_actionBackView);
    backLayout->setContentsMargins(8, 4, 8, 4);
    m_backButton = new QPushButton(m_actionBackView);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setFlat(true);
    m_backButton->setIcon(m_window->style()->standardIcon(QStyle::SP_ArrowBack));
    connect(m_backButton, &QPushButton::clicked, this, [this] { backClicked(); });
    backLayout->addWidget(m_backButton);
    backLayout->addStretch(1);
    m_actionBackView->hide();

    // Through this filter the controller learns of hiding, activation, loss of focus and Escape.
    // The destructor has to remove it again.
    m_window->installEventFilter(this);
    // Made, polished and laid out while hidden, as a window loaded from its
    // interface file is, so that the first show only has to map and paint.
    m_window->ensurePolished();
    // Asking for the id forces the native window to be created now.
    m_window->winId();

    windowDidLoad();
}

void VeskWindowController::windowDidLoad()
{
    customizeTitleBar();
    // Without an account the toolbar is folded and sign-up is offered first. accountChanged below
    // still runs in both cases and takes its own sign-in or drops path.
    if (!VeskAccountController::hasValidAccount()) {
        hideToolbar();
        authenticateUserShowingSignUpFirst();
    }
    accountChanged();
}

void VeskWindowController::customizeTitleBar()
{
    // The title bar view is made once; a further call finds it and changes nothing.
    if (!m_titleBarContainerView || m_titleBarView)
        return;
    m_titleBarView = new VeskTitleBarView(QRect(0, 0, WindowWidth, TitleBarHeight), m_titleBarContainerView);
    auto* layout = new QVBoxLayout(m_titleBarContainerView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleBarView);
    if (m_rootViewController)
        m_rootViewController->setFocus();
}

bool VeskWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_navigationView && event->type() == QEvent::Resize)
        layOutNavigationView();
    // A window shown again right after it was hidden may still hear how the
    // focus left it the last time, before the window manager gives it back:
    // only a window that was active since it was mapped loses the focus.
    if (watched == m_window && event->type() == QEvent::Hide)
        m_activeSinceMapped = false;
    // Set on activation and cleared on hide, so a deactivation counts only if the window had the
    // focus since it was last mapped.
    if (watched == m_window && event->type() == QEvent::WindowActivate)
        m_activeSinceMapped = true;
    // Looked at a moment later: a screen change inside the window (the
    // sign-in page's web view going away) may take the focus for an instant.
    if (watched == m_window && event->type() == QEvent::WindowDeactivate && m_window->isVisible() &&
        m_activeSinceMapped)
        QTimer::singleShot(ResignKeyCheckDelay, this, [this] {
            // Everything is tested again after the delay, since the window may meanwhile have been
            // hidden or become active again.
            if (m_window && m_window->isVisible() && m_activeSinceMapped && !m_window->isActiveWindow())
                windowDidResignKey();
        });
    // Escape that no view inside took.
    if (watched == m_window && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Returning true ends the handling of Escape here, so it does not travel further after
        // closing the window.
        cancelOperation();
        return true;
    }
    return MainWindowAccess::eventFilter(watched, event);
}

bool VeskWindowController::isWindowVisible() const
{
    // A fading window answers false although Qt still reports it visible. tearDownPanelsAfterHide
    // relies on this.
    return m_window && m_window->isVisible() && !m_fadeOutAnimation;
}

bool VeskWindowController::cancelFadeOut()
{
    if (!m_fadeOutAnimation)
        return false;
    QPropertyAnimation* const fade = m_fadeOutAnimation;
    // Cleared before the stop, because animationDidEnd acts only on the animation stored here and
    // so ignores one that was cancelled.
    m_fadeOutAnimation = nullptr;
    fade->stop();
    fade->deleteLater();
    // A fade stopped halfway leaves the window partly transparent, for instance at 0.4, so full
    // opacity is restored.
    if (m_window)
        m_window->setWindowOpacity(1.0);
    // Tells showWindow that the window was on its way out, so that it goes through a full show
    // instead of returning early.
    return true;
}

void VeskWindowController::setWindowLevel(int level)
{
    // Both levels keep the window above the others; the number is kept so
    // the panels can tell which one is in force.
    m_windowLevel = level;
}

void VeskWindowController::setSettingsMenu(QMenu* menu)
{
    m_settingsMenu = menu;
}

void VeskWindowController::setHeightNavigationView(int height)
{
    // A negative height becomes 0. The value is stored even before the window exists, and
    // loadWindow then uses it.
    m_heightNavigationView = qMax(0, height);
    if (m_navigationView)
        m_navigationView->setFixedHeight(m_heightNavigationView);
}

// ---- The title bar ------------------------------------------------------------

void VeskWindowController::hideToolbar()
{
    // The back bar belongs to signed-in screens; without a valid account it is hidden together
    // with the toolbar.
    if (m_actionBackView)
        m_actionBackView->setVisible(VeskAccountController::hasValidAccount());
    animateTitleBarHeight(0);
}

void VeskWindowController::showToolbar()
{
    animateTitleBarHeight(TitleBarHeight);
}

void VeskWindowController::animateTitleBarHeight(int height)
{
    if (m_titleBarAnimation)
        m_titleBarAnimation->stop();
    // Takes the height on screen, not the target of the last animation, so reversing a fold that
    // was stopped at 20 starts from 20 without a jump.
    const int from = m_titleBarContainerView ? m_titleBarContainerView->height() : m_titleBarHeight;
    m_titleBarHeight = height;
    // With nobody watching or nothing to change the height is set at once. The call is still made
    // when the heights are equal, because it also settles whether the bar is visible.
    if (!m_titleBarContainerView || !m_window || !m_window->isVisible() || from == height) {
        setTitleBarHeightNow(height);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(height);
    animation->setDuration(int(ToolbarAnimationDuration.count()));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setTitleBarHeightNow(value.toInt()); });
    m_titleBarAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VeskWindowController::setTitleBarHeightNow(int height)
{
    if (!m_titleBarContainerView)
        return;
    m_titleBarContainerView->setFixedHeight(height);
    // A folded title bar is hidden as well, so that its tiles take no focus
    // (Tab from the sign-in page would land on them otherwise).
    m_titleBarContainerView->setVisible(height > 0);
}

VeskWindowController* VeskWindowController::current()
{
    return qobject_cast<VeskWindowController*>(MainWindowAccess::applicationWindowController());
}

// ---- Account ------------------------------------------------------------------

void VeskWindowController::accountChanged()
{
    // Makes the window if there is none yet, so an account change can itself cause the load.
    if (!window()) {
        Log::info(QStringLiteral("accountChanged"));
        return;
    }
    // Signing in comes first: the drops, analytics and services below are reached only with a
    // valid account.
    if (!VeskAccountController::hasValidAccount()) {
        authenticateUser();
        return;
    }
    showToolbar();
    loadDrops();
    if (hooks().initializeAnalytics)
        hooks().initializeAnalytics();
    if (hooks().restartServices)
        hooks().restartServices();
}

// ---- Showing ------------------------------------------------------------------

void VeskWindowController::showWindow(const QString& source)
{
    showWindow(source, nullptr);
}

void VeskWindowController::anchorWindow(QScreen* screen)
{
    VeskPopoverWindow* const window = popoverWindow();
    // The anchor view wins while it exists; otherwise the geometry callback gives the rectangle,
    // and without one an empty rectangle is passed.
    if (m_anchorView)
        window->anchorToView(m_anchorView, screen);
    else
        window->anchorToRect(m_anchorGeometry ? m_anchorGeometry() : QRect(), screen);
}

void VeskWindowController::waitToShow(const QString& source, QScreen* screen)
{
    // One wait at a time: a further request during the capture is dropped, and the source and
    // screen of the first one are used.
    if (m_showTimer)
        return; // already waiting
    Log::info(QStringLiteral("[main window] shown once the capture is over"));
    m_showTimer = new QTimer(this);
    m_showTimer->setInterval(DialogPresenter::PollIntervalMs);
    // Shared so that the handler's copy keeps the clock alive after this function returns.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    connect(m_showTimer, &QTimer::timeout, this, [this, waited, source, screen = QPointer<QScreen>(screen)] {
        const bool late = waited->elapsed() >= DialogPresenter::MaximumWaitMs;
        if (!late && DialogPresenter::mustWait(m_window))
            return;
        // Ended before showing, so that m_showTimer is null when showWindow runs and does not look
        // like a wait in progress.
        stopWaitingToShow();
        showWindow(source, screen);
    });
    m_showTimer->start();
}

void VeskWindowController::stopWaitingToShow()
{
    if (!m_showTimer)
        return;
    m_showTimer->stop();
    // Deferred because this can run inside the timer's own timeout handler, whose captured source
    // and screen are still needed for the showWindow call that follows.
    m_showTimer->deleteLater();
    m_showTimer = nullptr;
}

void VeskWindowController::showWindow(const QString& source, QScreen* screen)
{
    VeskPopoverWindow* const window = popoverWindow();
    // A window on its way out comes back as one being shown: it is still
    // mapped, but the user saw it go.
    const bool wasFadingOut = cancelFadeOut();
    // Over a capture overlay the window would cover the area being chosen and
    // take the pointer from it: it comes up once the capture is over.
    if (!window->isVisible() && DialogPresenter::mustWait(window)) {
        waitToShow(source, screen);
        return;
    }
    const auto& h = hooks();
    if (VeskAccountController::hasValidAccount()) {
        updateHeightNavigationView();
        const auto account = VeskAccountController::sharedController().account();
        const QString email = account ? account->email() : QString();
        // Onboarding that is still due holds back the permission step. Otherwise the conditions
        // run from left to right, so access is requested only if permission is reported, and the
        // last hook runs only if that request succeeds.
        const bool onboardingDue = h.shouldShowOnboardingToMail && h.shouldShowOnboardingToMail(email);
        if (!onboardingDue && h.hasScreenRecordingPermission && h.hasScreenRecordingPermission() &&
            h.requestScreenAccess && h.requestScreenAccess() && h.screenPermissionGranted)
            h.screenPermissionGranted();
    }

    // A window already up needs work only when another screen is asked for; it is then moved there
    // without the shown notification, signal or analytics event. One that was fading out takes the
    // full path below.
    if (window->isVisible() && !wasFadingOut) {
        if (!screen || screen == window->screen())
            return;
        // The screen is held by a guarded pointer, since it may be disconnected before this runs;
        // the move is then dropped.
        Dispatch::onMainThread(this, [this, screen = QPointer<QScreen>(screen)] {
            if (!m_window || !screen)
                return;
            anchorWindow(screen);
            if (hooks().windowWillShow)
                hooks().windowWillShow(m_window, screen);
            m_window->raise();
            m_window->activateWindow();
        });
        return;
    }

    // Observers hear of this before show() is called below, so they must not expect the window to
    // be on screen yet.
    NotificationCenter::defaultCenter().post(KivraNotificationNames::PopoverWindowDidShow,
                                             QVariant::fromValue<QObject*>(window));
    Q_EMIT windowDidShow();
    Dispatch::onMainThread(this, [this, source, screen = QPointer<QScreen>(screen)] {
        if (!m_window)
            return;
        // Position, opacity and level are set before show(), so the window does not first appear
        // in its old place. A completed fade ends at opacity 0.0, which would otherwise leave it
        // invisible.
        anchorWindow(screen);
        m_window->setWindowOpacity(1.0);
        setWindowLevel(FloatingWindowLevel);
        if (hooks().windowWillShow)
            hooks().windowWillShow(m_window, screen ? screen.data() : m_window->screen());
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        Log::info(QStringLiteral("[main window] shown"));
        sendEvents(source);
        updateWindow();
    });
}

void VeskWindowController::sendEvents(const QString& source)
{
    // The state is sent as the text "true" or "false", not as a boolean.
    const QVariantMap properties{{QStringLiteral("logged"), VeskAccountController::hasValidAccount()
                                                                ? QStringLiteral("true")
                                                                : QStringLiteral("false")}};
    // An empty source is reported as the automatic one.
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdFileListOpened, properties,
                                           source.isEmpty() ? KivraConstants::TrackCampaignMediumAuto
                                                            : source);
}

void VeskWindowController::updateWindow()
{
    NotificationCenter::defaultCenter().post(KivraNotificationNames::UpdateActionsToolBar);
    VeskPath::clearRecoveryOVDirectory();
    contextData();
    if (VeskAccountController::hasValidAccount())
        fetchClientSettings();
}

void VeskWindowController::toggleWindow(const QString& source)
{
    VeskPopoverWindow* const window = popoverWindow();
    const bool hasSheet = m_sheetWindow && m_sheetWindow->isVisible();
    // Tested first, because a fading window is still visible to Qt and would otherwise take the
    // hide branch. Toggling during the fade thus brings the window back.
    if (m_fadeOutAnimation) {
        showWindow();
    } else if (window->isVisible() && !hasSheet) {
        // Only a window without an open sheet is hidden by toggling; one with a sheet is raised
        // instead, in the branch below.
        hideWindow();
    } else if (window->isVisible()) {
        window->raise();
        window->activateWindow();
    } else {
        showWindow(source);
    }
}

// ---- Hiding -------------------------------------------------------------------

void VeskWindowController::hideWindow()
{
    hideWindowIgnoringSheet(false);
}

void VeskWindowController::hideWindowIgnoringSheet()
{
    hideWindowIgnoringSheet(true);
}

void VeskWindowController::cancelOperation()
{
    hideWindow();
}

void VeskWindowController::hideWindowIgnoringSheet(bool ignoreSheet)
{
    const auto& h = hooks();
    // Drawing on the screen is cancelled unless a recording runs. This comes before the sheet
    // check, so it happens even when the sheet then keeps the window open.
    const bool recording = h.isRecording && h.isRecording();
    if (!recording && h.isDrawingOnScreen && h.isDrawingOnScreen() && h.cancelDrawingOnScreen)
        h.cancelDrawingOnScreen();

    // An open sheet blocks hiding unless the caller asked to ignore it.
    if (m_sheetWindow && m_sheetWindow->isVisible() && !ignoreSheet)
        return;
    // Also drops a show still waiting for a capture to end, so the window does not come up after
    // it was told to hide.
    stopWaitingToShow();
    if (m_fadeOutAnimation)
        return;

    VeskPopoverWindow* const window = popoverWindow();
    auto* fade = new QPropertyAnimation(window, "windowOpacity", this);
    // Starts from the present opacity, so the window does not flash to full before fading.
    fade->setStartValue(window->windowOpacity());
    fade->setEndValue(0.0);
    fade->setDuration(int(FadeOutDuration.count()));
    fade->setEasingCurve(QEasingCurve::Linear);
    connect(fade, &QPropertyAnimation::finished, this, [this, fade] { animationDidEnd(fade); });
    // Stored before the animation starts: from here on isWindowVisible answers false and a second
    // hide returns early.
    m_fadeOutAnimation = fade;
    // The start is handed to the dispatcher, and the guarded pointer covers a fade that was
    // cancelled and deleted before its turn.
    Dispatch::onMainThread([fade = QPointer<QPropertyAnimation>(fade)] {
        if (fade)
            fade->start();
    });

    Log::info(QStringLiteral("[main window] hidden"));
    // Posted as the fade is set up, so the window is still mapped when observers are told that it
    // was hidden.
    NotificationCenter::defaultCenter().post(KivraNotificationNames::PopoverWindowDidHide,
                                             QVariant::fromValue<QObject*>(window));
    Q_EMIT windowDidHide();

    // The panels stay until the fade's duration has passed, so they do not vanish from a window
    // that is still fading. The timer is set only if at least one of them exists.
    if (m_recordingHelper || m_userNotificaionsViewController || m_actionsViewController ||
        m_fullPanelWebViewController || m_requestViewController)
        QTimer::singleShot(FadeOutDuration, this, [this] { tearDownPanelsAfterHide(); });
}

void VeskWindowController::tearDownPanelsAfterHide()
{
    // Shown again before the fade ended: its panels stay.
    if (isWindowVisible())
        return;
    // The visibility check above answers false during a fade, so this goes ahead even if the timer
    // fires slightly before the fade ends.
    hideRecordingController();
    // Called by name, so the method must be a slot or invokable in the helper's class; a wrong
    // name shows up only at run time.
    if (m_recordingHelper)
        QMetaObject::invokeMethod(m_recordingHelper, "popoverDidHide");
    hideNotificationsPanel();
    hideFullPanelWebView();
    hideMoreActions();
    hideRequestVideoController();
    m_userNotificaionsViewController = nullptr;
    m_actionsViewController = nullptr;
}

void VeskWindowController::animationDidEnd(QPropertyAnimation* animation)
{
    // Only the fade still stored may order the window out. One replaced or cancelled by
    // cancelFadeOut is ignored, which protects a window that has been shown again.
    if (!animation || animation != m_fadeOutAnimation)
        return;
    // Ordered out while the fade still counts as running, so that the focus
    // leaving on the way out starts no second fade.
    if (m_window)
        m_window->hideWindow();
    // Cleared only after the window is hidden, so hideWindowIgnoringSheet still finds a running
    // fade and returns if the focus change calls it.
    m_fadeOutAnimation = nullptr;
    animation->deleteLater();
}

// ---- Staying open -------------------------------------------------------------

namespace {
// The drops list's preview window stands in for Quick Look.
bool isPreviewWindowVisible()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<VeskQuickLookWindow*>(window) && window->isVisible())
            return true;
    return false;
}
} // namespace

void VeskWindowController::windowDidResignKey()
{
    const auto& h = hooks();
    // The hook, when set, replaces the search through the top-level windows instead of adding to
    // it.
    if (h.isPreviewVisible ? h.isPreviewVisible() : isPreviewWindowVisible())
        return;
    // This and the following checks keep the window open while something belonging to it has the
    // focus: the upgrade window, a sheet or the recording helper.
    if (VeskUpgradeWindow* upgrade = VeskUpgradeWindow::sharedControllerIfLoaded()) {
        if (upgrade->window() && upgrade->window()->isVisible())
            return;
    }
    if (m_sheetWindow && m_sheetWindow->isVisible())
        return;
    if (m_recordingHelper && m_recordingHelper->isVisible())
        return;
    // With the pointer on or near the window, losing the focus does not close it.
    if (mouseIsCloseToWindow())
        return;
    Log::info(QStringLiteral("[main window] focus left it"));
    hideWindow();
}

bool VeskWindowController::mouseIsCloseToWindow() const
{
    if (!m_window)
        return false;
    const QPoint mouse = hooks().cursorPosition ? hooks().cursorPosition() : QCursor::pos();
    // The frame is widened on all four sides: with a margin of 10, a window starting at x 100 and
    // 300 wide would count from 90 up to 410.
    const QRect grown = m_window->frameGeometry().adjusted(-CloseToWindowMargin, -CloseToWindowMargin,
                                                           CloseToWindowMargin, CloseToWindowMargin);
    return grown.contains(mouse);
}

bool VeskWindowController::tryToPerform(const QString& action, const QVariant& object)
{
    if (action == QLatin1String("toggleAutouploadScreenshots")) {
        // An object that holds no QObject pointer is passed on as null.
        toggleAutouploadScreenshots(object.value<QObject*>());
        return true;
    }
    // Other actions go to the hook, whose answer says whether it was handled; without a hook the
    // answer is false.
    return hooks().supplementalTarget && hooks().supplementalTarget(action, object);
}
