#pragma once

#include "MainWindowControl.h"
#include "VeskRecordingHelperDelegate.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class VeskRecordingHelper;

// Until the main window hosts the recording setup, the setup opens in a small
// window of its own: the main window's "show recording controller" makes a
// VeskRecordingHelper and shows its view there; "hide" closes it and releases
// the helper (after its clean-up). The other window requests go to the
// stand-in main window as before. Main thread.
class RecordingSetupHost final : public MainWindowControl, public VeskRecordingHelperDelegate
{
public:
    RecordingSetupHost();
    ~RecordingSetupHost() override;

    // MainWindowControl
    void showRecordingController() override;
    void hideRecordingController() override;

    // VeskRecordingHelperDelegate
    void showWindow() override;
    void hideWindow() override;
    void hideWindowIgnoringSheet() override;
    void resizeHeightConstraint(bool screenRowHidden) override;
    void audioDeviceChangedWithDevice(const std::optional<CaptureDevice>& device) override;
    void videoDeviceChangedWithDevice(const std::optional<CaptureDevice>& device) override;

    VeskRecordingHelper* helper() const { return m_helper.get(); }
    QWidget* setupWindow() const { return m_window.get(); }

private:
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<VeskRecordingHelper> m_helper;
};
