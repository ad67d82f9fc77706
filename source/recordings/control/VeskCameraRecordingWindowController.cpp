/*
 * Couples a camera preview window to a recorder, the recording control panel and the shared
 * recording timers. Frames from the source fill the preview label and can trigger a pending start,
 * while panel clicks arrive as delegate calls and become recorder calls. The recorder's state
 * changes come back through recorderStateChanged, which drives the timers, updates
 * RecordingViewManager and schedules a new docking of the panel. configureRecorderWithDevice has
 * to run first: it configures the recorder, starts the camera and brings in the panel. The
 * recording view and the timers are shared state, so closing the windows or destroying the
 * controller hands them back.
 */
#include "recordings/control/VeskCameraRecordingWindowController.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/AllDesktops.h"
#include "platform/desktop/AudioDevices.h"
#include "platform/desktop/CompositingManager.h"
#include "platform/desktop/WindowShape.h"
#include "recordings/RecordingNotifications.h"
#include "recordings/control/CameraDevices.h"
#include "recordings/control/CameraFrameSource.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskCameraRecorder.h"
#include "recordings/control/VeskRecordingTimers.h"
#include "recordings/panels/VeskRecordingControlPanel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

// "xcb" is the name of Qt's X11 platform plugin. On other platforms, Wayland included, this is
// false, and the window mask and the all-desktops step are skipped.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

VeskCameraRecordingWindowController::VeskCameraRecordingWindowController(bool startImmediately,
                                                                         QObject* parent)
    : QObject(parent), m_source(std::make_unique<CameraFrameSource>()),
      m_recorder(std::make_unique<VeskCameraRecorder>()), m_startImmediately(startImmediately),
      m_mirrored(VeskPreferences::shouldShowMirroredView())
{
    buildWindow();
    m_recorder->setFrameSource(m_source.get());
    // The frame is scaled to cover the label and the centred label crops the rest: a 640x480 frame
    // becomes 480x360 in the 480x270 preview, losing 45 rows at the top and 45 at the bottom.
    // Mirroring is applied to this scaled copy, not to the frame the source sent.
    connect(m_source.get(), &CameraFrameSource::frameReady, this, [this](const QImage& frame) {
        if (m_preview)
            m_preview->setPixmap(QPixmap::fromImage(
                frame.scaled(m_preview->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                    .mirrored(m_mirrored, false)));
        // A pending start waits for a frame, so recording begins once the camera delivers
        // pictures. The flag is cleared before the click, so that whatever the start sets off
        // already sees recordingIsWaitingToStart() as false.
        if (m_startPending && m_recorder->state() == VeskCameraRecorder::Ready) {
            m_startPending = false;
            recordingPanelViewMainButtonClicked();
        }
    });
    // A camera failure drops the pending start in any state, but it is shown just while the
    // recorder is idle or ready. From Recording on, the preview and the alert are left alone here.
    connect(m_source.get(), &CameraFrameSource::failed, this, [this](const QString& message) {
        m_startPending = false;
        if (m_recorder->state() < VeskCameraRecorder::Recording)
            showFailure(message);
    });
    connect(m_recorder.get(), &VeskCameraRecorder::stateChanged, this,
            &VeskCameraRecordingWindowController::recorderStateChanged);
    // Recorder failures are stored and passed on without showFailure, so the preview keeps its
    // picture and no alert is raised from here.
    connect(m_recorder.get(), &VeskCameraRecorder::failed, this, [this](const QString& message) {
        m_lastError = message;
        emit failed(message);
    });
    // The shared timers also time screen recordings: only a limit reached
    // while this camera recording is timed is ours.
    connect(RecordingViewManager::shared().recordingTimers(), &VeskRecordingTimers::limitReached, this,
            [this] {
                if (m_timing)
                    cameraRecordingDidReachTimeLimit();
            });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Both observers are registered under this object, which is the key the destructor passes to
    // removeObserver. Their lambdas capture this, so they must not outlive it.
    center.addObserver(
        RecordingNotifications::startRecordingFromPanel(),
        [this](const Notification&) { startRecordingFromPanel(); }, this);
    // The frame handler reads m_mirrored for each frame, so a changed setting shows from the next
    // frame without restarting the camera.
    center.addObserver(
        RecordingNotifications::cameraMirroredStateChanged(),
        [this](const Notification&) { m_mirrored = VeskPreferences::shouldShowMirroredView(); }, this);
}

// The order matters. The panel is released while m_window still exists, so a borrowed panel can
// move out before its temporary parents are destroyed. With m_timing false and m_panel null, a
// state change sent while the recorder goes away touches neither the timers nor the recorder
// pointer. The recorder goes before the source because it was given a raw pointer to it.
VeskCameraRecordingWindowController::~VeskCameraRecordingWindowController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_timing) {
        m_timing = false;
        RecordingViewManager::shared().recordingTimers()->stop();
    }
    releasePanel();
    m_recorder.reset();
    m_source->stop();
}

