/*
 * Builds the recording bar's widgets and keeps them in step with the chosen devices, the
 * permissions and the recording state. The constructor builds the strip, applies the defaults for
 * the ready state and then subscribes to notifications; the factory afterwards sets delegate,
 * source and type and refreshes what depends on them. The current camera and microphone are shared
 * state: the button images are worked out from them together with permissions and preferences, and
 * the delegate is told of the devices picked by default. State changes go through
 * setRecordingState, which stores the state and then opens, collapses or dims the bar. Placement
 * code moves the host window, not the panel, and teardown undoes the registrations.
 */
#include "recordings/panels/VeskRecordingControlPanel.h"

#include "foundation/GeometryText.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/ViewLayer.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "foundation/ui/windows/KivraAlertWindow.h"
#include "notifications/BezelDelegate.h"
#include "notifications/TQNotificationBezel.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/AudioDevices.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/CameraDevices.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskHorizontalMonitorDotsView.h"
#include "recordings/control/VeskRecordingScreenWindowController.h"
#include "recordings/panels/RecordingPanelHost.h"
#include "recordings/panels/RecordingPanelImages.h"
#include "recordings/panels/VeskRecordingControlPanelViewDelegate.h"
#include "settings/PermissionType.h"
#include "settings/VeskPermissionsManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString ToggleNotesNotification = QStringLiteral("KivraToggleNotesWindowNotification");

// Falls back to a fixed opaque colour when the named asset colour can't be resolved, so borders
// and separators still get a valid colour.
QColor borderColor()
{
    const QColor named = AssetColors::colorNamed(QStringLiteral("borderColor"));
    return named.isValid() ? named : QColor(0x8C, 0x9A, 0xAE);
}

// The remembered id wins only while a device is still found for it; an empty id or an unplugged
// microphone falls through to the default one. The result can be empty, so callers test it before
// use.
std::optional<CaptureDevice> storedOrDefaultMicrophone()
{
    const QString stored = VeskPreferences::lastAudioID();
    if (!stored.isEmpty())
        if (std::optional<CaptureDevice> device = AudioDevices::microphone(stored, 1500))
            return device;
    return AudioDevices::defaultMicrophone(1500);
}

// Same rule as for the microphone: the remembered camera if it is still found, else the floating
// camera window's default.
std::optional<CaptureDevice> storedOrDefaultCamera()
{
    const QString stored = VeskPreferences::lastCameraId();
    if (!stored.isEmpty())
        if (std::optional<CaptureDevice> device = CameraDevices::camera(stored))
            return device;
    return VeskCameraRecordingFloatingWindowController::defaultCameraDevice();
}

} // namespace

QColor VeskRecordingControlPanel::selectionColor()
{
    return QColor::fromRgbF(47 / 255.0, 165 / 255.0, 128 / 255.0, 1.0);
}

// The position in the list is the band number from VeskMicrophoneMonitor::levelBand, so the order
// must stay as it is. Six names cover bands 0 to 5. The list is built once, which keeps the
// returned reference valid.
const QStringList& VeskRecordingControlPanel::micLevelImageNames()
{
    static const QStringList names{QStringLiteral("pellmar_mic"),       QStringLiteral("mic_audio_1_level"),
                                   QStringLiteral("mic_audio_2_level"), QStringLiteral("mic_audio_3_level"),
                                   QStringLiteral("mic_audio_4_level"), QStringLiteral("mic_audio_5_level")};
    return names;
}

// The constructor has already run setupPanel with a provisional type and the screen source, so the
// steps here apply the real values on top. A type other than TypeVideo counts as GIF.
VeskRecordingControlPanel* VeskRecordingControlPanel::createPanelWithRecordingSource(
    int source, int type, VeskRecordingControlPanelViewDelegate* delegate, QWidget* parent)
{
    auto* panel = new VeskRecordingControlPanel(parent);
    panel->setDelegate(delegate);
    // Set before updateAnnotationAvailability, which reads it to decide whether drawing is
    // offered.
    panel->m_isCameraRecording = source == SourceCamera;
    panel->updateAnnotationAvailability();
    panel->m_isVideoRecording = type == TypeVideo;
    // Needs both the source and the type, so it follows the two assignments; it picks a microphone
    // only for a camera video.
    panel->applyCameraMicrophoneDefault();
    panel->updateCameraButtonImage();
    // Refreshed last because the microphone's image depends on the source: in a camera recording a
    // chosen microphone shows as on even when the sound preference is off.
    panel->updateMicrophoneButtonImage();
    return panel;
}

