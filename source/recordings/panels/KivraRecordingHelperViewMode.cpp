/*
 * Keeps the camera bubble, the stored preferences and the control panel in step with the chosen
 * capture mode: full screen, region or camera only. A mode choice runs through
 * recordingAreaControlUpdated, which restyles the buttons, stores the mode and calls
 * setSelectedIndex; that passes the previous index to afterModeChange, where previews are swapped
 * and the panel is brought up to date. m_windowCamera is set once the view has taken up the shared
 * bubble, while m_showingWebCam is set earlier, because the showing itself waits for the event
 * loop. Code that hides the bubble must therefore clear both.
 */
#include "recordings/panels/KivraRecordingHelperView.h"

#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/desktop/Permissions.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskRecordingHelperDelegate.h"
#include "recordings/panels/VeskRecordingControlPanel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {
bool camAuthorized()
{
    return Permissions::shared().cameraStatus() == Permissions::Status::Authorized;
}
bool micAuthorized()
{
    return Permissions::shared().microphoneStatus() == Permissions::Status::Authorized;
}
// The result may be null, so the callers here test it before use.
VeskRecordingControlPanel* panel()
{
    return RecordingViewManager::shared().getRecordingView();
}
} // namespace

// Tags other than the three modes give nullptr, so a caller has to check the result.
QPushButton* KivraRecordingHelperView::modeButton(int tag) const
{
    switch (tag) {
    case FullScreen:
        return m_fullScreenButton;
    case SelectRegion:
        return m_selectRegionButton;
    case CameraOnly:
        return m_camOnlyButton;
    default:
        return nullptr;
    }
}

void KivraRecordingHelperView::setSoundOnIfOff()
{
    if (!VeskPreferences::shouldRecordWithSound())
        VeskPreferences::setRecordWithSound(true);
}

void KivraRecordingHelperView::loadRecordingFormat()
{
    // The HD preference doubles as the video/GIF switch: HD off means GIF. Each kind has its own
    // stored mode, slot 1 for GIF and slot 0 for video.
    const bool gif = !VeskPreferences::shouldRecordInHD();
    int stored = VeskPreferences::recordingFormatWith(gif ? 1 : 0);
    // A stored number outside the mode range falls back to full screen. The test relies on
    // FullScreen being the lowest mode value and CameraOnly the highest.
    if (stored < FullScreen || stored > CameraOnly)
        stored = FullScreen;
    const int storedMode = stored;
    // GIF cannot use camera only, so a region selection stands in for the moment. With CameraOnly
    // stored, the index becomes SelectRegion here, and the last call of this method then asks for
    // FullScreen. As the two differ, that call does not return early and FullScreen is written to
    // the GIF slot.
    if (gif && stored == CameraOnly)
        stored = SelectRegion;
    setSelectedIndex(stored);
    setGifMode(gif);
    // GIF recordings have no camera-only mode and no camera, microphone or
    // system-audio rows.
    m_camOnlyButton->setVisible(!gif);
    m_cameraRow->setVisible(!gif);
    m_audioRow->setVisible(!gif);
    // Only the hiding is done here; for video this method leaves the view's visibility as it was.
    if (gif)
        m_systemAudioView->setVisible(false);
    recordingAreaControlUpdated(gif && storedMode == CameraOnly ? FullScreen : stored);
}

void KivraRecordingHelperView::setGifMode(bool gif)
{
    m_audioList->setEnabled(!gif);
    updateLimitsText(gif);
    // This is the same flag loadRecordingFormat reads to decide between GIF and video, so the
    // choice survives to the next load.
    VeskPreferences::setRecordInHD(!gif);
    if (gif) {
        // The type has to be set before the index changes below, because showCamPreviewIfNeeded
        // reads it and refuses to show the bubble for GIF.
        m_recordingType = Gif;
        VeskMicrophoneMonitor::shared().stopMonitoring();
        m_startButton->setStyleSheet(
            QStringLiteral("border-radius: 6px; background: #7c4dff; color: white;"));
        if (m_selectedIndex == CameraOnly)
            setSelectedIndex(FullScreen);
    } else {
        m_recordingType = Video;
        initAudioMenu();
        m_startButton->setStyleSheet(
            QStringLiteral("border-radius: 6px; background: #e5484d; color: white;"));
    }
}

