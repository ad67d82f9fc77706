#pragma once

#include <QString>

#include <functional>

class VeskScreenshotController;

// The screenshot commands of the shortcuts, the menus and the URL commands:
// each checks the screen permission, closes the main window unless a shortcut
// started it, and starts the right capture of the screenshot controller or of
// the capture tool's own selection. The sender is the campaign medium of the
// command ("shortcut", "menu"...; empty for none). Main thread.
class VeskScreenshotCommands
{
public:
    static inline const QString ShortcutSender = QStringLiteral("shortcut");
    // Delay of the full-screen, window and previous-area commands when they
    // have a sender (a menu closes first).
    static constexpr int MenuDelayMs = 1000;

    struct Hooks
    {
        // Whether screens may be read. On X11 every client may.
        std::function<bool()> hasScreenPermission;
        // What a refusal does; without it the Permissions pane of Settings opens.
        std::function<void()> screenPermissionRefused;
        // "First, select an area": true when the user chose "Capture area".
        std::function<bool()> askToSelectArea;
    };
    static Hooks& hooks();

    explicit VeskScreenshotCommands(VeskScreenshotController& controller);
    // The application's commands over the shared controller.
    static VeskScreenshotCommands& shared();

    bool checkRecordingScreenPermission();
    void closeKivraWindowOnScreenshot(const QString& sender);

    void takeScreenshot(const QString& sender);
    void takeFrozenScreenshot(const QString& sender);
    void takeScreenshotAndAnnotate(const QString& sender);
    void takeDelayedScreenshot(const QString& sender);
    void takeFullScreenScreenshot(const QString& sender);
    void takeWindowScreenshot(const QString& sender);
    void takePreviousScreenshot(const QString& sender);
    void takeScrollingScreenshot(const QString& sender);

private:
    void sendStarted(const QString& type, const QString& sender);

    VeskScreenshotController& m_controller;
};