void VeskCameraRecordingWindowController::buildWindow()
{
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    m_window->setWindowTitle(QStringLiteral("Kivra Camera Recording"));
    m_window->setObjectName(QStringLiteral("VeskCameraRecordingWindow"));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_preview = new QLabel(m_window.get());
    // The fixed size keeps the label from growing with its pixmap. Frames are scaled to the
    // label's size, so a label that followed its content would feed back into the scaling.
    m_preview->setFixedSize(480, 270);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: #202020; color: #cccccc;"));
    m_preview->setText(QStringLiteral("Starting the camera…"));
    layout->addWidget(m_preview);
    // Moves, resizes and shows of this window reach eventFilter, which keeps the panel docked
    // under it.
    m_window->installEventFilter(this);
}

int VeskCameraRecordingWindowController::state() const
{
    return m_recorder->state();
}

VeskRecordingControlPanel* VeskCameraRecordingWindowController::controlPanel() const
{
    return m_panel;
}

QWidget* VeskCameraRecordingWindowController::window() const
{
    return m_window.get();
}

// Replaces the picture with the message, raises the alert and emits failed. m_lastError is set
// before the signal, so a slot can already read it through lastError().
void VeskCameraRecordingWindowController::showFailure(const QString& message)
{
    m_lastError = message;
    Log::error(QStringLiteral("[camera window] ") + message);
    if (m_preview) {
        m_preview->setPixmap({});
        m_preview->setText(message);
    }
    VeskCameraRecorder::hooks().showError(QStringLiteral("Camera Recording Failed"), message);
    emit failed(message);
}

// ---- The control panel

bool VeskCameraRecordingWindowController::drivesPanel(const VeskRecordingControlPanel* panel)
{
    // The cast gives null for a panel without a delegate as well as for one driven by another
    // class, so both count as not driven by a camera.
    return panel && dynamic_cast<VeskCameraRecordingWindowController*>(panel->delegate()) != nullptr;
}