VeskRecordingControlPanel::VeskRecordingControlPanel(QWidget* parent) : RecordingView(parent)
{
    setObjectName(QStringLiteral("VeskRecordingControlPanel"));
    // A first value, because setupPanel below already branches on it; the factory overwrites it
    // with the requested type.
    m_isVideoRecording = VeskPreferences::shouldRecordInHD();
    m_permissionPollTimer.setInterval(PermissionPollMs);
    // Must come before setupPanel, which changes the visibility and images of the widgets made
    // here through plain pointers.
    buildBar();
    setupPanel();
    observeNotifications();
    // Rounded style.
    ViewLayer* layer = ViewLayer::of(m_visualEffectsView);
    layer->setMasksToBounds(true);
    layer->setCornerRadius(CornerRadius);
    layer->setBorderWidth(0.5);
    QColor border = borderColor();
    border.setAlphaF(0.5);
    layer->setBorderColor(border);
    ViewLayer* clip = ViewLayer::of(m_controlsClipView);
    clip->setMasksToBounds(true);
    clip->setCornerRadius(CornerRadius);
    // Without tracking, Qt sends move events only while a mouse button is held.
    setMouseTracking(true);
    // The Escape key, wherever the key event goes in the application.
    if (!m_escKeyMonitor) {
        qApp->installEventFilter(this);
        // Pairs the installation with one removal in teardown.
        m_escKeyMonitor = true;
    }
}

VeskRecordingControlPanel::~VeskRecordingControlPanel()
{
    teardown();
}

void VeskRecordingControlPanel::teardown()
{
    // The observers' callbacks hold a bare pointer to the panel and are registered under it as
    // key. Left in place, the next notification would call into a destroyed object.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_escKeyMonitor) {
        // A panel that outlives the application (its owner is ended after
        // it) has no filter left to remove.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        m_escKeyMonitor = false;
    }
    m_dragEndMonitor = false;
    m_permissionPollTimer.stop();
    if (m_remindUpgradeWindow) {
        m_remindUpgradeWindow->hide();
        // Taken out of its parent's ownership first, so that the deferred delete alone ends it,
        // once control is back in the event loop.
        m_remindUpgradeWindow->setParent(nullptr);
        m_remindUpgradeWindow->deleteLater();
    }
}

// Returns a line one pixel wide and 20 high. It belongs to the strip but has no place in the row
// yet; the caller inserts it.
QWidget* VeskRecordingControlPanel::makeSeparator(const QString& name)
{
    auto* separator = new QWidget(m_stackView);
    separator->setObjectName(name);
    separator->setFixedSize(1, 20);
    ViewLayer::of(separator)->setBackgroundColor(borderColor());
    return separator;
}

