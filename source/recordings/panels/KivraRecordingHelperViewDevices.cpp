/*
 * Builds the microphone and camera menus of the recording setup, carries a choice to the monitor,
 * the settings, the previews and the host, and keeps the system audio, notes, limit and shortcut
 * displays current. A rebuild makes a new menu, installs it and selects the current device again
 * through the same function a click uses, so it has the same effects as a click. Whether sound is
 * on is read from VeskPreferences, and the shared microphone monitor is started or stopped to
 * match. The widgets must exist before these methods run, and the hooks must be filled: usageEvent
 * is the only one tested before its call.
 */
#include "recordings/panels/KivraRecordingHelperView.h"

#include "platform/desktop/DeviceSettings.h"
#include "recordings/RecordingNotifications.h"
#include "recordings/control/CameraDevices.h"

#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"
#include "platform/desktop/Permissions.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VSKAvailableCaptureDevicesMenu.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskDeviceSelectionMenu.h"
#include "recordings/control/VeskRecordingHelperDelegate.h"
#include "recordings/panels/VeskRecordingControlPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace {
// Every status but Authorized counts as no, so initAudioMenu then shows the permission button in
// place of the list.
bool micAuthorized()
{
    return Permissions::shared().microphoneStatus() == Permissions::Status::Authorized;
}

// Finds the entry for a device id, or null. An empty id is refused first, because entries such as
// Mute have an empty identifier themselves and would match it.
QAction* entryWithIdentifier(QMenu* menu, const QString& id)
{
    if (!menu || id.isEmpty())
        return nullptr;
    for (QAction* action : menu->actions()) {
        const VSKMenuItemRef item = VeskDeviceSelectionMenu::itemOf(action);
        if (item && item->identifier() == id)
            return action;
    }
    return nullptr;
}

// Finds an entry by its exact menu text, for Mute, which has no identifier to look up. A changed
// or translated title has to be changed in the callers too.
QAction* entryWithTitle(QMenu* menu, const QString& title)
{
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        const VSKMenuItemRef item = VeskDeviceSelectionMenu::itemOf(action);
        if (item && item->menuTitle() == title)
            return action;
    }
    return nullptr;
}

void installMenu(QToolButton* button, QMenu* menu)
{
    // QToolButton does not own its menu, so the old one has to be deleted here or each rebuild
    // would leave one behind. deleteLater keeps it alive until control is back in the event loop,
    // since a rebuild can start from an action of that same menu.
    if (QMenu* old = button->menu())
        old->deleteLater();
    button->setMenu(menu);
}
} // namespace

void KivraRecordingHelperView::initAudioMenu()
{
    // GIF mode has no sound, so the list, the permission button and the monitor stay as they are.
    if (!VeskPreferences::shouldRecordInHD())
        return;
    VeskMicrophoneMonitor& monitor = VeskMicrophoneMonitor::shared();
    const bool authorized = micAuthorized();
    m_audioList->setVisible(authorized);
    m_audioPermissionButton->setVisible(!authorized);
    // Has to come before the menu is read below: it installs a new menu, and a pointer taken
    // earlier would be to the one about to be deleted.
    audioDeviceListChanged();
    QMenu* menu = m_audioList->menu();
    const bool withSound = VeskPreferences::shouldRecordWithSound();
    if (QAction* mute = entryWithTitle(menu, QStringLiteral("Mute")))
        mute->setChecked(!withSound);
    for (QAction* action : menu->actions()) {
        const VSKMenuItemRef item = VeskDeviceSelectionMenu::itemOf(action);
        // What remains after this test is a ticked device entry. Mute can be ticked at the same
        // time as a microphone, so it is passed over by its title.
        if (!item || !action->isChecked() || item->menuTitle() == QStringLiteral("Mute") ||
            item->identifier().isEmpty())
            continue;
        m_audioList->setText(item->menuTitle());
        if (m_audioDevice) {
            monitor.setAudioInputDevice(*m_audioDevice);
            if (withSound)
                monitor.startMonitoring();
        }
    }
}