// Creation happens once, but the rest runs on each call: the delegate, the camera source, the
// registration as recording view and the state are set again for a panel that already exists.
void VeskCameraRecordingWindowController::initializeControlPanel()
{
    RecordingViewManager& views = RecordingViewManager::shared();
    if (!m_panel) {
        // As a child tool window it stays with the camera window. The no-focus flag and
        // WA_ShowWithoutActivating let it appear and be clicked without taking the keyboard from
        // the application being used.
        m_panelWindow =
            new QWidget(m_window.get(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                            Qt::WindowDoesNotAcceptFocus);
        m_panelWindow->setObjectName(QStringLiteral("VeskCameraRecordingPanelWindow"));
        m_panelWindow->setWindowTitle(QStringLiteral("Kivra Recording Controls"));
        m_panelWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        m_panelWindow->setAttribute(Qt::WA_TranslucentBackground);
        m_panelWindow->setProperty("movable", false);
        auto* layout = new QVBoxLayout(m_panelWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window follows the panel's size hint, so it shrinks and grows as controls are hidden
        // or shown.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        m_panel = borrowSharedPanel();
        // Made as a screen panel first so that the camera source takes the
        // recorder's microphone instead of choosing its own.
        if (!m_panel)
            m_panel = VeskRecordingControlPanel::createPanelWithRecordingSource(
                VeskRecordingControlPanel::SourceScreen, VeskRecordingControlPanel::TypeVideo, this,
                m_panelWindow);
        m_panel->setCurrentCam(m_recorder->camera());
        m_panel->setCurrentMic(m_recorder->microphone());
        layout->addWidget(m_panel);
        m_panelWindow->installEventFilter(this);
    }
    m_panel->setDelegate(this);
    // Comes after setCurrentCam and setCurrentMic, so the switch to the camera source finds the
    // recorder's devices already in place.
    m_panel->updatePanelWithRecordingSource(VeskRecordingControlPanel::SourceCamera,
                                            VeskRecordingControlPanel::TypeVideo);
    // A borrowed panel is already the recording view, so m_previousView stays null for it. For a
    // new panel the former view is kept here and put back by releasePanel.
    if (views.getRecordingView() != m_panel) {
        m_previousView = views.getRecordingView();
        views.setRecordingView(m_panel);
    }
    // Needs the registration above: pushViewState returns early while another panel is the
    // recording view.
    pushViewState();
    if (m_window->isVisible())
        dockPanelBelowCamera();
}

// Undoes initializeControlPanel. m_panel is cleared first, so that calls back into this
// controller, such as pushViewState or scheduleDock, find no panel and return.
void VeskCameraRecordingWindowController::releasePanel()
{
    if (!m_panel)
        return;
    VeskRecordingControlPanel* panel = m_panel;
    m_panel = nullptr;
    panel->closeUpgradeWindows();
    panel->setDelegate(nullptr);
    RecordingViewManager& views = RecordingViewManager::shared();
    if (views.getRecordingView() == panel) {
        // Idle is sent while this panel is still the registered view, and after its delegate was
        // removed, so the reset does not come back here as a request.
        views.updateRecordingState(RecordingViewManager::Idle);
        if (!m_borrowed)
            views.setRecordingView(m_previousView);
    }
    m_previousView = nullptr;
    // A borrowed panel has to leave m_panelWindow before that window is deleted, or it would be
    // destroyed as its child.
    if (m_borrowed)
        giveBackSharedPanel(panel);
    if (m_panelWindow) {
        m_panelWindow->removeEventFilter(this);
        m_panelWindow->hide();
        // Deferred, because this can run inside a click on one of the panel's own buttons, for
        // example through finish and closeWindows. Deleting at once would destroy the button while
        // its handler is still running.
        m_panelWindow->deleteLater();
    }
    m_panelWindow = nullptr;
}

// Records where the shared panel came from and hides its window; the actual move happens when
// initializeControlPanel adds it to the new layout. Returns null when there is no shared view,
// when a camera recording already drives it, or when it has no parent to go back to.
VeskRecordingControlPanel* VeskCameraRecordingWindowController::borrowSharedPanel()
{
    VeskRecordingControlPanel* shared = RecordingViewManager::shared().getRecordingView();
    if (!shared || drivesPanel(shared) || !shared->parentWidget())
        return nullptr;
    BorrowedPanel borrowed;
    borrowed.parent = shared->parentWidget();
    if (QLayout* layout = borrowed.parent->layout()) {
        // indexOf gives -1 when the panel is not directly in this layout; that becomes 0, the
        // first place.
        borrowed.index = std::max(0, layout->indexOf(shared));
        if (QLayoutItem* item = layout->itemAt(borrowed.index))
            borrowed.alignment = item->alignment();
    }
    borrowed.window = shared->window();
    borrowed.windowWasVisible = borrowed.window->isVisible();
    borrowed.delegate = shared->delegate();
    // The QPointer turns null if a QObject delegate is deleted during the loan. delegateIsObject
    // tells that case apart from a delegate that never was a QObject and cannot be tracked.
    borrowed.delegateObject = dynamic_cast<QObject*>(borrowed.delegate);
    borrowed.delegateIsObject = borrowed.delegateObject != nullptr;
    m_borrowed = borrowed;
    // Its own window would stay behind, empty.
    borrowed.window->hide();
    Log::info(QStringLiteral("[camera window] the recording setup's control panel is the camera's"));
    return shared;
}

void VeskCameraRecordingWindowController::giveBackSharedPanel(VeskRecordingControlPanel* panel)
{
    const BorrowedPanel borrowed = *m_borrowed;
    m_borrowed.reset();
    if (!borrowed.parent) {
        // Its window was closed meanwhile: the panel goes with ours.
        if (RecordingViewManager::shared().getRecordingView() == panel)
            RecordingViewManager::shared().setRecordingView(nullptr);
        return;
    }
    // A delegate that was a QObject and has since been deleted is not restored. The panel then
    // keeps the null delegate set by releasePanel.
    if (borrowed.delegateObject || !borrowed.delegateIsObject)
        panel->setDelegate(borrowed.delegate);
    panel->setParent(borrowed.parent);
    // The layout may have lost items during the loan, so the index is capped: a panel from index 2
    // goes to index 1 if one item is left.
    if (auto* box = qobject_cast<QBoxLayout*>(borrowed.parent->layout()))
        box->insertWidget(std::min(borrowed.index, box->count()), panel, 0, borrowed.alignment);
    // setParent hides a widget, so the panel must be shown again explicitly.
    panel->show();
    if (m_recorded) {
        // The setup closed when the recording started: its panel stays out of
        // sight until the setup opens again (which makes a new one).
        if (RecordingViewManager::shared().getRecordingView() == panel)
            RecordingViewManager::shared().setRecordingView(nullptr);
        Log::info(QStringLiteral("[camera window] the setup's control panel is put away"));
        return;
    }
    if (borrowed.window && borrowed.windowWasVisible)
        borrowed.window->show();
    Log::info(QStringLiteral("[camera window] the control panel is back in the recording setup"));
}

// Example: a 480x300 camera frame at (100, 100) with a centring width of 360 gives x = 100 + 240 -
// 180 = 160 and y = 100 + 300 - 5 = 395. With the frame at y 760, a 60 high panel and a visible
// area ending at 1040, y would be 1055 and is pulled up to 980, over the picture. An empty visible
// frame turns the limits off.
QPoint VeskCameraRecordingWindowController::dockedPanelOrigin(const QRect& cameraFrame,
                                                              const QSize& panelWindowSize, int centringWidth,
                                                              const QRect& visibleFrame)
{
    int x = cameraFrame.x() + cameraFrame.width() / 2 - centringWidth / 2;
    int y = cameraFrame.y() + cameraFrame.height() - PanelOverlap;
    if (!visibleFrame.isEmpty()) {
        x = std::max(x, visibleFrame.left());
        x = std::min(x, visibleFrame.x() + visibleFrame.width() - panelWindowSize.width());
        y = std::min(y, visibleFrame.y() + visibleFrame.height() - panelWindowSize.height());
    }
    return {x, y};
}

// Merges a burst of events into one docking: while m_dockScheduled is set, further calls return.
// The zero timer runs it from the event loop, after the current handler has finished.
void VeskCameraRecordingWindowController::scheduleDock()
{
    if (m_dockScheduled || !m_panel)
        return;
    m_dockScheduled = true;
    QPointer<VeskCameraRecordingWindowController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_dockScheduled = false;
        self->dockPanelBelowCamera();
    });
}