void VeskRecordingControlPanel::buildBar()
{
    // The blurred rounded background holds a clipping view with the strip.
    m_visualEffectsView = new QWidget(this);
    m_visualEffectsView->setObjectName(QStringLiteral("visualEffectsView"));
    m_controlsClipView = new QWidget(m_visualEffectsView);
    m_controlsClipView->setObjectName(QStringLiteral("controlsClipView"));
    auto* clipLayout = new QHBoxLayout(m_controlsClipView);
    clipLayout->setContentsMargins(0, 0, 0, 0);
    auto* effectLayout = new QHBoxLayout(m_visualEffectsView);
    effectLayout->setContentsMargins(0, 0, 0, 0);
    effectLayout->addWidget(m_controlsClipView);
    // The strip's row moves into the clip view.
    layout()->removeWidget(m_stackView);
    // Removing a widget from a layout does not change its parent, so the strip is re-parented by
    // hand. The nesting is then panel, background, clip view, strip.
    m_stackView->setParent(m_controlsClipView);
    clipLayout->addWidget(m_stackView);
    // The stretch takes up spare width, which keeps the strip at the left edge when the bar is
    // wider than its controls.
    clipLayout->addStretch(1);
    layout()->addWidget(m_visualEffectsView);
    // Holds the panel at its layout's size hint, so its size follows the controls that are shown
    // instead of being set from outside.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_handleView = new QLabel(m_stackView);
    m_handleView->setObjectName(QStringLiteral("handleView"));
    static_cast<QLabel*>(m_handleView)
        ->setPixmap(QPixmap::fromImage(RecordingPanelImages::image(QStringLiteral("pellmar_handle"))));
    m_handleView->setCursor(Qt::ClosedHandCursor);
    m_stackLayout->insertWidget(0, m_handleView);

    m_notesSeparator = makeSeparator(QStringLiteral("notesSeparator"));
    m_cameraButton = RecordingPanelImages::barButton(m_stackView, QStringLiteral("cameraButton"),
                                                     QStringLiteral("pellmar_cam_disabled"), tr("Camera"));
    m_cameraButton->setDisableTemplate(true);
    m_microphoneButton =
        RecordingPanelImages::barButton(m_stackView, QStringLiteral("microphoneButton"),
                                        QStringLiteral("pellmar_mic_disabled"), tr("Microphone"));
    m_microphoneButton->setDisableTemplate(true);
    m_audioMonitorPreview = new VeskHorizontalMonitorDotsView(m_stackView);
    m_audioMonitorPreview->setObjectName(QStringLiteral("audioMonitorPreview"));
    m_audioMonitorPreview->setDelegate(this);

    m_upgradeButtonView = new QPushButton(tr("Upgrade for more time"), m_stackView);
    m_upgradeButtonView->setObjectName(QStringLiteral("upgradeButtonView"));
    m_upgradeButtonView->setFocusPolicy(Qt::NoFocus);
    m_upgradeButtonView->setVisible(false);
    m_closeSeparator = makeSeparator(QStringLiteral("closeSeparator"));
    m_closeButton = RecordingPanelImages::barButton(m_stackView, QStringLiteral("closeButton"),
                                                    QStringLiteral("pellmar_close"), tr("Close"));

    // handle | main button and title | resume | pause | restart | separator |
    // camera | microphone | level | drawing | notes | upgrade | separator | close
    const int afterRestart = m_stackLayout->indexOf(restartButton()) + 1;
    // The position was taken after the handle went in at 0, which moved the other indexes up by
    // one. If the restart button sits at 5, the separator goes to 6, the camera to 7, the
    // microphone to 8 and the level to 9; whatever followed the restart button moves behind them.
    m_stackLayout->insertWidget(afterRestart, m_notesSeparator);
    m_stackLayout->insertWidget(afterRestart + 1, m_cameraButton);
    m_stackLayout->insertWidget(afterRestart + 2, m_microphoneButton);
    m_stackLayout->insertWidget(afterRestart + 3, m_audioMonitorPreview);
    m_stackLayout->addWidget(m_upgradeButtonView);
    m_stackLayout->addWidget(m_closeSeparator);
    m_stackLayout->addWidget(m_closeButton);

    // The limit prompt's contents.
    m_upgradeView = new QWidget;
    m_upgradeView->setObjectName(QStringLiteral("upgradeView"));
    auto* prompt = new QVBoxLayout(m_upgradeView);
    prompt->setContentsMargins(16, 12, 16, 12);
    auto* heading = new QLabel(tr("You've reached your recording limit"), m_upgradeView);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    prompt->addWidget(heading);
    prompt->addWidget(new QLabel(tr("Upgrade your plan to record longer videos."), m_upgradeView));
    auto* row = new QHBoxLayout;
    m_remindUpgradeSwitch = new QCheckBox(tr("Remind me when I reach the limit"), m_upgradeView);
    m_remindUpgradeSwitch->setObjectName(QStringLiteral("remindUpgradeSwitch"));
    row->addWidget(m_remindUpgradeSwitch, 1);
    auto* upgrade = new QPushButton(tr("Upgrade"), m_upgradeView);
    upgrade->setObjectName(QStringLiteral("upgradeButton"));
    row->addWidget(upgrade);
    prompt->addLayout(row);
    // Makes the prompt an ordinary child of the panel rather than a window. It is in none of the
    // panel's layouts, so it takes no room in the bar.
    m_upgradeView->setParent(this, Qt::Widget);
    m_upgradeView->hide();

    connect(startStopButton(), &QPushButton::clicked, this,
            &VeskRecordingControlPanel::startStopButtonClicked);
    connect(pauseButton(), &QPushButton::clicked, this, &VeskRecordingControlPanel::pauseButtonClicked);
    connect(resumeButton(), &QPushButton::clicked, this, &VeskRecordingControlPanel::resumeButtonClicked);
    connect(restartButton(), &QPushButton::clicked, this, &VeskRecordingControlPanel::restartButtonClicked);
    connect(annotateButton(), &QPushButton::clicked, this, &VeskRecordingControlPanel::annotateButtonClicked);
    connect(notesButton(), &QPushButton::clicked, this, &VeskRecordingControlPanel::toggleNotes);
    connect(m_closeButton, &QPushButton::clicked, this, &VeskRecordingControlPanel::closeClicked);
    connect(m_cameraButton, &QPushButton::clicked, this, &VeskRecordingControlPanel::cameraButtonClicked);
    connect(m_microphoneButton, &QPushButton::clicked, this, &VeskRecordingControlPanel::micButtonClicked);
    connect(static_cast<QPushButton*>(m_upgradeButtonView), &QPushButton::clicked, this,
            &VeskRecordingControlPanel::limitUpgradeButtonClicked);
    connect(upgrade, &QPushButton::clicked, this, &VeskRecordingControlPanel::upgradeButtonClicked);
    // The switch writes the setting back.
    connect(m_remindUpgradeSwitch, &QCheckBox::toggled, this, [](bool on) {
        // The signal also fires when code changes the switch, not only on a click, so setting it
        // from code writes the preference as well.
        UserDefaults::standard().setBool(QStringLiteral("shouldPromptOnLimitReached"), on);
    });
}

