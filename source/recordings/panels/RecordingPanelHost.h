#pragma once

#include <QString>

#include <functional>

class QWidget;
class VeskRecordingControlPanelViewDelegate;
class VeskRecordingScreenWindowController;

// What the recording panels ask of the application delegate and the main
// window controller, which live above this library. The shell fills these at
// launch; each one left empty does nothing (or answers no) and logs the
// request. Main thread only.
class RecordingPanelHost
{
public:
    struct Hooks
    {
        // The application delegate's screen recorder, the panel's default delegate.
        std::function<VeskRecordingControlPanelViewDelegate*()> recordScreenController;
        // The main window controller's recording screen window controller.
        std::function<VeskRecordingScreenWindowController*()> recordingScreenWindowController;
        // The main window controller: hides the recording setup, hides its
        // window, hides it even with a sheet attached.
        std::function<void()> hideRecordingController;
        std::function<void()> hideWindow;
        std::function<void()> hideWindowIgnoringSheet;
        // The application delegate.
        std::function<void()> upgradeAccount;
        std::function<void()> toggleNotesWindow;
        std::function<bool()> isNotesWindowVisible;
        std::function<void()> startInstantRecording;
        // Free disk space below 10 GB.
        std::function<bool()> isLowDiskSpace;
        // Opens an address in the default browser.
        std::function<void(const QString& address)> openURL;
        // The account plan's plans page (empty: none).
        std::function<QString()> plansURL;
        // A system notification with a title, a text and a link.
        std::function<void(const QString& title, const QString& text, const QString& link)> notify;
    };
    static Hooks& hooks();

    static VeskRecordingControlPanelViewDelegate* recordScreenController();
    static VeskRecordingScreenWindowController* recordingScreenWindowController();
    static void hideRecordingController();
    static void hideWindow();
    static void hideWindowIgnoringSheet();
    static void upgradeAccount();
    static void toggleNotesWindow();
    static bool isNotesWindowVisible();
    static void startInstantRecording();
    static bool isLowDiskSpace();
    // Default: QDesktopServices.
    static void openURL(const QString& address);
    // The plans page of the account's plan; empty without a plan. Default:
    // the service's plans page.
    static QString plansAddress(bool hasPlan);
    // Default: VeskNotification.
    static void notifyUpgradeForMoreTime(const QString& title, const QString& text, const QString& link);
};
