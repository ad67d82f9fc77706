/*
 * Shows the recording setup in a small top-level window at the top right of the primary screen.
 * The window is made at the first request and kept, while the helper and its view are made for
 * each showing and given up when the setup is hidden. The helper reports back through the delegate
 * methods, which resize or hide the window, pass requests on to the main window, or log the chosen
 * devices.
 */
#include "RecordingSetupHost.h"

#include "KivraRecordingHelperView.h"
#include "Log.h"
#include "VeskRecordingHelper.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QScreen>

RecordingSetupHost::RecordingSetupHost() = default;

RecordingSetupHost::~RecordingSetupHost()
{
    // The helper cleans up while the window still exists; m_helper is declared after m_window, so
    // it is also destroyed first.
    if (m_helper)
        m_helper->popoverDidHide();
}

void RecordingSetupHost::showRecordingController()
{
    if (!m_window) {
        m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        m_window->setObjectName(QStringLiteral("KivraRecordingSetupWindow"));
        m_window->setWindowTitle(QStringLiteral("Kivra — Record"));
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(8, 8, 8, 8);
    }
    // Null at the first showing and after each hide; a second request while the setup is open
    // reuses the helper and only brings the window forward.
    if (!m_helper) {
        m_helper = std::make_unique<VeskRecordingHelper>();
        m_helper->setDelegate(this);
        m_window->layout()->addWidget(m_helper->view());
        m_helper->view()->prepareView();
    }
    m_window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With an area from 0 to 1919 and a window 300 wide, x is 1919 - 300 - 16 = 1603. The size
        // must be adjusted before this, as the position depends on the width.
        m_window->move(area.right() - m_window->width() - 16, area.top() + 16);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void RecordingSetupHost::hideRecordingController()
{
    if (m_helper) {
        m_helper->popoverDidHide();
        // Takes the view out of the window, which stays for the next showing and must not keep the
        // old view in its layout.
        m_helper->view()->setParent(nullptr);
        // The helper may be the caller: release it once the call returns.
        m_helper.release()->deleteLater();
    }
    if (m_window)
        m_window->hide();
}

void RecordingSetupHost::showWindow()
{
    // The setup stands beside the main window; the main window itself still
    // follows its own commands (the status item, the scripting commands).
    MainWindowControl::showWindow();
}

void RecordingSetupHost::hideWindow()
{
    if (m_window)
        m_window->hide();
    MainWindowControl::hideWindow();
}

void RecordingSetupHost::hideWindowIgnoringSheet()
{
    hideWindow();
}

void RecordingSetupHost::resizeHeightConstraint(bool)
{
    if (m_window)
        m_window->adjustSize();
}

void RecordingSetupHost::audioDeviceChangedWithDevice(const std::optional<CaptureDevice>& device)
{
    Log::info(QStringLiteral("[recording setup] microphone: ") +
              (device ? device->localizedName : QStringLiteral("none")));
}

void RecordingSetupHost::videoDeviceChangedWithDevice(const std::optional<CaptureDevice>& device)
{
    Log::info(QStringLiteral("[recording setup] camera: ") +
              (device ? device->localizedName : QStringLiteral("none")));
}