void KivraRecordingHelperView::audioDeviceListChanged()
{
    VeskDeviceSelectionMenu::Options options;
    options.mediaType = CaptureDevice::Medium::Audio;
    options.currentDevice = m_audioDevice;
    options.isCameraRecording = m_selectedIndex == CameraOnly;
    QMenu* menu = VeskDeviceSelectionMenu::menu(
        options, [this](QAction* entry) { selectMic(entry); }, m_audioList);
    installMenu(m_audioList, menu);
    QStringList microphones;
    for (QAction* action : menu->actions()) {
        const VSKMenuItemRef item = VeskDeviceSelectionMenu::itemOf(action);
        if (item && item->isAudioDevice())
            microphones << item->menuTitle();
    }
    if (microphones != m_listedMicrophones) {
        m_listedMicrophones = microphones;
        Log::info(
            QStringLiteral("[recording setup] microphones: %1").arg(microphones.join(QStringLiteral(", "))));
    }
    // The list is still rebuilt without a chosen microphone, so that one can be picked, but there
    // is nothing to listen to.
    if (!m_audioDevice) {
        VeskMicrophoneMonitor::shared().stopMonitoring();
        return;
    }
    // Selecting again ticks the device in the new menu, and also stores its id and tells the host
    // once more. If the microphone is no longer listed, nothing is selected and m_audioDevice
    // keeps its value.
    if (QAction* entry = entryWithIdentifier(menu, m_audioDevice->uniqueId))
        selectMic(entry);
}

// Handles a click as well as the reselection after a rebuild. The entry is Mute, a device, or a
// line that stands for no device; only a connected device replaces m_audioDevice.
void KivraRecordingHelperView::selectMic(QAction* entry)
{
    const VSKMenuItemRef item = VeskDeviceSelectionMenu::itemOf(entry);
    if (!item)
        return;
    if (item->itemAction())
        item->itemAction()();
    // Read after the entry's own action has run, so that a sound setting changed by that action is
    // the one used below. The menu is fetched after it for the same reason.
    const bool withSound = VeskPreferences::shouldRecordWithSound();
    QMenu* menu = m_audioList->menu();
    // The empty identifier tells the Mute entry from a microphone that happens to be named "Mute".
    const bool isMute = item->menuTitle() == QStringLiteral("Mute") && item->identifier().isEmpty();
    for (QAction* action : menu->actions()) {
        const VSKMenuItemRef other = VeskDeviceSelectionMenu::itemOf(action);
        if (!other)
            continue;
        // Mute's tick follows the setting and not the click. The other ticks are cleared only when
        // something else was chosen, so muting leaves the current microphone ticked.
        if (other->menuTitle() == QStringLiteral("Mute") && other->identifier().isEmpty())
            action->setChecked(!withSound);
        else if (!isMute)
            action->setChecked(false);
    }
    VeskMicrophoneMonitor& monitor = VeskMicrophoneMonitor::shared();
    if (isMute) {
        if (withSound)
            monitor.startMonitoring();
        else
            monitor.stopMonitoring();
        // m_audioDevice is kept while muted, so its name stays on the button and the same
        // microphone is there when sound comes back.
        m_audioList->setText(m_audioDevice ? m_audioDevice->localizedName : QString());
        if (m_host)
            m_host->audioDeviceChangedWithDevice(std::nullopt);
        return;
    }
    entry->setChecked(true);
    std::optional<CaptureDevice> found;
    if (!item->identifier().isEmpty()) {
        // The devices are listed afresh, because the menu may be older than the last unplugging.
        for (const CaptureDevice& device :
             VSKAvailableCaptureDevicesMenu::availableDevices(CaptureDevice::Medium::Audio)) {
            if (device.uniqueId == item->identifier())
                found = device;
        }
    }
    if (!found) {
        // A title, an "ON"/"OFF" entry, or a microphone that is gone.
        if (!item->identifier().isEmpty()) {
            Log::info(QStringLiteral("[recording] The microphone %1 is not connected any more")
                          .arg(item->menuTitle()));
            monitor.stopMonitoring();
        }
        // Puts the name of the microphone still in use back on the button.
        m_audioList->setText(m_audioDevice ? m_audioDevice->localizedName : QString());
        return;
    }
    m_audioDevice = found;
    // The monitor gets its device before it is started, so that it listens to the new microphone
    // and not the previous one. With sound off the device is set but monitoring is not started.
    monitor.setAudioInputDevice(*found);
    if (withSound)
        monitor.startMonitoring();
    m_audioList->setText(found->localizedName);
    for (QAction* action : menu->actions()) {
        // Entries without an identifier, such as Mute, are left out: their state does not depend
        // on which device is chosen.
        if (const VSKMenuItemRef other = VeskDeviceSelectionMenu::itemOf(action);
            other && !other->identifier().isEmpty())
            other->setIsSelected(other->identifier() == found->uniqueId);
    }
    VeskPreferences::setLastAudioId(found->uniqueId);
    if (m_selectedIndex == CameraOnly)
        hooks().cameraOnlyPreviewChangeAudio(found);
    if (m_host)
        m_host->audioDeviceChangedWithDevice(found);
}