void VeskCameraRecordingWindowController::dockPanelBelowCamera()
{
    if (!m_panel || !m_panelWindow || !m_window || !m_window->isVisible())
        return;
    m_panel->show();
    if (m_panelWindow->parentWidget() != m_window.get()) {
        const Qt::WindowFlags flags = m_panelWindow->windowFlags();
        // The flags are passed along because the one-argument setParent would reset them and turn
        // the tool window into a plain child widget.
        m_panelWindow->setParent(m_window.get(), flags);
    }
    m_panelWindow->setProperty("movable", false);
    m_panel->unsetCursor();
    // The size must be settled before dockedPanelOrigin uses it for the screen limits.
    m_panelWindow->adjustSize();
    int width = m_panel->width();
    // The visible bar can be narrower than the panel, so centring goes by the bar. Its layout is
    // activated first to get a current width; a width of 0 falls back to the panel's.
    if (QWidget* bar = m_panel->visualEffectsView()) {
        if (QLayout* layout = m_panel->layout())
            layout->activate();
        if (bar->width() > 0)
            width = bar->width();
    }
    QScreen* screen = m_window->screen();
    if (!screen)
        screen = m_panelWindow->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint origin = dockedPanelOrigin(m_window->frameGeometry(), m_panelWindow->size(), width,
                                            screen ? screen->availableGeometry() : QRect());
    // Moving the window sends a Move event, and eventFilter answers that with another docking.
    // Skipping the move when the position already fits ends that cycle.
    if (m_panelWindow->pos() != origin)
        m_panelWindow->move(origin);
    if (!m_panelWindow->isVisible()) {
        m_panelWindow->show();
        Log::info(QStringLiteral("[camera window] the control panel is docked under the camera"));
    }
    m_panelWindow->raise();
    updatePanelShape();
    logPanelControls();
}

