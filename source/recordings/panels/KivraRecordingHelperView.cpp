/*
 * Builds the recording setup view and keeps it current while devices, permissions, screens and
 * settings change around it. The constructor creates the widgets, then setUpView() picks the
 * devices and fills the rows, and addObservers() comes last. From then on queued notifications,
 * application signals and a device watcher each refresh the part they concern. What the view needs
 * from the rest of the program goes through the shared hooks() or through m_host, which is set
 * only after construction. The chosen mode, m_selectedIndex, decides which rows and buttons show.
 */
#include "recordings/panels/KivraRecordingHelperView.h"

#include "platform/desktop/CaptureDeviceWatcher.h"
#include "platform/desktop/DeviceSettings.h"
#include "recordings/control/CameraDevices.h"
#include "recordings/panels/RecordingPanelImages.h"

#include "foundation/GeometryText.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/DisplayIdentity.h"
#include "platform/desktop/Permissions.h"
#include "recordings/RecordingNotifications.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/RecordingHelperViewDelegate.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VSKAvailableCaptureDevicesMenu.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskCameraRecordingWindowController.h"
#include "recordings/control/VeskDeviceSelectionMenu.h"
#include "recordings/control/VeskHorizontalMonitorDotsView.h"
#include "recordings/control/VeskRecordingHelperDelegate.h"
#include "recordings/panels/VeskRecordingControlPanel.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTimer>
#include <QToolButton>

namespace {
// The new widget is owned by parent and placed in into. Callers add their controls through the
// widget's layout(), whose zero margins keep the rows aligned with each other.
QWidget* row(QWidget* parent, QBoxLayout* into, const QString& name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    into->addWidget(widget);
    return widget;
}

// InstantPopup opens the menu on a plain click, so the button behaves like a drop-down list. Its
// text has to be set by whoever changes the selection, as selectScreen() does for the screens.
QToolButton* listButton(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Looks among the devices available now, so an id remembered from a device since unplugged gives
// nothing, just as an empty id does. loadAudioDevice() and loadVideoDevice() then fall back to the
// first device.
std::optional<CaptureDevice> findDevice(CaptureDevice::Medium medium, const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    for (const CaptureDevice& device : VSKAvailableCaptureDevicesMenu::availableDevices(medium)) {
        if (device.uniqueId == id)
            return device;
    }
    return std::nullopt;
}
// A small button with the sliders picture that opens a device's settings.
QToolButton* deviceSettingsButton(QWidget* parent, const QString& name, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(
        QIcon(QPixmap::fromImage(RecordingPanelImages::image(QStringLiteral("device_settings")))));
    button->setIconSize(QSize(RecordingPanelImages::PointSize, RecordingPanelImages::PointSize));
    return button;
}
} // namespace

// One set shared by every view, made at the first call and handed out by reference so that entries
// can be replaced. The defaults mostly log, do nothing or answer false or 0. They are given by
// position, so a new hook must be inserted here at the same place as in Hooks.
KivraRecordingHelperView::Hooks& KivraRecordingHelperView::hooks()
{
    static Hooks hooks{
        [] { Log::info(QStringLiteral("[helper] notes window requested")); },
        [] { Log::info(QStringLiteral("[helper] notes window hidden")); },
        [] { Log::info(QStringLiteral("[helper] notes window toggled")); },
        [](const QString& tab) { Log::info(QStringLiteral("[helper] preferences requested: ") + tab); },
        [] { Log::info(QStringLiteral("[helper] upgrade requested")); },
        [](const CaptureDevice& camera) {
            Log::info(QStringLiteral("[helper] camera-only preview requested: ") + camera.uniqueId);
        },
        [] { Log::info(QStringLiteral("[helper] camera-only preview dismissed")); },
        [](const CaptureDevice&) {},
        [](const std::optional<CaptureDevice>&) {},
        [] { return false; },
        [] { return false; },
        [](bool) { return 0; },
        [] {
            // Less than 10 GB free where recordings are written.
            const QStorageInfo storage(QDir::tempPath());
            // qint64(10) comes first so that the whole product is computed in 64 bits;
            // 10,000,000,000 does not fit a 32-bit int. A volume that cannot be queried counts as
            // having enough space.
            return storage.isValid() && storage.bytesAvailable() < qint64(10) * 1000 * 1000 * 1000;
        },
        [](const QString& event, const QVariantMap&, const QString& source) {
            Log::info(QStringLiteral("[helper] event %1 (%2)").arg(event, source));
        },
        [](const QString& event) { Log::info(QStringLiteral("[helper] usage event %1").arg(event)); }};
    return hooks;
}

KivraRecordingHelperView::KivraRecordingHelperView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VeskRecordingHelperView"));
    // Must come first: setUpView() uses the buttons, lists and rows made here without checking
    // them.
    buildView();
    // What loading the view does.
    setUpView();
    addObservers();
}