// Applies a mode choice to the buttons, the preference and the index. For FullScreen and
// CameraOnly it stops after restyling when that mode is already selected, so loadRecordingFormat
// can refresh the look without storing the mode again. SelectRegion has no such stop and runs
// through each time.
void KivraRecordingHelperView::recordingAreaControlUpdated(int tag)
{
    const bool gif = m_recordingType == Gif;
    setButtonSelected(m_selectRegionButton, false);
    setButtonSelected(m_fullScreenButton, false);
    if (!gif)
        setButtonSelected(m_camOnlyButton, false);
    m_recordTitle->setText(gif ? QStringLiteral("Record GIF") : QStringLiteral("Record"));
    // For video the placeholder is filled with nothing, giving "Start  recording" with two spaces;
    // the replace closes the gap to "Start recording". For GIF the result is "Start GIF
    // recording".
    m_startButton->setText(QStringLiteral("Start %1 recording")
                               .arg(gif ? QStringLiteral("GIF") : QString())
                               .replace(QStringLiteral("  "), QStringLiteral(" ")));
    updateShortcutLabel();
    if (tag == CameraOnly) {
        setButtonSelected(m_camOnlyButton, true);
        if (m_selectedIndex == CameraOnly)
            return;
        // The index still holds the old mode at this point, so the bubble is handled by the old
        // mode's rules until setSelectedIndex below.
        updateCameraControls();
    } else if (tag == SelectRegion) {
        m_startButton->setText(QStringLiteral("Select region"));
        setButtonSelected(m_selectRegionButton, true);
    } else {
        setButtonSelected(m_fullScreenButton, true);
        if (m_selectedIndex == FullScreen)
            return;
        updateCameraControls();
    }
    VeskPreferences::setRecordingFormat(tag, gif ? 1 : 0);
    setSelectedIndex(tag);
    reloadScreens(tag == FullScreen);
}

// Runs afterModeChange even when the index stays the same, which lets a repeated selection refresh
// the previews.
void KivraRecordingHelperView::setSelectedIndex(int index)
{
    const int previous = m_selectedIndex;
    m_selectedIndex = index;
    afterModeChange(previous);
}

void KivraRecordingHelperView::afterModeChange(int previous)
{
    const int index = m_selectedIndex;
    // The camera-only preview goes first, before the new mode puts up a preview of its own.
    if (previous == CameraOnly && index != CameraOnly)
        hooks().dismissCameraOnlyPreview();
    if (index == CameraOnly) {
        // Overwrites the user's on/off choice with the permission state. If the webcam was off and
        // the camera is authorized, choosing camera only stores it as on, and a later switch to
        // full screen then shows the bubble.
        VeskPreferences::setShowWebCam(camAuthorized());
        hideCamPreviewIfNeeded();
        // A denied camera takes this branch too; only a permission that is still undetermined goes
        // to enableCamAction.
        if (Permissions::shared().cameraStatus() != Permissions::Status::NotDetermined) {
            if (m_videoDevice)
                hooks().showCameraOnlyPreview(*m_videoDevice);
            else
                Log::info(QStringLiteral("[recording] camera only without a camera"));
            requestMicrophoneAccessIfNeeded();
        } else {
            enableCamAction();
        }
        updateCameraControls();
        if (micAuthorized())
            setSoundOnIfOff();
    } else if (index == SelectRegion) {
        if (VeskRecordingControlPanel* control = panel()) {
            control->hide();
            control->detachFromCameraWindow();
        }
        // The bubble is made transparent and put back to its base geometry before the hide call
        // below, since that call normally clears m_windowCamera and the window could no longer be
        // reached through it.
        if (m_windowCamera && m_windowCamera->window()) {
            QWidget* bubble = m_windowCamera->window();
            bubble->setWindowOpacity(0);
            m_windowCamera->resizeViewWithSize(VeskPreferences::getPIPSize());
            bubble->setGeometry(QRect(m_windowCamera->cameraPosition().toPoint(), QSize(272, 272)));
        }
        hideCamPreviewIfNeeded();
    } else if (index == FullScreen) {
        if (camAuthorized() && VeskPreferences::shouldShowWebCam()) {
            // Coming from another mode, the bubble is taken down and started afresh and the host
            // is told the device. When full screen is merely selected again, the show call does
            // nothing if the bubble is already up, so a running preview is not interrupted.
            if (previous != FullScreen) {
                hideCamPreviewIfNeeded();
                showCamPreviewIfNeeded();
                if (m_host)
                    m_host->videoDeviceChangedWithDevice(m_videoDevice);
            } else {
                showCamPreviewIfNeeded();
            }
        } else {
            hideCamPreviewIfNeeded();
        }
    } else if (m_windowCamera && m_windowCamera->window()) {
        m_windowCamera->window()->hide();
    }
    // Audio rows and the panel depend on the mode, so they are left alone when the same mode is
    // selected again.
    if (previous != index) {
        reloadAudioViews();
        updateRecordingPanel();
    }
}

