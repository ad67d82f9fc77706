/*
 * Places hosted panels over the main window's lists and puts the lists back afterwards. Showing a
 * panel hides the navigation view and the title bar, sets a height and adds the panel's view to
 * the window's content; hiding it reverses this. The window's members point to the views on show
 * and double as the open or closed state, while HostedPanelsState holds the objects behind the
 * recording setup, its controls and the web panel. The request form takes another path, as a
 * dialog over the window, and affects the lists through a cap on the height.
 */
#include "mainwindow/VeskWindowController.h"

#include "foundation/URLs.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/SheetPlacement.h"
#include "foundation/ui/windows/VeskPopoverWindow.h"
#include "mainwindow/HostedPanelsState.h"
#include "mainwindow/MainWindowPanels.h"
#include "notifications/UserNotificationsViewController.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/Achievements.h"
#include "service/BrowserTokenRule.h"
#include "service/ServiceAddresses.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// Panels hosted in the main window in place of its lists: the recording
// setup (with the floating recording controls it brings), the notification
// list, the onboarding web panel, the more-actions list and, as a sheet, the
// request-content form. The layers above the main window make them through
// MainWindowPanels; a panel without a factory is not shown, its show logs.

namespace {

constexpr int FullPanelHeight = 400;
constexpr int VideoHelperHeight = 268;
constexpr int GifHelperHeight = 100;
constexpr int ScreenRowHeight = 58;
constexpr int FreePlanRowHeight = 90;
constexpr int AchievementSteps = 6;

int attachedScreenCount()
{
    // A count supplied by the layers above wins over Qt's own list of screens.
    const MainWindowPanels& panels = MainWindowPanels::factories();
    return panels.screenCount ? panels.screenCount() : int(QGuiApplication::screens().size());
}

HostedPanelsState* panelState(VeskWindowController* controller)
{
    // The state is made on first use and is a direct child of the controller, so it is found again
    // by later calls and destroyed with the controller. Deeper children are not searched, so the
    // state of a nested object is not picked up.
    auto* state = controller->findChild<HostedPanelsState*>(QString(), Qt::FindDirectChildrenOnly);
    return state ? state : new HostedPanelsState(controller);
}

MainWindowRecordingControls* recordingControls(VeskWindowController* controller)
{
    HostedPanelsState* state = panelState(controller);
    // The controls are made when first asked for and then kept, which means that a mere query can
    // create them. Without a factory the result is null, and callers have to test for that.
    if (!state->recordingControls) {
        if (const auto& factory = MainWindowPanels::factories().recordingControls)
            state->recordingControls = factory();
    }
    return state->recordingControls.get();
}

void setChromeVisible(const VeskWindowController& controller, bool visible)
{
    if (QWidget* navigation = controller.navigationView())
        navigation->setVisible(visible);
    if (QWidget* titleBar = controller.titleBarContainerView())
        titleBar->setVisible(visible);
}

// Puts a panel into the window's content in place of the lists.
void addPanelView(const VeskWindowController& controller, QWidget* view, int height)
{
    QWidget* content = controller.contentView();
    // setParent hides the view, so the show() at the end is needed even for a view that was
    // visible before.
    view->setParent(content);
    view->setFixedSize(VeskWindowController::WindowWidth, height);
    if (auto* layout = qobject_cast<QBoxLayout*>(content->layout()))
        layout->addWidget(view);
    else
        view->setGeometry(0, 0, VeskWindowController::WindowWidth, height);
    view->show();
}

// Takes a panel out of the window; a view the window owns goes too.
void removePanelView(const VeskWindowController& controller, QWidget* view, bool release)
{
    if (!view)
        return;
    if (QWidget* content = controller.isWindowLoaded() ? controller.contentView() : nullptr;
        content && content->layout())
        content->layout()->removeWidget(view);
    view->hide();
    // Without a parent the view is no longer destroyed along with the window. When release is
    // false, its owner remains responsible for deleting it.
    view->setParent(nullptr);
    if (release)
        view->deleteLater();
}

void setRecordingHelperHeight(VeskWindowController& controller, int height)
{
    controller.setHeightNavigationView(height);
    // Uses the height read back from the window, not the one asked for, so the two agree even if
    // the setter settles on another value.
    if (QWidget* helper = controller.recordingHelper())
        helper->setFixedHeight(controller.heightNavigationView());
}

// A full-area panel: height 400, the lists and the title bar hidden, the
// panel over the whole content.
bool showFullPanel(VeskWindowController& controller, QWidget* view)
{
    // The false result tells the caller to leave its member unset, so a factory that returns null
    // does not count as an open panel.
    if (!view)
        return false;
    controller.setHeightNavigationView(FullPanelHeight);
    setChromeVisible(controller, false);
    addPanelView(controller, view, FullPanelHeight);
    return true;
}

void hideFullPanel(VeskWindowController& controller, QWidget* view)
{
    if (QWidget* navigation = controller.navigationView())
        navigation->setVisible(true);
    removePanelView(controller, view, true);
    if (QWidget* titleBar = controller.titleBarContainerView())
        titleBar->setVisible(true);
    // Replaces the 400 set by showFullPanel with the height that the lists call for now.
    controller.updateHeightNavigationView();
}

// The prize-steps page, its values encoded as query values; the token only
// where the service's token may go.
QUrl prizeStepsAddress()
{
    QUrl address(ServiceAddresses::downloadHost() + QStringLiteral("/webviews/prize-steps/index.html"));
    QStringList items;
    const QString token = VSKAPIv5::shared().token();
    // The token goes in only if the rule accepts this very address, so the address has to be built
    // before the query.
    if (!token.isEmpty() && BrowserTokenRule::mayCarryToken(address))
        items << BrowserTokenRule::queryItem(QStringLiteral("token"), token);
    items << BrowserTokenRule::queryItem(QStringLiteral("version"), URLs::applicationShortVersion());
    if (URLs::isStaging())
        items << QStringLiteral("env=staging");
    // The items are joined already encoded, giving for example "version=1.2&env=staging" on
    // staging without a token. Strict mode takes the text as it is and does not repair stray
    // characters, so a new item has to be encoded before it is added.
    address.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return address;
}

} // namespace