// Entries have the form name@x,y,width,height in global coordinates, such as main@160,400,32,32.
// Controls that are missing, hidden or without width are left out.
void VeskCameraRecordingWindowController::logPanelControls()
{
    if (!m_panel)
        return;
    // Where each control shows, for whoever reads the log (support, tests).
    const QList<std::pair<QString, QWidget*>> controls{
        {QStringLiteral("main"), m_panel->startStopButton()},
        {QStringLiteral("pause"), m_panel->pauseButton()},
        {QStringLiteral("resume"), m_panel->resumeButton()},
        {QStringLiteral("restart"), m_panel->restartButton()},
        {QStringLiteral("camera"), m_panel->cameraButton()},
        {QStringLiteral("microphone"), m_panel->microphoneButton()},
        {QStringLiteral("notes"), m_panel->notesButton()},
        {QStringLiteral("draw"), m_panel->annotateButton()},
        {QStringLiteral("close"), m_panel->closeButton()},
        {QStringLiteral("upgrade"), m_panel->upgradeButtonView()}};
    QStringList shown;
    for (const auto& [name, control] : controls) {
        if (!control || !control->isVisibleTo(m_panelWindow) || control->width() <= 0)
            continue;
        const QPoint at = control->mapToGlobal(QPoint(0, 0));
        shown << QStringLiteral("%1@%2,%3,%4,%5")
                     .arg(name)
                     .arg(at.x())
                     .arg(at.y())
                     .arg(control->width())
                     .arg(control->height());
    }
    const QString text =
        QStringLiteral("state %1: ").arg(m_panel->recordingState()) + shown.join(QLatin1String("; "));
    // Docking runs often, so a line is written just when the text differs from the last one
    // logged.
    if (text == m_loggedControls)
        return;
    m_loggedControls = text;
    Log::info(QStringLiteral("[camera window] panel controls, ") + text);
}

void VeskCameraRecordingWindowController::updatePanelShape()
{
    if (!m_panelWindow || !m_panel)
        return;
    // The mask is also cleared here because a compositing manager may have started since an
    // earlier docking set one.
    if (!onX11() || CompositingManager::isRunning()) {
        m_panelWindow->clearMask();
        return;
    }
    // Without a compositing manager only the bar is kept.
    m_panelWindow->setMask(WindowShape::roundedRegion(m_panel->drawnRectIn(m_panelWindow),
                                                      VeskRecordingControlPanel::CornerRadius));
}