// Applies a sound setting that the caller must have stored already. The rebuild at the end goes
// through selectMic, which reads the setting and would start the monitor again after a mute if it
// still said on.
void KivraRecordingHelperView::toggleMuted(bool withSound)
{
    QMenu* menu = m_audioList->menu();
    if (QAction* mute = entryWithTitle(menu, QStringLiteral("Mute"))) {
        mute->setChecked(!withSound);
        VeskMicrophoneMonitor& monitor = VeskMicrophoneMonitor::shared();
        if (withSound)
            monitor.startMonitoring();
        else
            monitor.stopMonitoring();
        QPointer<KivraRecordingHelperView> self(this);
        // The microphone gets one second to produce a sound. The alert appears only if sound was
        // switched on, the monitor has a source and nothing was heard; muting never leads to it.
        QTimer::singleShot(1000, this, [self, withSound] {
            VeskMicrophoneMonitor& monitor = VeskMicrophoneMonitor::shared();
            if (self && withSound && !monitor.monitoredSource().isEmpty() && !monitor.audioDetected())
                self->showMicrophoneNotDetectedAlert({});
        });
    }
    audioDeviceListChanged();
}

void KivraRecordingHelperView::toggleSystemAudio(bool enabled)
{
    VeskPreferences::setSystemAudioEnabled(enabled);
    reloadAudioViews();
}

void KivraRecordingHelperView::reloadAudioViews()
{
    QPointer<KivraRecordingHelperView> self(this);
    // Waits for the event loop, so that the menu is not replaced in the middle of the handler that
    // asked for the reload.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->updateSystemAudioRow();
        self->audioDeviceListChanged();
    });
}

void KivraRecordingHelperView::camerasChanged()
{
    // The earlier state is kept for the test at the end: going from no camera to one posts the
    // notification, going from one to two does not.
    const bool hadCams = m_deviceHasCams;
    m_deviceHasCams =
        !VSKAvailableCaptureDevicesMenu::availableDevices(CaptureDevice::Medium::Video).isEmpty();
    Log::info(QStringLiteral("[recording setup] cameras changed (cameras: %1)").arg(m_deviceHasCams));
    // A device is loaded again only if the chosen camera has gone, or if none was chosen and one
    // is now there. A camera that is still connected is not replaced when another is plugged in.
    if (m_videoDevice && !CameraDevices::camera(m_videoDevice->uniqueId))
        loadVideoDevice();
    else if (!m_videoDevice && m_deviceHasCams)
        loadVideoDevice();
    // Follows the loading above, so that the new menu is built for the camera now in
    // m_videoDevice.
    cameraDeviceListChanged();
    if (!hadCams && m_deviceHasCams)
        NotificationCenter::defaultCenter().post(RecordingNotifications::CameraPermissionGranted);
}

void KivraRecordingHelperView::cameraDeviceListChanged()
{
    VeskDeviceSelectionMenu::Options options;
    options.mediaType = CaptureDevice::Medium::Video;
    options.cameraList = true;
    options.currentDevice = m_videoDevice;
    options.isCameraRecording = m_selectedIndex == CameraOnly;
    QMenu* menu = VeskDeviceSelectionMenu::menu(
        options, [this](QAction* entry) { selectCam(entry); }, m_cameraList);
    installMenu(m_cameraList, menu);
    // As with the microphones, this runs the whole of selectCam, so the bubble, the stored id and
    // the host are brought up to date as well.
    if (m_videoDevice) {
        if (QAction* entry = entryWithIdentifier(menu, m_videoDevice->uniqueId))
            selectCam(entry);
    }
}