// ---- The recording setup ---------------------------------------------------------

int VeskWindowController::calcRecordingNavigationView() const
{
    const bool video = VeskPreferences::shouldRecordInHD();
    // The format is looked up with 0 for HD video and 1 otherwise, the same coding as in
    // showRecordingControlsPanel. A stored format other than 0 means that the screen picker's row
    // is hidden.
    return calcRecordingNavigationView(VeskPreferences::recordingFormatWith(video ? 0 : 1) != 0);
}

int VeskWindowController::calcRecordingNavigationView(bool screenPickerHidden) const
{
    // HD video with two screens, the picker on show and a free plan gives 268 + 58 + 90 = 416. The
    // other recording kind with one screen on a paid plan gives just 100.
    int height = VeskPreferences::shouldRecordInHD() ? VideoHelperHeight : GifHelperHeight;
    if (attachedScreenCount() > 1 && !screenPickerHidden)
        height += ScreenRowHeight;
    if (!VeskAccountController::isProAccount())
        height += FreePlanRowHeight;
    return height;
}

void VeskWindowController::resizeHeightConstraint(bool screenPickerHidden)
{
    int height = calcRecordingNavigationView(screenPickerHidden);
    // While a request form exists the setup may not grow past the form's limit, even if the form
    // is hidden at the moment.
    if (m_requestViewController && height > RequestFormMaximumHeight)
        height = RequestFormMaximumHeight;
    setRecordingHelperHeight(*this, height);
}

void VeskWindowController::screensChanged()
{
    // The number of screens is counted afresh inside the calculation, so adding a second screen
    // can add the picker's row and removing it takes the row away.
    if (m_recordingHelper)
        setRecordingHelperHeight(*this, calcRecordingNavigationView());
}

bool VeskWindowController::isRecordingHelperOpen() const
{
    return m_recordingHelper != nullptr;
}