void KivraRecordingHelperView::updateRecordingPanel()
{
    pushDevicesToPanel();
    VeskRecordingControlPanel* control = panel();
    if (!control)
        return;
    // The panel receives source 1 for camera only and 0 for the other two modes. In camera only it
    // is hidden just when a host exists and reports that the panel is not embedded elsewhere.
    if (m_selectedIndex == CameraOnly) {
        control->updatePanelWithRecordingSource(1, m_recordingType);
        if (m_host && !m_host->isRecordingPanelEmbeddedElsewhere())
            control->hide();
    } else if (m_selectedIndex == SelectRegion) {
        control->hide();
        control->updatePanelWithRecordingSource(0, m_recordingType);
        control->detachFromCameraWindow();
    } else {
        control->show();
        control->updatePanelWithRecordingSource(0, m_recordingType);
        control->detachFromCameraWindow();
        control->restoreToSavedFullScreenFrame();
    }
}

void KivraRecordingHelperView::pushDevicesToPanel()
{
    if (VeskRecordingControlPanel* control = panel()) {
        // An empty device is pushed as well, so the panel does not keep one the view has dropped.
        // The button images are updated after the devices are set.
        control->setCurrentCamQuietly(m_videoDevice);
        control->updateCameraButtonImage();
        control->setCurrentMicQuietly(m_audioDevice);
        control->updateMicrophoneButtonImage();
    }
}

void KivraRecordingHelperView::cameraButtonTapped()
{
    if (!camAuthorized()) {
        // Without permission the tap is passed on to the permission button and the webcam
        // preference stays unchanged.
        m_videoPermissionButton->click();
        return;
    }
    VeskPreferences::setShowWebCam(!VeskPreferences::shouldShowWebCam());
    if (VeskPreferences::shouldShowWebCam() && micAuthorized())
        setSoundOnIfOff();
    updateCameraControls();
    // Toggling the camera leaves camera-only mode whichever way the switch went, because full
    // screen is the mode where the webcam is optional.
    if (m_selectedIndex == CameraOnly)
        recordingAreaControlUpdated(FullScreen);
}

void KivraRecordingHelperView::updateCameraControls()
{
    cameraDeviceListChanged();
    m_cameraList->setText(m_videoDevice ? m_videoDevice->localizedName : QString());
    const bool authorized = camAuthorized();
    m_videoPermissionButton->setHidden(authorized);
    if (authorized) {
        const bool on = VeskPreferences::shouldShowWebCam();
        m_camButton->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
        m_camButton->setProperty("image", on ? QStringLiteral("camActive") : QStringLiteral("camDisabled"));
        setCameraOn(on);
        m_cameraList->show();
    } else {
        m_camButton->setText(QStringLiteral("Off"));
        m_camButton->setProperty("image", QStringLiteral("camPermission"));
        m_cameraList->hide();
    }
}

void KivraRecordingHelperView::setCameraOn(bool on)
{
    // Camera only has its own preview, so the bubble is resized just for the other modes. Its side
    // length comes from the stored size index, not from the window's current size.
    if (on && m_selectedIndex != CameraOnly && m_windowCamera && m_windowCamera->window()) {
        const int side =
            VeskCameraRecordingFloatingWindowController::sideForSizeIndex(VeskPreferences::getPIPSize());
        m_windowCamera->window()->setGeometry(
            QRect(m_windowCamera->cameraPosition().toPoint(), QSize(side, side)));
        m_windowCamera->window()->update();
    }
    updateCameraPreview(on);
}

