/*
 * Runs a camera recording window that stays on top. Frames from m_source fill the preview, while
 * the buttons, the panel notification and the time limit act on m_recorder, whose state changes
 * come back to refresh the buttons. configureRecorderWithDevice() picks the devices, starts the
 * camera and shows the window. Many checks compare recorder states by their order, so the order of
 * that enum matters here.
 */
#include "VeskCameraRecordingWindowController.h"

#include "AudioDevices.h"
#include "CameraDevices.h"
#include "CameraFrameSource.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "RecordingNotifications.h"
#include "VeskCameraRecorder.h"
#include "VeskPreferences.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

VeskCameraRecordingWindowController::VeskCameraRecordingWindowController(bool startImmediately,
                                                                         QObject* parent)
    : QObject(parent), m_source(std::make_unique<CameraFrameSource>()),
      m_recorder(std::make_unique<VeskCameraRecorder>()), m_startImmediately(startImmediately)
{
    // Ends in refreshControls(), which asks the recorder for its state, so the recorder has to
    // exist by now.
    buildWindow();
    m_recorder->setFrameSource(m_source.get());
    connect(m_source.get(), &CameraFrameSource::frameReady, this, [this](const QImage& frame) {
        // The frame is scaled to fill the label and the overflow is cut: 640x480 becomes 480x360
        // in a 480x270 label, losing 90 rows. Only this preview copy is mirrored.
        if (m_preview)
            m_preview->setPixmap(QPixmap::fromImage(
                frame.scaled(m_preview->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                    .mirrored(true, false)));
        // An immediate start waits for a frame to arrive while the recorder is Ready. The flag is
        // cleared first, so later frames do not press the button again.
        if (m_startPending && m_recorder->state() == VeskCameraRecorder::Ready) {
            m_startPending = false;
            recordingPanelViewMainButtonClicked();
        }
    });
    connect(m_source.get(), &CameraFrameSource::failed, this, [this](const QString& message) {
        // A start still waiting is dropped, so a frame arriving after the failure cannot begin a
        // recording.
        m_startPending = false;
        if (m_recorder->state() < VeskCameraRecorder::Recording)
            showFailure(message);
    });
    connect(m_recorder.get(), &VeskCameraRecorder::stateChanged, this, [this](int state) {
        // The buttons are updated before the signal goes out, so listeners find them matching the
        // new state.
        refreshControls();
        emit stateChanged(state);
    });
    connect(m_recorder.get(), &VeskCameraRecorder::failed, this, [this](const QString& message) {
        m_lastError = message;
        emit failed(message);
    });
    auto* ticker = new QTimer(this);
    // Two looks a second keep the whole-second display from lagging by much more than half a
    // second.
    ticker->setInterval(500);
    connect(ticker, &QTimer::timeout, this, [this] {
        if (m_time) {
            const int seconds = int(m_recorder->recordedSeconds());
            // 125 seconds show as "2:05". Minutes are not split into hours, so 3725 seconds show
            // as "62:05".
            m_time->setText(
                QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
        }
    });
    ticker->start();
    m_panelObserver = int(NotificationCenter::defaultCenter().addObserver(
        RecordingNotifications::startRecordingFromPanel(),
        [this](const Notification&) { startRecordingFromPanel(); }, this));
}

VeskCameraRecordingWindowController::~VeskCameraRecordingWindowController()
{
    // Done first, so no panel notification reaches an object that is being taken apart.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The recorder was given a plain pointer to the source, so it goes before the source is
    // stopped and destroyed.
    m_recorder.reset();
    m_source->stop();
}

void VeskCameraRecordingWindowController::buildWindow()
{
    // The window has no parent widget; the unique_ptr owns it, and the labels and buttons are its
    // children.
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    m_window->setWindowTitle(QStringLiteral("Kivra Camera Recording"));
    m_window->setObjectName(QStringLiteral("VeskCameraRecordingWindow"));
    auto* layout = new QVBoxLayout(m_window.get());
    m_preview = new QLabel(m_window.get());
    // With a fixed size the label does not follow its pixmap, so the size frames are scaled to
    // stays the same.
    m_preview->setFixedSize(480, 270);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: #202020; color: #cccccc;"));
    m_preview->setText(QStringLiteral("Starting the camera…"));
    layout->addWidget(m_preview);
    auto* row = new QHBoxLayout;
    m_mainButton = new QPushButton(QStringLiteral("Start recording"), m_window.get());
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    m_finishButton = new QPushButton(QStringLiteral("Finish"), m_window.get());
    m_finishButton->setObjectName(QStringLiteral("finishButton"));
    m_time = new QLabel(QStringLiteral("0:00"), m_window.get());
    row->addWidget(m_mainButton);
    row->addWidget(m_finishButton);
    row->addStretch();
    row->addWidget(m_time);
    layout->addLayout(row);
    connect(m_mainButton, &QPushButton::clicked, this, [this] { recordingPanelViewMainButtonClicked(); });
    connect(m_finishButton, &QPushButton::clicked, this, [this] { recordingPanelViewFinishButtonClicked(); });
    refreshControls();
}

void VeskCameraRecordingWindowController::refreshControls()
{
    const int current = state();
    if (m_mainButton) {
        m_mainButton->setText(current == VeskCameraRecorder::Recording ? QStringLiteral("Pause")
                              : current == VeskCameraRecorder::Paused  ? QStringLiteral("Resume")
                                                                       : QStringLiteral("Start recording"));
        // Relies on Ready, Recording and Paused lying within this range of the enum. Outside it
        // the button reads "Start recording" but is disabled.
        m_mainButton->setEnabled(current >= VeskCameraRecorder::Ready &&
                                 current <= VeskCameraRecorder::Paused);
    }
    if (m_finishButton)
        m_finishButton->setEnabled(current == VeskCameraRecorder::Recording ||
                                   current == VeskCameraRecorder::Paused);
}

int VeskCameraRecordingWindowController::state() const
{
    return m_recorder->state();
}

QWidget* VeskCameraRecordingWindowController::window() const
{
    return m_window.get();
}

// Stores the message before emitting failed(), so a listener already finds it there. A later frame
// would replace the text in the preview.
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

// One button serves three actions, chosen by the recorder's state at the moment of the call. In
// other states it does nothing.
void VeskCameraRecordingWindowController::recordingPanelViewMainButtonClicked()
{
    switch (m_recorder->state()) {
    case VeskCameraRecorder::Ready:
        // The general text is used only when the recorder refuses without a message of its own.
        if (!m_recorder->startRecording() && m_recorder->errorMessage().isEmpty())
            showFailure(QStringLiteral("The camera recording could not start."));
        break;
    case VeskCameraRecorder::Recording:
        m_recorder->pauseRecording();
        break;
    case VeskCameraRecorder::Paused:
        m_recorder->resumeRecording();
        break;
    default:
        break;
    }
}

void VeskCameraRecordingWindowController::recordingPanelViewFinishButtonClicked()
{
    m_recorder->stopRecording(false, QStringLiteral("button"));
    // The camera and window are put away only if the recorder really went on to Finishing;
    // otherwise the window stays for another try.
    if (m_recorder->state() == VeskCameraRecorder::Finishing) {
        m_source->stop();
        if (m_window)
            m_window->hide();
    }
}

void VeskCameraRecordingWindowController::recordingPanelViewCancelButtonClicked()
{
    m_recorder->stopRecording(true, QStringLiteral("button"));
}

void VeskCameraRecordingWindowController::configureRecorderWithDevice(const QString& camera)
{
    // An empty name asks for the default camera, while a name that is not found ends in the
    // failure below.
    const std::optional<CaptureDevice> device =
        camera.isEmpty() ? CameraDevices::defaultCamera() : CameraDevices::camera(camera);
    if (!device) {
        showFailure(QStringLiteral("No camera is connected."));
        return;
    }
    std::optional<CaptureDevice> microphone;
    if (VeskPreferences::shouldRecordWithSound()) {
        const QString last = VeskPreferences::lastAudioID();
        // The remembered microphone may have been unplugged, so the default one stands in for it.
        // With sound switched off, no microphone is looked up at all.
        microphone = last.isEmpty() ? std::nullopt : AudioDevices::microphone(last);
        if (!microphone)
            microphone = AudioDevices::defaultMicrophone();
    }
    // Configured before the camera starts, so the first frame meets a recorder that knows its
    // devices.
    m_recorder->configure(*device, microphone);
    m_source->start(device->uniqueId);
    m_startPending = m_startImmediately;
    m_window->show();
    refreshControls();
}

QVariantMap VeskCameraRecordingWindowController::recordingTypeProperties() const
{
    return {{QStringLiteral("recording_type"), QStringLiteral("camera")},
            {QStringLiteral("has_audio"), m_recorder->microphone().has_value()}};
}

void VeskCameraRecordingWindowController::dismissPreviewKeepingControlsPanel()
{
    // Once recording has begun the preview stays, since stopping the source would cut off the
    // recorder's frames.
    if (m_recorder->state() >= VeskCameraRecorder::Recording)
        return;
    m_startPending = false;
    m_source->stop();
    if (m_window)
        m_window->hide();
}

void VeskCameraRecordingWindowController::changeCameraToDevice(const QString& camera)
{
    const std::optional<CaptureDevice> device = CameraDevices::camera(camera);
    // An unknown camera or a recording under way leaves the present camera running.
    if (!device || m_recorder->state() >= VeskCameraRecorder::Recording)
        return;
    m_recorder->configure(*device, m_recorder->microphone());
    m_source->start(device->uniqueId);
}

void VeskCameraRecordingWindowController::changeAudioToDevice(const QString& microphone)
{
    if (m_recorder->state() >= VeskCameraRecorder::Recording)
        return;
    // An empty name means recording without sound; so does a name that matches no microphone.
    m_recorder->changeMicrophone(microphone.isEmpty() ? std::nullopt : AudioDevices::microphone(microphone));
}

bool VeskCameraRecordingWindowController::recordingStarted() const
{
    // True for every state ordered after Ready, so it stays true while paused.
    return m_recorder->state() > VeskCameraRecorder::Ready;
}

void VeskCameraRecordingWindowController::cameraRecordingDidReachTimeLimit()
{
    // The limit pauses instead of stopping, which leaves the user free to finish or resume.
    if (m_recorder->state() == VeskCameraRecorder::Recording)
        m_recorder->pauseRecording();
}

void VeskCameraRecordingWindowController::startRecordingFromPanel()
{
    // The main button would pause a running recording, so this request is passed on only in Ready.
    // A hidden window ignores it.
    if (m_window && m_window->isVisible() && m_recorder->state() == VeskCameraRecorder::Ready)
        recordingPanelViewMainButtonClicked();
}