void VeskWindowController::showRecordingController()
{
    setWindowLevel(RecordingWindowLevel);
    HostedPanelsState* state = panelState(this);
    // A helper left from an earlier call is used again. A new one without a view is dropped and
    // the window level goes back to floating, so a failed attempt leaves no helper behind.
    if (!state->recordingHelper) {
        const auto& factory = MainWindowPanels::factories().recordingHelper;
        if (factory)
            state->recordingHelper = factory(this);
        if (!state->recordingHelper || !state->recordingHelper->view()) {
            Log::info(QStringLiteral("[main window] no recording setup to show"));
            state->recordingHelper.reset();
            setWindowLevel(FloatingWindowLevel);
            return;
        }
    }
    QWidget* view = state->recordingHelper->view();
    // The setup is already in this window, so the view is not added and the screens are not
    // observed a second time.
    if (m_recordingHelper == view && view->parentWidget() == contentView())
        return;

    setChromeVisible(*this, false);
    // Has to be set before setRecordingHelperHeight, which finds the view through this member.
    m_recordingHelper = view;
    const int height = calcRecordingNavigationView();
    addPanelView(*this, view, height);
    setRecordingHelperHeight(*this, height);

    // Connections from an earlier showing are cut first; otherwise one screen change would call
    // screensChanged several times.
    state->stopObservingScreens();
    const auto changed = [this] { screensChanged(); };
    state->screenConnections << connect(qApp, &QGuiApplication::screenAdded, this, changed)
                             << connect(qApp, &QGuiApplication::screenRemoved, this, changed)
                             << connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);

    // Old controls are closed first because showRecordingControlsPanel returns early while a
    // controls window exists. If a recording has been started, the close is refused and the
    // existing controls stay.
    hideRecordingScreenWindowController();
    showRecordingControlsPanel();
}

void VeskWindowController::hideRecordingController()
{
    setWindowLevel(FloatingWindowLevel);
    setChromeVisible(*this, true);
    // The setup's view belongs to its helper; it only leaves the window.
    removePanelView(*this, m_recordingHelper, false);
    m_recordingHelper = nullptr;
    setHeightNavigationView(FullPanelHeight);
    HostedPanelsState* state = panelState(this);
    state->stopObservingScreens();
    if (state->recordingHelper) {
        state->recordingHelper->popoverDidHide();
        // The helper may be the caller: it goes once the call returns.
        std::shared_ptr<MainWindowRecordingHelper> helper(std::move(state->recordingHelper));
        // The empty lambda holds the last reference to the helper. The helper is destroyed
        // together with the lambda, once the event loop has run the zero timer.
        QTimer::singleShot(0, qApp, [helper] {});
    }
    // A recording that has already been started keeps its controls, because the method called here
    // declines in that case.
    hideRecordingScreenWindowController();
}

bool VeskWindowController::isRecordingPanelEmbeddedElsewhere() const
{
    // The cast is needed because looking up the controls may create them and the state object,
    // although the question itself changes nothing in the window.
    MainWindowRecordingControls* controls = recordingControls(const_cast<VeskWindowController*>(this));
    if (!controls || !controls->hasSharedRecordingView())
        return false;
    QWidget* holder = controls->sharedRecordingViewWindow();
    // Only a visible window other than the controls' own panel counts. A shared view that sits in
    // no window, or in a hidden one, does not.
    return holder && holder->isVisible() && holder != controls->panelWindow();
}

void VeskWindowController::showRecordingControlsPanel()
{
    MainWindowRecordingControls* controls = recordingControls(this);
    if (!controls) {
        Log::info(QStringLiteral("[main window] no recording controls to show"));
        return;
    }
    // Controls that exist already, or a recording view shown in another window, must not be
    // doubled.
    if (controls->windowController() || isRecordingPanelEmbeddedElsewhere())
        return;
    // The controls go on the screen that holds the main window, or on the primary screen when
    // there is no window. With no screen at all nothing is made.
    QScreen* screen = m_window ? m_window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    MainWindowRecordingHelper* helper = panelState(this)->recordingHelper.get();
    // An empty value means no device: the setting is off, there is no helper to ask, or the helper
    // names none.
    std::optional<CaptureDevice> camera;
    std::optional<CaptureDevice> microphone;
    if (helper && VeskPreferences::shouldShowWebCam())
        camera = helper->currentVideoDevice();
    if (helper && VeskPreferences::shouldRecordWithSound())
        microphone = helper->currentAudioDevice();
    const int type = VeskPreferences::shouldRecordInHD() ? 0 : 1;
    controls->createControls(screen->geometry(), type, camera, microphone,
                             m_window ? m_window->frameGeometry() : QRect());
    // Read after createControls, since the test above has made sure that there was no window
    // controller before it.
    m_recordingScreenWindowController = controls->windowController();
    if (helper)
        helper->updateRecordingControls();
}