// Watches both windows but consumes nothing: the base class result lets each event go on to its
// window.
bool VeskCameraRecordingWindowController::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_window && watched == m_window.get()) {
        // The camera window moved, changed size or came into view.
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
            (type == QEvent::Expose && m_window->isVisible()))
            scheduleDock();
    } else if (m_panelWindow && watched == m_panelWindow) {
        // The panel window's own changes count too, since a new size after a layout request shifts
        // its centre.
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::LayoutRequest) &&
            m_panelWindow->parentWidget() == m_window.get())
            scheduleDock();
        if (type == QEvent::Show && onX11())
            AllDesktops::apply(m_panelWindow);
    }
    return QObject::eventFilter(watched, event);
}

// ---- State

void VeskCameraRecordingWindowController::recorderStateChanged(int state)
{
    RecordingViewManager& views = RecordingViewManager::shared();
    VeskRecordingTimers* timers = views.recordingTimers();
    switch (state) {
    case VeskCameraRecorder::Recording:
        m_recorded = true;
        // m_timing tells a first start from a resume. The first Recording state starts the timers
        // with the plan's limit; a later one, after a pause, continues them.
        if (!m_timing) {
            m_timing = true;
            m_limitReached = false;
            views.setIsRecordingInitiated(false);
            views.resetAlertFlags();
            const qint64 limit = VeskRecordingTimers::planLimitSeconds(VeskRecordingControlPanel::TypeVideo);
            timers->start(limit);
            Log::info(QStringLiteral("[camera recording] timed, the plan's limit: %1 s").arg(limit));
        } else {
            timers->resume();
        }
        break;
    case VeskCameraRecorder::Paused:
        if (m_timing)
            timers->pause();
        break;
    // The remaining states end the timing. With m_timing false, a limit reached by a screen
    // recording on the shared timers is ignored, and the next Recording state counts from the
    // start again.
    default:
        if (m_timing) {
            m_timing = false;
            timers->stop();
        }
        break;
    }
    Log::info(QStringLiteral("[camera window] state %1").arg(state));
    emit stateChanged(state);
    // The panel is updated after the timers have changed. The docking follows because another
    // state can show other controls and so change the panel's width.
    pushViewState();
    scheduleDock();
}

void VeskCameraRecordingWindowController::pushViewState()
{
    RecordingViewManager& views = RecordingViewManager::shared();
    // Another view may be registered by now, and its state must not be overwritten with the
    // camera's.
    if (!m_panel || views.getRecordingView() != m_panel)
        return;
    int shown = RecordingViewManager::Idle;
    switch (m_recorder->state()) {
    case VeskCameraRecorder::Ready:
        shown = RecordingViewManager::Ready;
        break;
    case VeskCameraRecorder::Recording:
        shown = RecordingViewManager::Recording;
        break;
    case VeskCameraRecorder::Paused:
        // A pause at the time limit is a plain Paused for the recorder. m_limitReached alone makes
        // the difference, so it has to be set before the pause.
        shown = m_limitReached ? RecordingViewManager::LimitReached : RecordingViewManager::Paused;
        break;
    case VeskCameraRecorder::Finishing:
        shown = RecordingViewManager::Stopped;
        break;
    default:
        break;
    }
    if (shown != views.recordingState())
        views.updateRecordingState(shown);
}

// Hides the camera window without destroying it, so configureRecorderWithDevice can show it again.
// Clearing m_startPending keeps a late frame from starting a recording behind a hidden window.
void VeskCameraRecordingWindowController::closeWindows()
{
    m_startPending = false;
    m_source->stop();
    releasePanel();
    if (m_window)
        m_window->hide();
}

// ---- The panel's requests

bool VeskCameraRecordingWindowController::recordingStarted() const
{
    return m_recorder->state() > VeskCameraRecorder::Ready;
}

bool VeskCameraRecordingWindowController::recordingIsWaitingToStart() const
{
    return m_startPending;
}

void VeskCameraRecordingWindowController::recordingFromRestart(bool fromRestart)
{
    m_fromRestart = fromRestart;
}