// Makes a connected camera the current one and passes it to whatever shows or records it. If the
// camera has gone, m_videoDevice, the stored id and the previews keep the earlier one.
void KivraRecordingHelperView::selectCam(QAction* entry)
{
    const VSKMenuItemRef item = VeskDeviceSelectionMenu::itemOf(entry);
    if (!item)
        return;
    if (item->itemAction())
        item->itemAction()();
    for (QAction* action : m_cameraList->menu()->actions()) {
        action->setChecked(false);
        if (const VSKMenuItemRef other = VeskDeviceSelectionMenu::itemOf(action))
            other->setIsSelected(false);
    }
    entry->setChecked(true);
    std::optional<CaptureDevice> found;
    for (const CaptureDevice& device :
         VSKAvailableCaptureDevicesMenu::availableDevices(CaptureDevice::Medium::Video)) {
        if (device.uniqueId == item->identifier())
            found = device;
    }
    if (!found) {
        Log::info(
            QStringLiteral("[recording] The camera %1 is not connected any more").arg(item->menuTitle()));
        return;
    }
    m_videoDevice = found;
    VeskPreferences::setLastCameraId(found->uniqueId);
    // The bubble exists only while it is shown, and the QPointer turns null when it is destroyed.
    // The camera only preview belongs to the application and is reached through its hook.
    if (m_windowCamera)
        m_windowCamera->changeCameraWithDevice(*found);
    if (m_selectedIndex == CameraOnly)
        hooks().cameraOnlyPreviewChangeCamera(*found);
    m_cameraList->setText(found->localizedName);
    item->setIsSelected(true);
    if (m_host)
        m_host->videoDeviceChangedWithDevice(found);
}

void KivraRecordingHelperView::updateSystemAudioRow()
{
    // Camera only mode hides the row even when the feature is on. The label is left alone while
    // hidden and set again by the next call that shows the row.
    const bool hidden = m_selectedIndex == CameraOnly || !VeskPreferences::isSystemAudioFeatureEnabled();
    m_systemAudioView->setHidden(hidden);
    if (!hidden)
        m_systemAudioLabel->setText(QStringLiteral("System audio ") + (VeskPreferences::systemAudioEnabled()
                                                                           ? QStringLiteral("ON")
                                                                           : QStringLiteral("OFF")));
}

void KivraRecordingHelperView::updateNotesRow()
{
    const bool gif = m_recordingType == Gif;
    m_notesRow->setHidden(gif);
    // In GIF mode just the row goes away; the stored notes setting and the notes window are not
    // touched here.
    if (gif)
        return;
    m_notesSwitch->setChecked(VeskPreferences::isNotesEnabled());
    QPointer<KivraRecordingHelperView> self(this);
    // notesStateChanged reads the setting again when the timer fires, so a change made within
    // these 100 ms is the one that counts.
    QTimer::singleShot(100, this, [self] {
        if (self)
            self->notesStateChanged();
    });
}

void KivraRecordingHelperView::notesStateChanged()
{
    const bool on = VeskPreferences::isNotesEnabled();
    m_notesSwitch->setChecked(on);
    if (on)
        hooks().showNotesWindow();
    else
        hooks().hideNotesWindow();
}

void KivraRecordingHelperView::notesButtonChanged(bool on)
{
    // Stored before the window is toggled, so that code reading the setting during the toggle sees
    // the new value.
    VeskPreferences::setNotesEnabled(on);
    hooks().toggleNotesWindow();
    if (on)
        hooks().track(QStringLiteral("notes_opened"), {}, QStringLiteral("button"));
}

void KivraRecordingHelperView::settingsButtonClicked()
{
    hooks().showPreferences(QStringLiteral("video_preferences"));
}

void KivraRecordingHelperView::openCameraSettings()
{
    if (!VeskPreferences::shouldShowWebCam())
        cameraButtonTapped();
    // The view is the timer's context object, so the call is dropped if the view is destroyed
    // first and the captured pointer is not used after that.
    QTimer::singleShot(100, this, [this] {
        DeviceSettings::open(DeviceSettings::Kind::Camera, this);
        if (hooks().usageEvent)
            hooks().usageEvent(QStringLiteral("helperView.videoEffects"));
    });
}

void KivraRecordingHelperView::openMicSettings()
{
    setSoundOnIfOff();
    QTimer::singleShot(100, this, [this] {
        DeviceSettings::open(DeviceSettings::Kind::Sound, this);
        if (hooks().usageEvent)
            hooks().usageEvent(QStringLiteral("helperView.microphoneModes"));
    });
}

