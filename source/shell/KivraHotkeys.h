#pragma once

#include <QList>
#include <QString>

#include <functional>

class GlobalShortcuts;

// The application's global shortcuts: sixteen commands, each bound to the
// shortcut stored under its settings key (recorded in the keyboard-shortcuts
// pane, defaults registered by VeskPreferences). A key with nothing stored
// leaves its command without a shortcut. While one of the application's own
// alerts is shown no shortcut does anything; most commands first send the
// application's modal windows to the back. Main thread.
class KivraHotkeys
{
public:
    enum Command
    {
        UploadFromComputer,
        UploadFromClipboard,
        ToggleWindow,
        TakeScreenshot,
        TakeScreenshotAndAnnotate,
        TakeDelayedScreenshot,
        RecordFromCamera,
        RecordScreenVideo,
        RecordScreenGif,
        PauseRecording,
        TakeFullScreenScreenshot,
        StartInstantRecording,
        TakeScrollingScreenshot,
        TakeWindowScreenshot,
        TakePreviousScreenshot,
        CopyRequestVideoURL,
    };

    struct Binding
    {
        QString key;
        bool modalToBack;
        Command command;
    };
    // The sixteen bindings in binding order.
    static const QList<Binding>& bindings();

    // Grabs through the registrar given (default: GlobalShortcuts::shared()).
    explicit KivraHotkeys(GlobalShortcuts* shortcuts = nullptr);
    static KivraHotkeys& shared();

    // Removes every binding, then binds each key that holds a shortcut.
    void registerHotkeys();
    void unregisterHotkeys();

    // What a command does; the default for each comes from the subsystem that
    // owns it (or a log line while none does). Replacing it is for those
    // subsystems and for tests.
    void setCommand(Command command, std::function<void()> action);
    // Runs a shortcut's action as a press would.
    void activate(const Binding& binding);

    // Moves the annotation windows back and hides the modal and settings
    // windows (ModalWindows::sendModalWindowsToBack).
    static void sendModalWindowsToBack();

private:
    void perform(Command command);
    GlobalShortcuts& registrar() const;

    GlobalShortcuts* m_shortcuts;
    QList<std::function<void()>> m_commands;
};