void VeskCameraRecordingWindowController::recordingPanelViewMainButtonClicked()
{
    switch (m_recorder->state()) {
    case VeskCameraRecorder::Ready:
        // showFailure is for a refusal that left no message in the recorder.
        if (!m_recorder->startRecording() && m_recorder->errorMessage().isEmpty())
            showFailure(QStringLiteral("The camera recording could not start."));
        break;
    case VeskCameraRecorder::Recording:
        m_recorder->pauseRecording();
        break;
    case VeskCameraRecorder::Paused:
        // At the limit only finishing goes on.
        if (!m_limitReached)
            m_recorder->resumeRecording();
        break;
    default:
        break;
    }
}

void VeskCameraRecordingWindowController::recordingPanelViewFinishButtonClicked()
{
    m_recorder->stopRecording(false, m_limitReached ? QStringLiteral("limit")
                                                    : QStringLiteral("recording_controls"));
    // The windows close once the recorder has really moved to Finishing; otherwise they stay open
    // with the panel usable.
    if (m_recorder->state() == VeskCameraRecorder::Finishing)
        closeWindows();
}

void VeskCameraRecordingWindowController::recordingPanelViewCancelButtonClicked()
{
    // recordingFromRestart sets this flag ahead of the cancel. It is used up here, so a later
    // cancel counts as a plain one and closes the windows.
    const bool restart = m_fromRestart;
    m_fromRestart = false;
    m_startPending = false;
    m_recorder->stopRecording(true,
                              restart ? QStringLiteral("restart") : QStringLiteral("recording_controls"));
    if (!restart) {
        closeWindows();
        return;
    }
    // A restart: a new recording from the same camera. The limit state is
    // never left, so a panel that reached it makes way for a new one.
    Log::info(QStringLiteral("[camera recording] restarting"));
    m_limitReached = false;
    if (m_panel && m_panel->hasTransitionedToLimitReachedState()) {
        // If the panel was borrowed and is still the recording view, giving it back after a
        // recording clears that view, so initializeControlPanel finds nothing to borrow and makes
        // a new panel.
        releasePanel();
        initializeControlPanel();
    }
    // The main button starts, pauses or resumes depending on the state, so it is pressed just when
    // the recorder is back at Ready.
    if (m_recorder->state() == VeskCameraRecorder::Ready)
        recordingPanelViewMainButtonClicked();
}

void VeskCameraRecordingWindowController::closeRecordingPanelView()
{
    // Before the start the close ends the camera window; a started recording
    // is cancelled next by the panel.
    if (!recordingStarted())
        closeWindows();
}

// A recorder that is already finishing is left to complete; the windows close in either case.
void VeskCameraRecordingWindowController::cancelAndClose()
{
    m_fromRestart = false;
    m_startPending = false;
    if (m_recorder->state() == VeskCameraRecorder::Recording ||
        m_recorder->state() == VeskCameraRecorder::Paused)
        m_recorder->stopRecording(true, QStringLiteral("cancelled"));
    closeWindows();
}

void VeskCameraRecordingWindowController::recordingPanelViewMicrophoneStateChanged(int state,
                                                                                   bool wasUserInitiated)
{
    Log::info(QStringLiteral("[camera window] microphone %1%2")
                  .arg(state ? QStringLiteral("on") : QStringLiteral("muted"),
                       wasUserInitiated ? QStringLiteral(" by the user") : QString()));
    m_recorder->setMicrophoneMuted(state == 0);
}

void VeskCameraRecordingWindowController::recordingPanelViewCameraViewStateChanged(int state, int screen)
{
    Log::info(QStringLiteral("[camera window] camera view state %1 on screen %2").arg(state).arg(screen));
}

void VeskCameraRecordingWindowController::annotationsShowPicker(bool show)
{
    // The panel offers no drawing for a camera recording.
    Q_UNUSED(show);
}

void VeskCameraRecordingWindowController::recordingPanelViewCameraDidChangeForDevice(
    const std::optional<CaptureDevice>& device)
{
    if (device)
        changeCameraToDevice(device->uniqueId);
}

void VeskCameraRecordingWindowController::recordingPanelViewAudioDidChangeForDevice(
    const std::optional<CaptureDevice>& device)
{
    // No device means no microphone here, passed on as an empty id. The camera handler above
    // differs: without a device it keeps the current camera.
    changeAudioToDevice(device ? device->uniqueId : QString());
}