KivraRecordingHelperView::~KivraRecordingHelperView()
{
    // The handlers hold a plain this, so they have to be gone before the view is. Alerts still
    // open are closed with it.
    removeObservers();
    if (m_notDetectedAlert)
        m_notDetectedAlert->closeAlert();
    if (m_lowDiskSpaceAlert)
        m_lowDiskSpaceAlert->closeAlert();
}

// Runs after the constructor, so the first reloadScreens() had no host to tell about the screens
// row. The one in showEvent() reports it once a host is set, which is why uses of m_host check it
// for null.
void KivraRecordingHelperView::setDelegate(RecordingHelperViewDelegate* delegate,
                                           VeskRecordingHelperDelegate* host)
{
    m_delegate = delegate;
    m_host = host;
}

// Creates the widgets and their click connections only. Device choice, the screen list and the
// hiding of rows follow in setUpView(), so nothing here depends on preferences or hardware.
void KivraRecordingHelperView::buildView()
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    m_backButton = new QPushButton(QStringLiteral("Back"), this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_recordTitle = new QLabel(QStringLiteral("Record"), this);
    m_recordTitle->setObjectName(QStringLiteral("recordTitle"));
    m_settingsButton = new QPushButton(QStringLiteral("Settings"), this);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    header->addWidget(m_backButton);
    header->addWidget(m_recordTitle, 1, Qt::AlignCenter);
    header->addWidget(m_settingsButton);
    layout->addLayout(header);

    m_modeRow = row(this, layout, QStringLiteral("recordingTypeStackView"));
    m_fullScreenButton = new QPushButton(QStringLiteral("Full Screen"), m_modeRow);
    m_selectRegionButton = new QPushButton(QStringLiteral("Select Region"), m_modeRow);
    m_camOnlyButton = new QPushButton(QStringLiteral("Camera Only"), m_modeRow);
    const QList<QPair<QPushButton*, int>> modes = {{m_fullScreenButton, FullScreen},
                                                   {m_selectRegionButton, SelectRegion},
                                                   {m_camOnlyButton, CameraOnly}};
    // The mode number travels both as the button's "tag" property and in its click handler. A
    // structured binding cannot be captured directly in C++17, hence tag = tag, which also gives
    // each handler its own copy.
    for (const auto& [button, tag] : modes) {
        button->setCheckable(true);
        button->setProperty("tag", tag);
        m_modeRow->layout()->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, tag = tag] { recordingAreaControlUpdated(tag); });
    }

    // The rows a GIF recording does without come first (camera, microphone, system audio).
    m_cameraRow = row(this, layout, QStringLiteral("cameraStackView"));
    m_camButton = new QPushButton(m_cameraRow);
    m_camButton->setObjectName(QStringLiteral("camButton"));
    m_cameraList = listButton(m_cameraRow, QStringLiteral("cameraDeviceList"));
    m_videoPermissionButton = new QPushButton(QStringLiteral("Enable camera"), m_cameraRow);
    m_cameraRow->layout()->addWidget(new QLabel(QStringLiteral("Camera"), m_cameraRow));
    m_cameraRow->layout()->addWidget(m_camButton);
    m_cameraRow->layout()->addWidget(m_cameraList);
    m_cameraRow->layout()->addWidget(m_videoPermissionButton);
    m_camSettingsButton = deviceSettingsButton(m_cameraRow, QStringLiteral("camSettingsButton"),
                                               QStringLiteral("Camera settings"));
    m_cameraRow->layout()->addWidget(m_camSettingsButton);
    connect(m_camSettingsButton, &QToolButton::clicked, this, [this] { openCameraSettings(); });
    connect(m_camButton, &QPushButton::clicked, this, [this] { cameraButtonTapped(); });
    connect(m_videoPermissionButton, &QPushButton::clicked, this, [this] { enableCamAction(); });

    m_audioRow = row(this, layout, QStringLiteral("audioStackView"));
    m_audioList = listButton(m_audioRow, QStringLiteral("audioDeviceList"));
    m_audioPermissionButton = new QPushButton(QStringLiteral("Enable microphone"), m_audioRow);
    m_audioLevelView = new VeskHorizontalMonitorDotsView(m_audioRow);
    m_audioLevelView->setDelegate(this);
    m_audioRow->layout()->addWidget(new QLabel(QStringLiteral("Microphone"), m_audioRow));
    m_audioRow->layout()->addWidget(m_audioList);
    m_audioRow->layout()->addWidget(m_audioPermissionButton);
    m_audioRow->layout()->addWidget(m_audioLevelView);
    m_micSettingsButton = deviceSettingsButton(m_audioRow, QStringLiteral("micSettingsButton"),
                                               QStringLiteral("Sound settings"));
    m_audioRow->layout()->addWidget(m_micSettingsButton);
    connect(m_micSettingsButton, &QToolButton::clicked, this, [this] { openMicSettings(); });
    connect(m_audioPermissionButton, &QPushButton::clicked, this, [this] { enableMicAction(); });

    m_systemAudioView = row(this, layout, QStringLiteral("systemAudioView"));
    m_systemAudioLabel = new QLabel(m_systemAudioView);
    m_systemAudioView->layout()->addWidget(m_systemAudioLabel);

    m_screensRow = row(this, layout, QStringLiteral("screensStackView"));
    m_screenList = listButton(m_screensRow, QStringLiteral("screenList"));
    m_screensRow->layout()->addWidget(new QLabel(QStringLiteral("Screen"), m_screensRow));
    m_screensRow->layout()->addWidget(m_screenList);

    m_notesRow = row(this, layout, QStringLiteral("notesStackView"));
    m_notesSwitch = new QCheckBox(QStringLiteral("Notes"), m_notesRow);
    m_notesRow->layout()->addWidget(m_notesSwitch);
    // clicked() is not emitted by setChecked(), so setting the box from code does not come back as
    // a request to change the notes setting.
    connect(m_notesSwitch, &QCheckBox::clicked, this, [this](bool on) { notesButtonChanged(on); });

    m_limitsBox = new QFrame(this);
    m_limitsBox->setObjectName(QStringLiteral("limitsBox"));
    m_limitsBox->setFrameShape(QFrame::StyledPanel);
    auto* limits = new QVBoxLayout(m_limitsBox);
    m_limitLabel = new QLabel(m_limitsBox);
    // The limit text may contain markup. The box around it has no clicked() signal of its own;
    // eventFilter() turns a mouse release on it into upgradeClicked().
    m_limitLabel->setTextFormat(Qt::RichText);
    m_limitLabel->setAlignment(Qt::AlignCenter);
    auto* upgradeRow = new QHBoxLayout;
    m_limitUpgrade = new QLabel(m_limitsBox);
    m_limitProBadge = new QLabel(QStringLiteral("PRO"), m_limitsBox);
    upgradeRow->addWidget(m_limitUpgrade, 1);
    upgradeRow->addWidget(m_limitProBadge);
    limits->addWidget(m_limitLabel);
    limits->addLayout(upgradeRow);
    layout->addWidget(m_limitsBox);

    auto* start = new QHBoxLayout;
    m_startButton = new QPushButton(QStringLiteral("Start recording"), this);
    m_startButton->setObjectName(QStringLiteral("startRecordingButton"));
    m_startShortcut = new QLabel(this);
    start->addWidget(m_startButton, 1);
    start->addWidget(m_startShortcut);
    layout->addLayout(start);
    connect(m_startButton, &QPushButton::clicked, this, [this] { startRecordingClicked(); });
    connect(m_backButton, &QPushButton::clicked, this, [this] { backButtonClicked(); });
    connect(m_settingsButton, &QPushButton::clicked, this, [this] { settingsButtonClicked(); });
}