void VeskWindowController::hideRecordingScreenWindowController()
{
    MainWindowRecordingControls* controls = recordingControls(this);
    // Nothing changes, not even the member, while a recording has been started or its view is
    // shown in another window.
    if (!controls || controls->isRecordingInitiated() || isRecordingPanelEmbeddedElsewhere())
        return;
    if (controls->windowController())
        controls->closeControls();
    m_recordingScreenWindowController = nullptr;
}

void VeskWindowController::moveRecordingControlsToFullScreenDefaultPosition()
{
    MainWindowRecordingControls* controls = recordingControls(this);
    if (controls && controls->windowController())
        controls->moveToFullScreenDefaultPosition();
}

void VeskWindowController::audioDeviceChangedWithDevice(const std::optional<CaptureDevice>& device)
{
    MainWindowRecordingControls* controls = recordingControls(this);
    // With sound recording turned off, an empty device is passed on in place of the new one, so a
    // device change does not bring the microphone back.
    if (controls && controls->hasSharedRecordingView())
        controls->setSharedMicrophone(VeskPreferences::shouldRecordWithSound() ? device : std::nullopt);
}

void VeskWindowController::videoDeviceChangedWithDevice(const std::optional<CaptureDevice>& device)
{
    MainWindowRecordingControls* controls = recordingControls(this);
    // The same rule for the camera: the device counts only while the webcam setting is on.
    if (controls && controls->hasSharedRecordingView())
        controls->setSharedCamera(VeskPreferences::shouldShowWebCam() ? device : std::nullopt);
}

// ---- Full-area panels ------------------------------------------------------------

void VeskWindowController::showNotificaitonsPanel()
{
    // The call works as a toggle, so asking again while the list is open closes it.
    if (m_userNotificaionsViewController) {
        hideNotificationsPanel();
        return;
    }
    const auto& factory = MainWindowPanels::factories().notificationList;
    if (!factory) {
        Log::info(QStringLiteral("[main window] no notification list to show"));
        return;
    }
    UserNotificationsViewController* list = factory();
    if (showFullPanel(*this, list))
        m_userNotificaionsViewController = list;
}

void VeskWindowController::hideNotificationsPanel()
{
    if (!m_userNotificaionsViewController)
        return;
    QWidget* view = m_userNotificaionsViewController;
    // Cleared before the view is taken down, so that the panel already counts as closed when the
    // height is worked out.
    m_userNotificaionsViewController = nullptr;
    hideFullPanel(*this, view);
}

void VeskWindowController::showMoreActions()
{
    // A toggle as well, following the same steps as the notification list.
    if (m_actionsViewController) {
        hideMoreActions();
        return;
    }
    const auto& factory = MainWindowPanels::factories().actionsList;
    if (!factory) {
        Log::info(QStringLiteral("[main window] no actions list to show"));
        return;
    }
    QWidget* list = factory();
    if (showFullPanel(*this, list))
        m_actionsViewController = list;
}

void VeskWindowController::hideMoreActions()
{
    if (!m_actionsViewController)
        return;
    QWidget* view = m_actionsViewController;
    m_actionsViewController = nullptr;
    hideFullPanel(*this, view);
}

