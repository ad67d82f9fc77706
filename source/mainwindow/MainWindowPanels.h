#pragma once

#include "platform/desktop/CaptureDevice.h"

#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QScreen;
class QWidget;
class UserNotificationsViewController;
class VeskWindowController;

// The recording setup as the main window hosts it. The recording control
// makes it (over its VeskRecordingHelper) with the window controller as the
// helper's delegate. Main thread.
class MainWindowRecordingHelper
{
public:
    virtual ~MainWindowRecordingHelper() = default;
    // The setup view the window shows in place of its lists.
    virtual QWidget* view() const = 0;
    // Whether the drops screen presents the setup itself already.
    virtual bool isPresentedByDropsScreen() const { return false; }
    virtual std::optional<CaptureDevice> currentAudioDevice() const = 0;
    virtual std::optional<CaptureDevice> currentVideoDevice() const = 0;
    virtual void updateRecordingControls() = 0;
    // Clean-up when the setup leaves the window.
    virtual void popoverDidHide() = 0;
};

// The floating recording controls over a screen and the shared recording
// view, as the main window drives them; the recording control implements it.
// Main thread.
class MainWindowRecordingControls
{
public:
    virtual ~MainWindowRecordingControls() = default;
    // The controls' window controller, while one made here exists.
    virtual QObject* windowController() const = 0;
    // Makes the window controller over the screen's frame and the control
    // panel in it (source 0, the recording type given, the shared recording
    // delegate), gives the panel the devices given, registers it as the shared
    // recording view and adds it with the frame given.
    virtual void createControls(const QRect& screenFrame, int recordingType,
                                const std::optional<CaptureDevice>& camera,
                                const std::optional<CaptureDevice>& microphone, const QRect& panelFrame) = 0;
    // Closes the window controller and forgets it.
    virtual void closeControls() = 0;
    virtual void moveToFullScreenDefaultPosition() = 0;
    // The panel window of the controls' window controller, or null.
    virtual QWidget* panelWindow() const = 0;
    // The window the shared recording view sits in, or null (none, or not in a window).
    virtual QWidget* sharedRecordingViewWindow() const = 0;
    virtual bool hasSharedRecordingView() const = 0;
    virtual bool isRecordingInitiated() const = 0;
    // Gives the shared recording view its microphone or camera (none clears it).
    virtual void setSharedMicrophone(const std::optional<CaptureDevice>& device) = 0;
    virtual void setSharedCamera(const std::optional<CaptureDevice>& device) = 0;
};

// The web panel with the onboarding steps: a page, a header label and a
// second header line. Made by the web layer (it brings the web engine in
// only when the panel opens).
class MainWindowWebPanel
{
public:
    virtual ~MainWindowWebPanel() = default;
    virtual QWidget* view() const = 0;
    virtual void setUrl(const QUrl& url) = 0;
    virtual void setHeaderText(const QString& text) = 0;
    virtual void setSecondHeaderText(const QString& text) = 0;
};

// What the main window shows in place of its lists, made by the layers above
// it and installed by the shell: one factory each. A panel whose factory is
// missing is not shown; its show only logs. Every made view is owned by the
// window that shows it. Main thread.
struct MainWindowPanels
{
    std::function<std::unique_ptr<MainWindowRecordingHelper>(VeskWindowController* window)> recordingHelper;
    // Made once, on the first use.
    std::function<std::unique_ptr<MainWindowRecordingControls>()> recordingControls;
    std::function<UserNotificationsViewController*()> notificationList;
    std::function<QWidget*()> actionsList;
    std::function<std::unique_ptr<MainWindowWebPanel>()> webPanel;
    // The request-content form; it closes itself through hideRequestVideoController.
    std::function<QWidget*()> requestForm;
    // How many screens are attached (the recording setup's screen row counts them).
    std::function<int()> screenCount;

    static MainWindowPanels& factories();
};