// Can be called again, for instance after viewDidHide(): the old registrations go first, so a
// notification is not handled twice.
void KivraRecordingHelperView::addObservers()
{
    removeObservers();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto observe = [&](const QString& name, std::function<void(const Notification&)> handler) {
        // Queued delivery runs a handler from the event loop and not inside the poster's call, so
        // a handler may rebuild rows without disturbing the code that posted. Registering under
        // this lets removeObservers() drop them all with one call.
        m_observers.append(
            int(center.addObserver(name, std::move(handler), this, NotificationCenter::Delivery::Queued)));
    };
    // Only a real bool counts. A notification without an object, or with the number 1, is taken as
    // not muted; the system audio handler below reads its object in the same way.
    observe(QStringLiteral("audioMutedStatusChanged"), [this](const Notification& note) {
        toggleMuted(note.object.typeId() == QMetaType::Bool && note.object.toBool());
    });
    observe(QStringLiteral("systemAudioStatusChanged"), [this](const Notification& note) {
        toggleSystemAudio(note.object.typeId() == QMetaType::Bool && note.object.toBool());
    });
    observe(QStringLiteral("notesStateChanged"), [this](const Notification&) { notesStateChanged(); });
    // The device is chosen again before the views are reloaded, so they are refreshed with the new
    // m_audioDevice.
    observe(RecordingNotifications::audioDeviceChanged(), [this](const Notification&) {
        loadAudioDevice();
        reloadAudioViews();
    });
    // The new camera comes with the notification; an object that does not hold one is passed on as
    // no camera.
    observe(RecordingNotifications::cameraDeviceChanged(), [this](const Notification& note) {
        cameraDeviceChanged(note.object.canConvert<CaptureDevice>()
                                ? std::optional(note.object.value<CaptureDevice>())
                                : std::nullopt);
    });
    observe(RecordingNotifications::systemAudioChanged(),
            [this](const Notification&) { reloadAudioViews(); });
    observe(RecordingNotifications::startRecordingFromPanel(), [this](const Notification&) {
        RecordingViewManager& views = RecordingViewManager::shared();
        // Exactly one side may start the recording. When the camera window does not drive the
        // current recording view, this view starts it as if its own button had been clicked;
        // otherwise it only watches for the result.
        if (!VeskCameraRecordingWindowController::drivesPanel(views.getRecordingView())) {
            startRecordingClicked();
            return;
        }
        // The camera window starts its recording itself, on the panel this
        // setup lent it; once it records, the setup closes as a start closes
        // it (the camera window stays: only a preview goes with the setup).
        if (m_selectedIndex != CameraOnly)
            return;
        // Checked one turn of the event loop later, to let work already under way finish first. If
        // the recording has not started, the view is hidden or there is no host, the setup stays
        // open. With this as context, the timer is dropped when the view is destroyed.
        QTimer::singleShot(0, this, [this] {
            if (RecordingViewManager::shared().recordingState() != RecordingViewManager::Recording ||
                !isVisible() || !m_host)
                return;
            m_host->hideRecordingController();
            m_host->hideWindow();
        });
    });
    observe(RecordingNotifications::AudioPermissionGranted,
            [this](const Notification&) { refreshMicPermissionIfChanged(); });
    observe(RecordingNotifications::CameraPermissionGranted,
            [this](const Notification&) { refreshCamPermissionIfChanged(); });
    // A permission may be changed outside the application without a notification here, so both are
    // checked again whenever the user comes back to it.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refreshMicPermissionIfChanged();
            refreshCamPermissionIfChanged();
        }
    });
    connect(qApp, &QGuiApplication::screenAdded, this, [this] { reloadScreens(true); });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { reloadScreens(true); });
    if (!m_deviceWatcher) {
        m_deviceWatcher = new CaptureDeviceWatcher(CameraDevices::deviceFolder(), this);
        connect(m_deviceWatcher, &CaptureDeviceWatcher::microphonesChanged, this, [this] {
            Log::info(QStringLiteral("[recording setup] microphones changed"));
            reloadAudioViews();
        });
        connect(m_deviceWatcher, &CaptureDeviceWatcher::camerasChanged, this,
                &KivraRecordingHelperView::camerasChanged);
        // A sound server that starts late is announced like a granted microphone permission, so it
        // reaches refreshMicPermissionIfChanged() through the observer registered above, along
        // with any other observer of that name.
        connect(m_deviceWatcher, &CaptureDeviceWatcher::soundServerStarted, this, [] {
            NotificationCenter::defaultCenter().post(RecordingNotifications::AudioPermissionGranted);
        });
    }
}