void VeskWindowController::showAchievementsPanel(const Achievements* achievements)
{
    if (m_fullPanelWebViewController) {
        hideFullPanelWebView();
        return;
    }
    const auto& factory = MainWindowPanels::factories().webPanel;
    std::unique_ptr<MainWindowWebPanel> panel = factory ? factory() : nullptr;
    if (!panel || !panel->view()) {
        Log::info(QStringLiteral("[main window] no web panel to show"));
        return;
    }
    // The view pointer is taken before the panel object moves into the state, because panel is
    // empty after the move. The state has to keep the object alive for as long as its view is on
    // show.
    QWidget* view = panel->view();
    panel->setUrl(prizeStepsAddress());
    HostedPanelsState* state = panelState(this);
    state->webPanel = std::move(panel);
    if (!showFullPanel(*this, view))
        return;
    m_fullPanelWebViewController = view;
    // The count is read now, so the pointer is not needed when the lambda runs. No achievements
    // count as 0.
    const qint64 completed = achievements ? achievements->completed() : 0;
    QPointer<QWidget> shown(view);
    Dispatch::onMainThread(this, [this, shown, completed] {
        HostedPanelsState* current = panelState(this);
        // By the time this runs the panel may have been closed or replaced by another one. The
        // texts are set only if the state still holds the panel whose view was shown.
        if (!shown || !current->webPanel || current->webPanel->view() != shown)
            return;
        // With two steps done this reads "2 / 6 completed".
        current->webPanel->setSecondHeaderText(
            QStringLiteral("%1 / %2 completed").arg(completed).arg(AchievementSteps));
        current->webPanel->setHeaderText(QStringLiteral("Onboarding Progress"));
    });
}

void VeskWindowController::hideFullPanelWebView()
{
    if (!m_fullPanelWebViewController)
        return;
    QWidget* view = m_fullPanelWebViewController;
    m_fullPanelWebViewController = nullptr;
    // The view goes with the window; the panel object stays until it has.
    std::shared_ptr<MainWindowWebPanel> panel(std::move(panelState(this)->webPanel));
    hideFullPanel(*this, view);
    QTimer::singleShot(0, qApp, [panel] {});
}

// ---- The request-content form ----------------------------------------------------

void VeskWindowController::showRequestVideoController()
{
    showWindow();
    setWindowLevel(RecordingWindowLevel);
    // An earlier form or sheet is taken down first, so there is one at a time.
    if (m_requestViewController || m_sheetWindow)
        hideRequestVideoController();
    Log::info(QStringLiteral("[request video] initiated"));

    const auto& factory = MainWindowPanels::factories().requestForm;
    QWidget* form = factory ? factory() : nullptr;
    if (!form) {
        Log::info(QStringLiteral("[main window] no request form to show"));
        return;
    }
    // A window-modal dialog of the main window stands for the sheet.
    auto* sheet = new QDialog(window());
    sheet->setWindowTitle(RequestFormTitle);
    // Closing must not delete the sheet on its own, because hideRequestVideoController still uses
    // it after close() and arranges the deletion itself.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // From here the sheet owns the form and deletes it with itself.
    form->setParent(sheet);
    layout->addWidget(form);
    m_requestViewController = form;
    m_sheetWindow = sheet;
    m_windowRequest = new QObject(sheet);
    m_windowRequest->setObjectName(QStringLiteral("windowRequest"));

    QPointer<QWidget> made(sheet);
    QTimer::singleShot(RequestSheetDelay, this, [this, made] {
        Log::info(QStringLiteral("[request video] presenting"));
        // The sheet may be closed, or closed and opened anew, during the delay. In the second case
        // m_sheetWindow points to the new sheet, and the timer of the old one must not show
        // anything.
        if (!made || m_sheetWindow != made)
            return;
        // Lowers a window that is too tall for the form and leaves a smaller one as it is.
        if (heightNavigationView() > RequestFormMaximumHeight)
            setHeightNavigationView(RequestFormMaximumHeight);
        SheetPlacement::placeWhenShown(made, window());
        made->show();
    });
}

void VeskWindowController::hideRequestVideoController()
{
    setWindowLevel(FloatingWindowLevel);
    if (m_navigationView)
        m_navigationView->setVisible(true);
    if (m_titleBarContainerView)
        m_titleBarContainerView->setVisible(true);
    // The local pointer keeps the form within reach after the member is cleared.
    QPointer<QWidget> form = m_requestViewController;
    if (form)
        form->hide();
    // The height no longer counts the form.
    m_requestViewController = nullptr;
    updateHeightNavigationView();
    panelState(this)->stopObservingScreens();
    if (QWidget* sheet = m_sheetWindow) {
        // The sheet is deleted only when control is back in the event loop, so a button inside the
        // form can lead here and still return.
        sheet->hide();
        sheet->close();
        sheet->deleteLater();
    }
    // Clearing the pointer is enough, since this object is a child of the sheet and goes with it.
    m_windowRequest = nullptr;
    m_sheetWindow = nullptr;
}