void VeskRecordingControlPanel::setupPanel()
{
    // During construction the factory hasn't passed its delegate yet, so the screen controller
    // stands in and can already receive the device reports below. A delegate that is already set
    // is kept.
    if (!delegate())
        if (VeskRecordingControlPanelViewDelegate* controller = RecordingPanelHost::recordScreenController())
            setDelegate(controller);

    // Device defaults.
    setRecordingState(RecordingStateReady);
    // The shared monitor is not owned by the panel. applyCameraMicrophoneDefault uses this pointer
    // unchecked, so it relies on this setup having run.
    m_monitor = &VeskMicrophoneMonitor::shared();
    // The sound preference counts only for video; a GIF gets no microphone here.
    if (VeskPreferences::shouldRecordWithSound() && m_isVideoRecording) {
        if (!m_currentMic)
            m_currentMic = storedOrDefaultMicrophone();
        updateMicrophoneButtonImage();
        if (m_currentMic) {
            if (VeskRecordingControlPanelViewDelegate* target = delegate())
                target->recordingPanelViewAudioDidChangeForDevice(m_currentMic);
            // The device is handed over before monitoring starts, so that the levels come from the
            // chosen microphone from the beginning.
            m_monitor->setAudioInputDevice(*m_currentMic);
            m_monitor->startMonitoring();
        }
    }
    if (VeskPreferences::shouldShowWebCam() && m_isVideoRecording) {
        if (!m_currentCam)
            m_currentCam = storedOrDefaultCamera();
        updateCameraButtonImage();
        // Unlike the microphone above, the camera is reported even when none was found; the
        // delegate then receives an empty device.
        if (VeskRecordingControlPanelViewDelegate* target = delegate())
            target->recordingPanelViewCameraDidChangeForDevice(m_currentCam);
    }

    // Background: the window's colour of the appearance.
    ViewLayer::of(m_visualEffectsView)
        ->setBackgroundColor(Zovodazarize::isDarkMode() ? QColor(0x1E, 0x22, 0x2A)
                                                        : QColor(0xF7, 0xF8, 0xFA));

    // Repeated outside the branches above, so the images are also right for a GIF or when sound or
    // webcam is switched off.
    updateCameraButtonImage();
    updateMicrophoneButtonImage();

    if (m_isVideoRecording) {
        m_microphoneButton->setVisible(true);
        m_audioMonitorPreview->setVisible(true);
        if (m_currentMic && VeskPreferences::shouldRecordWithSound())
            m_monitor->startMonitoring();
        QPointer<VeskRecordingControlPanel> self(this);
        // Runs once control returns to the event loop, after construction has finished. The state
        // is read at that moment, not now, so a panel that has reached its limit by then keeps the
        // notes button hidden.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->notesButton()->setVisible(self->recordingState() != RecordingStateLimitReached);
        });
    } else {
        // A GIF has neither sound nor camera, so their controls, the notes button and both
        // separators go, and the shared monitor is stopped.
        m_microphoneButton->setVisible(false);
        m_cameraButton->setVisible(false);
        m_audioMonitorPreview->setVisible(false);
        m_monitor->stopMonitoring();
        notesButton()->setVisible(false);
        m_notesSeparator->setVisible(false);
        m_closeSeparator->setVisible(false);
    }

    if (VeskRecordingControlPanelViewDelegate* target = delegate()) {
        target->recordingPanelViewAudioDidChangeForDevice(m_currentMic);
        target->recordingPanelViewCameraDidChangeForDevice(m_currentCam);
    }
    updateNotesButton();
    update();
}