void KivraRecordingHelperView::updateCameraPreview(bool on)
{
    const bool allowed = camAuthorized() && VeskPreferences::shouldShowWebCam();
    // A bubble already in use is left running; its geometry was handled in setCameraOn.
    if (on && m_windowCamera)
        return;
    // updateCameraControls passes true only with permission and the preference both on, so for
    // that path the test comes down to the mode: region selection falls through to the hiding
    // below. In camera only, showCamPreviewIfNeeded returns by itself and the host still gets the
    // device.
    if (on && !(m_selectedIndex == SelectRegion && allowed)) {
        showCamPreviewIfNeeded();
        if (m_host)
            m_host->videoDeviceChangedWithDevice(m_videoDevice);
        return;
    }
    hideCamPreviewIfNeeded();
    if (m_host)
        m_host->videoDeviceChangedWithDevice(std::nullopt);
}

void KivraRecordingHelperView::showCamPreviewIfNeeded()
{
    if (m_selectedIndex == CameraOnly || m_recordingType == Gif || m_showingWebCam)
        return;
    // Set before the timer fires, so repeated calls in the same event-loop pass queue a single
    // show. hideCamPreviewIfNeeded can still cancel it by clearing the flag, which the callback
    // checks first.
    m_showingWebCam = true;
    QPointer<KivraRecordingHelperView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_showingWebCam)
            return;
        auto& bubble = VeskCameraRecordingFloatingWindowController::shared();
        if (!self->m_windowCamera || !bubble.window()->isVisible()) {
            // The bubble is a shared object the view does not own. m_windowCamera only borrows it
            // and is later reset without deleting anything.
            self->m_windowCamera = &bubble;
            bubble.windowLevelPreviewBelow();
            bubble.setConfinementRect(QRect(), self->m_currentScreen);
            bubble.window()->setWindowOpacity(1);
            bubble.resizeViewWithSize(VeskPreferences::getPIPSize());
            if (self->m_videoDevice)
                bubble.changeCameraWithDevice(*self->m_videoDevice);
            if (QScreen* screen = self->window()->screen()) {
                bubble.setConfinementRect(QRect(), screen);
                bubble.setInitialCameraPosition();
            } else {
                bubble.window()->setGeometry(72, 72, 272, 272);
                bubble.fixPosition();
            }
            bubble.startPreview();
            if (self->m_selectedIndex == FullScreen)
                if (VeskRecordingControlPanel* control = panel())
                    control->restoreToSavedFullScreenFrame();
        }
        if (self->window()->isVisible()) {
            self->window()->raise();
            self->window()->activateWindow();
        }
        // A one-time request: the flag is cleared at once, so later shows do not move the bubble
        // for this reason again.
        if (self->m_shouldSetInitialCameraPosition) {
            self->m_shouldSetInitialCameraPosition = false;
            bubble.setInitialCameraPosition();
            if (self->m_selectedIndex == FullScreen)
                if (VeskRecordingControlPanel* control = panel())
                    control->restoreToSavedFullScreenFrame();
        }
    });
}

// Takes the bubble down unless a recording needs it. Once a recording is initiated nothing changes
// at all; with the start button disabled only a pending show is cancelled and a running bubble
// stays. startRecordingFollowup depends on this and hides the bubble before it disables the
// button.
void KivraRecordingHelperView::hideCamPreviewIfNeeded()
{
    if (RecordingViewManager::shared().isRecordingInitiated())
        return;
    m_showingWebCam = false;
    if (!m_startButton->isEnabled())
        return;
    if (!m_windowCamera)
        return;
    if (VeskRecordingControlPanel* control = panel())
        control->detachFromCameraWindow();
    m_windowCamera->stopCameraRunning();
    m_windowCamera = nullptr;
    if (m_host)
        m_host->videoDeviceChangedWithDevice(std::nullopt);
    if (m_selectedIndex == FullScreen)
        if (VeskRecordingControlPanel* control = panel())
            control->restoreToSavedFullScreenFrame();
}

void KivraRecordingHelperView::dismissCameraOnlyPreviewIfNeeded()
{
    // During a recording the preview must stay, as with the bubble.
    if (!RecordingViewManager::shared().isRecordingInitiated())
        hooks().dismissCameraOnlyPreview();
}

void KivraRecordingHelperView::cameraDeviceChanged(const std::optional<CaptureDevice>& camera)
{
    if (camera) {
        // Stored before the preview is requested, because the deferred show reads m_videoDevice
        // when it runs. The id is saved as the last camera used.
        m_videoDevice = camera;
        VeskPreferences::setLastCameraId(camera->uniqueId);
        showCamPreviewIfNeeded();
    } else {
        hideCamPreviewIfNeeded();
    }
    updateCameraControls();
}
