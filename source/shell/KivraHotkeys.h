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
    // Whether a binding has the settings key.
    static bool hasBinding(const QString& key);
    // What the action does, in words, for the desktop's list of shortcuts.
    static QString description(Command command);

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
    // The same for the binding of a settings key ("--shortcut KEY"); false,
    // and nothing run, when no binding has the key.
    bool activateKey(const QString& key);

    // Moves the annotation windows back and hides the modal and settings
    // windows (ModalWindows::sendModalWindowsToBack).
    static void sendModalWindowsToBack();

private:
    void perform(Command command);
    GlobalShortcuts& registrar() const;

    GlobalShortcuts* m_shortcuts;
    QList<std::function<void()>> m_commands;
};