void VeskRecordingControlPanel::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(
        ToggleNotesNotification, [this](const Notification&) { updateNotesButton(); }, this);
    center.addObserver(
        VeskMicrophoneMonitor::LevelChangedNotification,
        [this](const Notification& notification) { monitorLevelChanged(notification); }, this);
    center.addObserver(
        VeskMicrophoneMonitor::StoppedNotification, [this](const Notification&) { handleMonitorStopped(); },
        this);
}

VeskRecordingControlPanelViewDelegate* VeskRecordingControlPanel::delegate() const
{
    // A delegate that is an object and is gone counts as none.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

// The cast finds out whether the delegate is also a QObject. If so, the QPointer notices its
// destruction and delegate() returns null from then on. Any other delegate is kept as a bare
// pointer and must be replaced, or set to null, before it is destroyed. Callers should go through
// delegate() and not read m_delegate.
void VeskRecordingControlPanel::setDelegate(VeskRecordingControlPanelViewDelegate* delegate)
{
    m_delegate = delegate;
    auto* object = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = object != nullptr;
    m_delegateObject = object;
}

// Without a delegate, the recording counts as not started.
bool VeskRecordingControlPanel::delegateRecordingStarted()
{
    VeskRecordingControlPanelViewDelegate* target = delegate();
    return target && target->recordingStarted();
}

// A camera video takes a microphone even when the sound preference is off, which setupPanel does
// not do. Screen recordings, GIFs and a panel that already has a microphone are left alone.
void VeskRecordingControlPanel::applyCameraMicrophoneDefault()
{
    if (!m_isCameraRecording || !m_isVideoRecording || m_currentMic)
        return;
    m_currentMic = storedOrDefaultMicrophone();
    updateMicrophoneButtonImage();
    if (m_currentMic) {
        if (VeskRecordingControlPanelViewDelegate* target = delegate())
            target->recordingPanelViewAudioDidChangeForDevice(m_currentMic);
        m_monitor->setAudioInputDevice(*m_currentMic);
        m_monitor->startMonitoring();
    }
}

void VeskRecordingControlPanel::updateAnnotationAvailability()
{
    setIsAnnotationAvailable(!m_isCameraRecording);
    // This only ever hides the button. Outside the ready and recording states it is hidden for
    // screen recordings too; showing it is left to other code.
    if (m_isCameraRecording ||
        (recordingState() != RecordingStateReady && recordingState() != RecordingStateRecording))
        annotateButton()->setVisible(false);
}

// Switches an existing panel to another source and type. The camera source opens the bar without
// animation, and a microphone already chosen is kept.
void VeskRecordingControlPanel::updatePanelWithRecordingSource(int source, int type)
{
    m_isCameraRecording = source == SourceCamera;
    updateAnnotationAvailability();
    m_isVideoRecording = type == TypeVideo;
    if (m_isCameraRecording)
        expandControls(false);
    applyCameraMicrophoneDefault();
}

// Updates the button but does not tell the delegate, so a caller that wants the delegate to know
// must report the device itself. An empty camera leads to the disabled image, if access is
// granted.
void VeskRecordingControlPanel::setCurrentCam(const std::optional<CaptureDevice>& camera)
{
    m_currentCam = camera;
    updateCameraButtonImage();
}

// As with the camera, only the image follows; neither the delegate nor the monitor is told of the
// new device.
void VeskRecordingControlPanel::setCurrentMic(const std::optional<CaptureDevice>& microphone)
{
    m_currentMic = microphone;
    updateMicrophoneButtonImage();
}

QWidget* VeskRecordingControlPanel::hostWindow() const
{
    QWidget* top = window();
    return top == this ? nullptr : top;
}

// ---- Images

bool VeskRecordingControlPanel::microphoneAuthorized()
{
    // The answer is cached because updateMicrophoneLevel checks it for every level report without
    // asking the permissions manager. The cache is renewed whenever the microphone's image is.
    m_micAuthorized = VeskPermissionsManager::shared().hasPermission(int(PermissionType::audio));
    return m_micAuthorized;
}

bool VeskRecordingControlPanel::cameraAuthorized() const
{
    return VeskPermissionsManager::shared().hasPermission(int(PermissionType::camera));
}

// Missing permission outranks everything else. After that the camera shows as on only with both a
// device and the webcam preference.
void VeskRecordingControlPanel::updateCameraButtonImage()
{
    QString name;
    if (!cameraAuthorized())
        name = QStringLiteral("pellmar_cam_permission");
    else if (m_currentCam && VeskPreferences::shouldShowWebCam())
        name = QStringLiteral("pellmar_cam");
    else
        name = QStringLiteral("pellmar_cam_disabled");
    m_cameraButton->setImage(RecordingPanelImages::image(name));
}

// The first matching case wins. Once a camera recording has started, only the mute flag decides,
// whether or not a microphone is set. Before that, a chosen microphone with the sound preference
// off shows as disabled for a screen recording but as on for a camera recording.
void VeskRecordingControlPanel::updateMicrophoneButtonImage()
{
    QString name;
    if (!microphoneAuthorized())
        name = QStringLiteral("pellmar_mic_permission");
    else if (m_isCameraRecording && delegateRecordingStarted())
        name = m_isMicMutedWhileRecording ? QStringLiteral("pellmar_mic_disabled")
                                          : QStringLiteral("pellmar_mic");
    else if (m_currentMic && (VeskPreferences::shouldRecordWithSound() || m_isCameraRecording))
        name = QStringLiteral("pellmar_mic");
    else
        name = QStringLiteral("pellmar_mic_disabled");
    m_microphoneButton->setImage(RecordingPanelImages::image(name));
}

void VeskRecordingControlPanel::monitorLevelChanged(const Notification& notification)
{
    // A report without the peak value reads as 0.
    updateMicrophoneLevel(notification.userInfo.value(VeskMicrophoneMonitor::PeakHoldKey).toFloat());
}

// Shows the live level on the microphone button. The checks keep a level image from covering the
// permission or disabled image while sound isn't being recorded.
void VeskRecordingControlPanel::updateMicrophoneLevel(float level)
{
    if (!m_micAuthorized || !m_currentMic ||
        !(VeskPreferences::shouldRecordWithSound() || m_isCameraRecording) || m_isMicMutedWhileRecording ||
        m_micLevelRecentlyUpdated)
        return;
    // Reports that arrive within LevelThrottleMs of a drawn one are dropped, not queued. With 5
    // ms, of reports at 0, 3 and 8 ms the second is lost and the third is drawn.
    m_micLevelRecentlyUpdated = true;
    const int band = VeskMicrophoneMonitor::levelBand(level);
    // A band outside the list leaves the image as it is, though the throttle has started all the
    // same.
    if (band >= 0 && band < micLevelImageNames().size())
        m_microphoneButton->setImage(RecordingPanelImages::image(micLevelImageNames().at(band)));
    QPointer<VeskRecordingControlPanel> self(this);
    QTimer::singleShot(LevelThrottleMs, this, [self] {
        if (self)
            self->m_micLevelRecentlyUpdated = false;
    });
}

// Puts the resting image back; otherwise the last level drawn would stay on the button.
void VeskRecordingControlPanel::handleMonitorStopped()
{
    updateMicrophoneButtonImage();
}

void VeskRecordingControlPanel::microphoneAccessChanged(bool granted)
{
    // The answer itself isn't needed, because the image update asks for the permission again.
    Q_UNUSED(granted);
    QPointer<VeskRecordingControlPanel> self(this);
    // The update touches widgets and so has to run on the main thread. The panel may be gone by
    // then, hence the guarded pointer.
    runOnMainThread([self] {
        if (self)
            self->updateMicrophoneButtonImage();
    });
}

void VeskRecordingControlPanel::noAudioDetected(std::function<void(bool)> completion)
{
    showMicrophoneNotDetectedAlert(std::move(completion));
}

// ---- Placement

void VeskRecordingControlPanel::configureForFullScreenRecording()
{
    setHidden(false);
    // Detaching keeps the window where it is on screen, so the saved place is applied only
    // afterwards.
    detachFromCameraWindow();
    restoreToSavedFullScreenFrame();
}

void VeskRecordingControlPanel::detachFromCameraWindow()
{
    QWidget* own = hostWindow();
    // Done before the early return below, so the window becomes movable again even when it needs
    // no new parent.
    if (own)
        own->setProperty("movable", true);
    unsetCursor();
    VeskRecordingScreenWindowController* controller = RecordingPanelHost::recordingScreenWindowController();
    QWidget* target = controller ? controller->window() : nullptr;
    // Nothing to detach when the window has no parent or already belongs to the recording screen
    // window.
    if (!own || !own->parentWidget() || own->parentWidget() == target)
        return;
    // Giving a widget a new parent hides it and can change its position, so place, flags and
    // visibility are noted first. The flags are passed along because otherwise it would lose its
    // window type.
    const QPoint place = own->pos();
    const Qt::WindowFlags flags = own->windowFlags();
    const bool visible = own->isVisible();
    own->setParent(target, flags);
    own->move(place);
    // With a target the window is shown even if it was hidden before; without one it only returns
    // to its earlier visibility.
    if (visible || target)
        own->show();
    own->raise();
}

// Uses the saved place only if the window would lie wholly on its present screen; otherwise the
// controller chooses the default place.
void VeskRecordingControlPanel::restoreToSavedFullScreenFrame()
{
    QWidget* own = hostWindow();
    QScreen* screen = own ? own->screen() : nullptr;
    if (!own || !screen)
        return;
    auto toDefault = [] {
        // Without a controller the window simply stays where it is.
        if (VeskRecordingScreenWindowController* controller =
                RecordingPanelHost::recordingScreenWindowController())
            controller->movePanelToFullScreenDefaultPosition();
    };
    const QRectF saved = VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(true);
    if (saved.isEmpty()) {
        toDefault();
        return;
    }
    // The saved top-left corner with the window's own size.
    const QPoint origin = saved.topLeft().toPoint();
    const QString savedScreen = VeskPreferences::lastRecordingScreenForFullScreen(true);
    // The window's present size is tested, not the saved one, since the bar's width changes. On an
    // available area of 1920 by 1040 at the origin, a 600 by 60 window saved at (1200, 900) ends
    // at 1800 and 960 and fits; saved at (1500, 900) it would reach 2100 and goes to the default
    // place. The screen's name must match too, as the coordinates belong to the screen they were
    // saved on.
    if (savedScreen == screen->name() && screen->availableGeometry().contains(QRect(origin, own->size()))) {
        own->move(origin);
        return;
    }
    Log::info(QStringLiteral("[controls-pos] saved controls frame ") + GeometryText::fromRect(saved) +
              QStringLiteral(" unusable on ") + screen->name() + QStringLiteral(" — using default position"));
    toDefault();
}

// ---- State

void VeskRecordingControlPanel::applyPanelEnabled(bool enabled)
{
    // Changes only look and input. It leaves collapsing and opening to its callers,
    // setRecordingState and setEnabled, which decide that by state.
    m_isEnabled = enabled;
    WidgetAlpha::setAlpha(this, enabled ? 1.0 : DimmedAlpha);
    setIsUserInteractionEnabled(enabled);
    // These four controls are added by this class, so they are switched here one by one. The casts
    // give the list a single element type.
    for (QWidget* control : {static_cast<QWidget*>(m_cameraButton), static_cast<QWidget*>(m_microphoneButton),
                             static_cast<QWidget*>(m_closeButton), m_upgradeButtonView})
        control->setEnabled(enabled);
    // Clicks fall through a disabled panel.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    update();
}

void VeskRecordingControlPanel::setRecordingState(int state)
{
    // Read before the new state is applied, because the recording branch needs to know whether the
    // panel comes from the ready state.
    const int previous = recordingState();
    if (state == RecordingStateReady) {
        m_isMicMutedWhileRecording = false;
        // Ready while a start is already under way: the bar is dimmed and collapsed until the
        // recording state enables it again. Otherwise ready simply opens the bar without
        // animation.
        if (RecordingViewManager::shared().isRecordingInitiated()) {
            applyRecordingState(state);
            applyPanelEnabled(false);
            collapseControls(true, true);
        } else {
            expandControls(false);
            applyRecordingState(state);
        }
    } else if (state == RecordingStateRecording) {
        // A camera recording that starts without a microphone begins as muted. From then on the
        // button's image follows the mute flag alone, so without this it would show the microphone
        // as on.
        if (m_isCameraRecording && previous == RecordingStateReady && !m_currentMic)
            m_isMicMutedWhileRecording = true;
        applyRecordingState(state);
        applyPanelEnabled(true);
        // Under the pointer the bar opens; if it is already collapsed, the collapse is applied
        // again at once; otherwise it closes after DelayedCollapseMs, which leaves the full bar
        // visible for a moment.
        if (m_isMouseInsideControls) {
            expandControls(true);
        } else if (m_isCollapsed) {
            reapplyCollapse();
        } else {
            QPointer<VeskRecordingControlPanel> self(this);
            QTimer::singleShot(DelayedCollapseMs, this, [self] {
                if (self)
                    self->collapseControls(true, false);
            });
        }
    } else {
        expandControls(false);
        applyRecordingState(state);
    }
    // Checks the state now stored rather than the argument, and comes after the bar has been
    // opened.
    if (recordingState() == RecordingStatePaused)
        showPausedModal();
}

// QWidget::setEnabled is not virtual, so a call through a QWidget pointer reaches Qt's version and
// skips this one.
void VeskRecordingControlPanel::setEnabled(bool enabled)
{
    applyPanelEnabled(enabled);
    if (recordingState() != RecordingStateReady)
        return;
    const bool initiated = RecordingViewManager::shared().isRecordingInitiated();
    // Of the four combinations two move the bar: disabled during a start collapses it, enabled
    // with no start under way opens it. The other two leave its width alone.
    if (!enabled && initiated)
        collapseControls(true, true);
    else if (enabled && !initiated)
        expandControls(true);
}

void VeskRecordingControlPanel::showPausedModal()
{
    // One notice at a time. This comes before the flag is looked at, so a notice still held does
    // not use up a pending suppression.
    if (m_bezelDelegate)
        return;
    // A false flag suppresses a single notice and then resets itself: after
    // setIsEnabledNotificationBezel(false), the first call shows nothing and the next one shows
    // the notice.
    if (!m_isEnabledNotificationBezel) {
        m_isEnabledNotificationBezel = true;
        return;
    }
    QPointer<VeskRecordingControlPanel> self(this);
    // The callback has to know which notice it belongs to, but that notice exists only once show()
    // has returned. The shared holder is therefore captured empty and filled afterwards; its weak
    // pointer keeps the callback from holding the notice alive.
    auto handle = std::make_shared<std::weak_ptr<BezelDelegate>>();
    m_bezelDelegate = TQNotificationBezel::show(BezelParameters::recordingPaused(Zovodazarize::isDarkMode()),
                                                [self, handle] {
                                                    // Clears the member only if it still holds this
                                                    // callback's own notice, so a late call from an
                                                    // older notice can't drop a newer one.
                                                    if (self && self->m_bezelDelegate == handle->lock())
                                                        self->m_bezelDelegate.reset();
                                                });
    *handle = m_bezelDelegate;
}

void VeskRecordingControlPanel::hidePausedModal()
{
    // The local copy keeps the notice alive during hide(), whose callback may reset the member.
    if (std::shared_ptr<BezelDelegate> notice = m_bezelDelegate)
        notice->hide();
}

// The window must be an ancestor of the panel, as mapTo requires.
QRect VeskRecordingControlPanel::drawnRectIn(const QWidget* window) const
{
    // The bar is a direct child, so its position is in panel coordinates and only needs mapping to
    // the window. A panel at (10, 5) in the window with its bar at (4, 4) gives a top-left corner
    // of (14, 9).
    if (QWidget* bar = visualEffectsView())
        return QRect(mapTo(window, bar->pos()), bar->size());
    return geometry();
}
