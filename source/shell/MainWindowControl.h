#pragma once

#include <QString>

#include <memory>

class QWidget;

// The main window under the status item as the shell's commands use it: by
// default the application's main window controller (made on first use);
// the recording panels of the window only log until they are hosted. Posting
// "VeskWindowControllerShowWindowNotification" or "VeskWindowControllerHideWindowNotification" shows or hides
// it (see observeWindowNotifications). Main thread only.
class MainWindowControl
{
public:
    virtual ~MainWindowControl() = default;

    virtual void showWindow();
    virtual void hideWindow();
    virtual void close();
    // Shows the window when hidden, hides it when shown; the source names who
    // asked ("shortcut", "status_item") for the file-list event.
    virtual void toggleWindow(const QString& source = {});
    // The main window, when one exists.
    virtual QWidget* window() const;
    // The recording controller and controls panel shown inside the window.
    virtual void showRecordingController();
    virtual void hideRecordingController();
    virtual void showRecordingControlsPanel();

    static MainWindowControl& shared();
    // Installs the implementation; null puts the defaults back.
    static void install(std::shared_ptr<MainWindowControl> control);
    // Maps the show and hide notifications to the installed control; once.
    static void observeWindowNotifications();
};