void KivraRecordingHelperView::setLimitsVisible(bool visible, bool clickable)
{
    if (!visible) {
        m_limitsBox->hide();
        return;
    }
    m_limitsBox->show();
    // Taken off first so that a box that was clickable stops sending its events here when it is
    // shown again as plain text.
    m_limitsBox->removeEventFilter(this);
    m_limitsBox->setProperty("clickable", clickable);
    if (clickable) {
        m_limitsBox->installEventFilter(this);
        m_limitsBox->setCursor(Qt::PointingHandCursor);
    }
    m_limitProBadge->setVisible(clickable);
    m_limitUpgrade->setAlignment(clickable ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
}

// Examples: 180 gives "180s", 181 gives "3m 1s", 600 gives "10m" and 3725 gives "1h 2m 5s". Zero
// gives "0.0 seconds", though updateLimitsText hides the box before asking for that.
QString KivraRecordingHelperView::limitText(int seconds)
{
    if (seconds <= 0)
        return QString::number(double(seconds), 'f', 1) + QStringLiteral(" seconds");
    // Brief units, zero units dropped; seconds only up to 180 s.
    if (seconds <= 180)
        return QStringLiteral("%1s").arg(seconds);
    QStringList parts;
    const int hours = seconds / 3600;
    const int minutes = seconds % 3600 / 60;
    const int rest = seconds % 60;
    if (hours)
        parts << QStringLiteral("%1h").arg(hours);
    if (minutes)
        parts << QStringLiteral("%1m").arg(minutes);
    if (rest)
        parts << QStringLiteral("%1s").arg(rest);
    return parts.join(QLatin1Char(' '));
}

void KivraRecordingHelperView::updateLimitsText(bool isGif)
{
    // The plan is asked for a limit only when there is an account and it is not a paid one;
    // otherwise 0 stands for no limit and hides the box. A limit of 300 is shown as "5m per
    // recording".
    const int limit = hooks().hasAccount() && !hooks().isProAccount() ? hooks().recordingLimit(isGif) : 0;
    if (limit <= 0) {
        m_limitsBox->hide();
        return;
    }
    const QString text = limitText(limit) + QStringLiteral(" per recording");
    m_limitLabel->setText(QStringLiteral("<span style=\"font-size:13pt\">Recording Limit: </span>"
                                         "<b style=\"font-size:13pt\">%1</b>")
                              .arg(text.toHtmlEscaped()));
    m_limitUpgrade->setText(isGif ? QStringLiteral("Unlock longer GIFs")
                                  : QStringLiteral("Unlock unlimited video"));
    setLimitsVisible(true, true);
}

void KivraRecordingHelperView::upgradeClicked()
{
    hooks().track(QStringLiteral("upgrade_clicked"),
                  {{QStringLiteral("feature"), QStringLiteral("Time Limit")}}, QStringLiteral("preferences"));
    hooks().upgradeAccount();
}

void KivraRecordingHelperView::updateShortcutLabel()
{
    // Video and GIF have separate shortcuts, so this has to run again when the recording type
    // changes. Without a shortcut the label is emptied.
    const auto shortcut =
        VeskPreferences::shortcutForKey(m_recordingType == Gif ? QStringLiteral("recordScreenGifShortcut")
                                                               : QStringLiteral("recordScreenShortcut"));
    m_startShortcut->setText(shortcut ? GlobalShortcutsKeyMap::modifierText(shortcut->modifierFlags()) +
                                            GlobalShortcutsKeyMap::keyName(shortcut->keyCode())
                                      : QString());
}

// Restyles the three mode buttons from their checked state, which must be set beforehand. The two
// styles are the same as in setButtonSelected and have to be changed together.
void KivraRecordingHelperView::applyStyle()
{
    for (QPushButton* button :
         {m_fullScreenButton.data(), m_selectRegionButton.data(), m_camOnlyButton.data()})
        button->setStyleSheet(button->isChecked()
                                  ? QStringLiteral("border-radius: 6px; background: rgba(255,255,255,230);")
                                  : QStringLiteral("border-radius: 6px; background: transparent;"));
}

// Sets the state and the look in one step for a single button, and accepts null, which applyStyle
// does not.
void KivraRecordingHelperView::setButtonSelected(QPushButton* button, bool selected)
{
    if (!button)
        return;
    button->setChecked(selected);
    button->setStyleSheet(selected ? QStringLiteral("border-radius: 6px; background: rgba(255,255,255,230);")
                                   : QStringLiteral("border-radius: 6px; background: transparent;"));
}