// ---- Devices and the preview

void VeskCameraRecordingWindowController::configureRecorderWithDevice(const QString& camera)
{
    // An empty id asks for the default camera. An id that is not found ends in the failure below
    // and does not fall back to the default.
    const std::optional<CaptureDevice> device =
        camera.isEmpty() ? CameraDevices::defaultCamera() : CameraDevices::camera(camera);
    if (!device) {
        showFailure(QStringLiteral("No camera is connected."));
        return;
    }
    // With sound on, the last used microphone is preferred and the default takes over when it is
    // not found. With sound off this stays empty and the recorder is configured without one.
    std::optional<CaptureDevice> microphone;
    if (VeskPreferences::shouldRecordWithSound()) {
        const QString last = VeskPreferences::lastAudioID();
        microphone = last.isEmpty() ? std::nullopt : AudioDevices::microphone(last);
        if (!microphone)
            microphone = AudioDevices::defaultMicrophone();
    }
    m_recorder->configure(*device, microphone);
    m_source->start(device->uniqueId);
    m_startPending = m_startImmediately;
    // Shown before initializeControlPanel, which docks the panel straight away just when the
    // camera window is visible.
    m_window->show();
    initializeControlPanel();
}

QVariantMap VeskCameraRecordingWindowController::recordingTypeProperties() const
{
    return {{QStringLiteral("recording_type"), QStringLiteral("camera")},
            {QStringLiteral("has_audio"), m_recorder->microphone().has_value()}};
}

void VeskCameraRecordingWindowController::dismissPreviewKeepingControlsPanel()
{
    // Before a recording starts this is the full closeWindows, which releases the panel as well.
    if (m_recorder->state() >= VeskCameraRecorder::Recording)
        return;
    closeWindows();
}

void VeskCameraRecordingWindowController::changeCameraToDevice(const QString& camera)
{
    const std::optional<CaptureDevice> device = CameraDevices::camera(camera);
    if (!device || m_recorder->state() >= VeskCameraRecorder::Recording)
        return;
    // Choosing the current camera again would otherwise restart the preview for nothing.
    if (m_recorder->camera() && m_recorder->camera()->uniqueId == device->uniqueId)
        return;
    m_recorder->configure(*device, m_recorder->microphone());
    m_source->start(device->uniqueId);
}

void VeskCameraRecordingWindowController::changeAudioToDevice(const QString& microphone)
{
    // The microphone is fixed from the start of a recording until the recorder is back at Ready or
    // idle.
    if (m_recorder->state() >= VeskCameraRecorder::Recording)
        return;
    m_recorder->changeMicrophone(microphone.isEmpty() ? std::nullopt : AudioDevices::microphone(microphone));
}

void VeskCameraRecordingWindowController::cameraRecordingDidReachTimeLimit()
{
    const int current = m_recorder->state();
    if (current != VeskCameraRecorder::Recording && current != VeskCameraRecorder::Paused)
        return;
    Log::info(QStringLiteral("[camera recording] the plan's recording limit was reached"));
    // Set before the pause, since the resulting state change runs pushViewState, which reads it to
    // report LimitReached. It also blocks resuming through the main button.
    m_limitReached = true;
    RecordingViewManager::shared().recordingTimers()->pause();
    if (!m_panel)
        initializeControlPanel();
    // Paused first, so the movie never holds the prompt; the panel then
    // reports the limit and offers the upgrade, or finishes at once.
    if (current == VeskCameraRecorder::Recording)
        m_recorder->pauseRecording();
    else
        pushViewState();
}

void VeskCameraRecordingWindowController::startRecordingFromPanel()
{
    // The Ready check makes this a start and nothing else: in Recording or Paused the same main
    // button call would pause or resume.
    if (m_window && m_window->isVisible() && m_recorder->state() == VeskCameraRecorder::Ready)
        recordingPanelViewMainButtonClicked();
}