// Undoes everything addObservers() sets up: notifications, the application's signals and the
// device watcher. The disconnect covers every connection from qApp to this view, so one added
// elsewhere in the class would go too.
void KivraRecordingHelperView::removeObservers()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_observers.clear();
    disconnect(qApp, nullptr, this, nullptr);
    delete m_deviceWatcher;
}

// A hidden view no longer reacts to devices, screens or notifications. They are followed again
// only after another addObservers().
void KivraRecordingHelperView::viewDidHide()
{
    removeObservers();
}

// The constructor may have filled the list while the window was not visible and so taken the
// primary screen. Now the window has a place, and the screen it is on gets selected.
void KivraRecordingHelperView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reloadScreens(true);
    logStartButtonPlace();
}

bool KivraRecordingHelperView::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only while the "clickable" property is set on the box; an unset property reads as
    // false. Returning true ends the event here, so the box does not handle the release as well.
    if (watched == m_limitsBox && event->type() == QEvent::MouseButtonRelease &&
        m_limitsBox->property("clickable").toBool()) {
        upgradeClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Null while the view is hidden, so callers must be ready to go without a window.
QWidget* KivraRecordingHelperView::hostWindow() const
{
    return isVisible() ? window() : nullptr;
}

void KivraRecordingHelperView::setUpView()
{
    updateSystemAudioRow();
    setLimitsVisible(!hooks().isProAccount(), true);
    // A machine without a camera has the camera switched off first, before the device is loaded
    // and prepareView() updates the camera controls.
    m_deviceHasCams =
        !VSKAvailableCaptureDevicesMenu::availableDevices(CaptureDevice::Medium::Video).isEmpty();
    if (!m_deviceHasCams)
        setCameraOn(false);
    // Both devices are chosen before prepareView(), whose resetControls() sets up the microphone
    // menu and the camera controls.
    loadVideoDevice();
    loadAudioDevice();
    prepareView();
    m_camSettingsButton->setHidden(m_selectedIndex == SelectRegion);
}

// Takes the remembered microphone, else the first available, else none. The fallback is not
// written to the preferences: with "b" remembered and only "a" and "c" present, "a" is used, and
// "b" is taken again at the next load once it is back.
void KivraRecordingHelperView::loadAudioDevice()
{
    m_audioDevice = findDevice(CaptureDevice::Medium::Audio, VeskPreferences::lastAudioID());
    if (!m_audioDevice) {
        const QList<CaptureDevice> all =
            VSKAvailableCaptureDevicesMenu::availableDevices(CaptureDevice::Medium::Audio);
        m_audioDevice = all.isEmpty() ? std::nullopt : std::optional(all.first());
    }
}

void KivraRecordingHelperView::loadVideoDevice()
{
    m_videoDevice = findDevice(CaptureDevice::Medium::Video, VeskPreferences::lastCameraId());
    if (!m_videoDevice) {
        const QList<CaptureDevice> all =
            VSKAvailableCaptureDevicesMenu::availableDevices(CaptureDevice::Medium::Video);
        m_videoDevice = all.isEmpty() ? std::nullopt : std::optional(all.first());
    }
    // Unlike the microphone, the camera in use is remembered at once, also when it is only the
    // fallback. With no camera at all the stored id stays as it was.
    if (m_videoDevice)
        VeskPreferences::setLastCameraId(m_videoDevice->uniqueId);
}

void KivraRecordingHelperView::resetControls()
{
    m_windowCamera = nullptr;
    initAudioMenu();
    loadRecordingFormat();
    updateCameraControls();
    m_startButton->setEnabled(true);
    logStartButtonPlace();
}

void KivraRecordingHelperView::logStartButtonPlace()
{
    // Once laid out: where in its window the Start recording button is, and
    // whether it takes a click (what a support request needs to tell a click
    // that missed it from one that was refused).
    QTimer::singleShot(0, this, [this] {
        // The view may have been hidden between the request and this turn of the event loop, and
        // its positions would then mean nothing.
        if (!isVisible())
            return;
        // mapTo() gives the button's corner relative to the top-level window, not to its row, so
        // the logged rectangle can be compared with a click position in that window.
        const QRect place(m_startButton->mapTo(window(), QPoint(0, 0)), m_startButton->size());
        Log::info(QStringLiteral("[recording setup] Start recording button at %1 in the window (enabled: %2)")
                      .arg(GeometryText::fromRect(place),
                           m_startButton->isEnabled() ? QStringLiteral("true") : QStringLiteral("false")));
        for (QPushButton* mode : {m_fullScreenButton, m_camOnlyButton})
            if (mode->isVisible())
                Log::info(QStringLiteral("[recording setup] %1 button at %2 in the window")
                              .arg(mode->text(), GeometryText::fromRect(QRect(
                                                     mode->mapTo(window(), QPoint(0, 0)), mode->size()))));
        if (m_micSettingsButton->isVisible()) {
            const QRect sound(m_micSettingsButton->mapTo(window(), QPoint(0, 0)),
                              m_micSettingsButton->size());
            Log::info(QStringLiteral("[recording setup] Sound settings button at %1 in the window")
                          .arg(GeometryText::fromRect(sound)));
        }
        for (QPushButton* mode : {m_fullScreenButton.data(), m_selectRegionButton.data()})
            if (mode && mode->isVisible())
                Log::info(QStringLiteral("[recording setup] %1 button at %2 in the window")
                              .arg(mode->text(), GeometryText::fromRect(QRect(
                                                     mode->mapTo(window(), QPoint(0, 0)), mode->size()))));
    });
}

void KivraRecordingHelperView::prepareView()
{
    // Comes first because it lets go of m_windowCamera. reloadScreens() selects an entry through
    // selectScreen(), which would otherwise confine and move a camera window from an earlier
    // setup.
    resetControls();
    reloadScreens(true);
    updateNotesRow();
    applyStyle();
}

// Replaces the whole menu. With selectCurrent the screens are listed and the one showing the
// window is selected; without it the menu stays empty and only m_currentScreen and the row's
// visibility are brought up to date.
void KivraRecordingHelperView::reloadScreens(bool selectCurrent)
{
    auto* menu = new QMenu(m_screenList);
    // Deleted later and not at once, since the old menu may still be open or in the middle of
    // delivering an event.
    if (QMenu* old = m_screenList->menu())
        old->deleteLater();
    m_screenList->setMenu(menu);
    QWidget* host = window();
    // A window not yet visible has no meaningful place on a screen, so the primary screen stands
    // in for it.
    QScreen* current = host && host->isVisible() ? host->screen() : QGuiApplication::primaryScreen();
    const quint32 currentId = current ? DisplayIdentity::displayID(current) : 0;
    QAction* selected = nullptr;
    if (selectCurrent) {
        for (QScreen* screen : QGuiApplication::screens()) {
            QAction* entry = menu->addAction(screen->name());
            entry->setCheckable(true);
            // The entry keeps the display's id and not the QScreen pointer, which would dangle if
            // the screen were unplugged while the menu still lists it.
            entry->setData(QVariant::fromValue(DisplayIdentity::displayID(screen)));
            // Only the first match is selected, so one entry is checked even if two screens were
            // to report the same id.
            if (!selected && DisplayIdentity::displayID(screen) == currentId) {
                selected = entry;
                entry->setChecked(true);
                m_screenList->setText(entry->text());
            }
            connect(entry, &QAction::triggered, this, [this, entry] { selectScreen(entry); });
        }
        // setChecked() does not emit triggered(), so the selection made here has to be carried out
        // by a direct call.
        if (selected)
            selectScreen(selected);
    }
    if (!selectCurrent || !selected)
        m_currentScreen = host ? host->screen() : QGuiApplication::primaryScreen();
    // A choice of screen matters only for a full-screen recording with more than one screen. With
    // two screens the row shows in the FullScreen mode and is hidden in SelectRegion and
    // CameraOnly.
    const bool hidden = QGuiApplication::screens().size() == 1 || m_selectedIndex != FullScreen;
    m_screensRow->setHidden(hidden);
    // Told on every reload, whether or not the row's visibility changed, so the host can fit its
    // height to the row.
    if (m_host)
        m_host->resizeHeightConstraint(hidden);
}

void KivraRecordingHelperView::selectScreen(QAction* entry)
{
    if (!entry)
        return;
    Log::info(QStringLiteral("[recording] Selected screen ") + entry->text());
    // The entries belong to no exclusive QActionGroup, so the others are unchecked by hand. This
    // also checks the chosen entry again when clicking it had just toggled it off.
    for (QAction* other : m_screenList->menu()->actions())
        other->setChecked(other == entry);
    m_screenList->setText(entry->text());
    if (!m_windowCamera)
        return;
    // The id is looked up among the screens present now. If the chosen one has gone since the menu
    // was built, nothing matches and the camera window stays where it is.
    const quint32 id = entry->data().toUInt();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (DisplayIdentity::displayID(screen) == id) {
            m_currentScreen = screen;
            m_windowCamera->setConfinementRect(QRect(), screen);
            m_windowCamera->setInitialCameraPosition();
        }
    }
}
