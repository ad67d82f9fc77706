/*
 * Ties the stored global shortcuts to commands through one table of bindings. Registering reads
 * the shortcut for each settings key and binds it to a callback; a press, or activateKey(), then
 * goes through activate(), which checks for alerts and moves modal windows, and on to perform().
 * There an action installed with setCommand() goes before the built-in one. Registering starts by
 * unbinding everything, so it can be repeated after a change of settings.
 */
#include "shell/KivraHotkeys.h"

#include "foundation/ApplicationServices.h"
#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesKeys.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "foundation/ui/windows/ModalWindows.h"
#include "platform/Log.h"
#include "platform/desktop/GlobalShortcuts.h"
#include "shell/KivraDelegate.h"
#include "upload/VeskChooseFromDiskController.h"
#include "upload/VeskPasteboardController.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace Keys = VeskPreferencesKeys;

// The middle value says whether the modal windows go to the back before the command runs. It is
// false for the two uploads, for toggling the window and for pausing a recording. Each key and
// each command must appear once, because lookups by either stop at the first match.
const QList<KivraHotkeys::Binding>& KivraHotkeys::bindings()
{
    static const QList<Binding> table = {
        {Keys::UploadFromComputer, false, UploadFromComputer},
        {Keys::UploadFromClipboardShortcut, false, UploadFromClipboard},
        {Keys::ToggleWindowShortcut, false, ToggleWindow},
        {Keys::TakeScreenshotShortcut, true, TakeScreenshot},
        {Keys::TakeScreenshotAndAnnotate, true, TakeScreenshotAndAnnotate},
        {Keys::TakeDelayedScreenshot, true, TakeDelayedScreenshot},
        {Keys::CameraRecordShortcut, true, RecordFromCamera},
        {Keys::RecordScreenShortcut, true, RecordScreenVideo},
        {Keys::RecordScreenGifShortcut, true, RecordScreenGif},
        {Keys::PauseRecordingShortcut, false, PauseRecording},
        {Keys::TakeFullScreenshot, true, TakeFullScreenScreenshot},
        {Keys::InstantRecordingShortcut, true, StartInstantRecording},
        {Keys::ScrollingScreenshotShortcut, true, TakeScrollingScreenshot},
        {Keys::TakeWindowScreenshot, true, TakeWindowScreenshot},
        {Keys::TakePreviousAreaScreenshot, true, TakePreviousScreenshot},
        {Keys::CopyRequestVideoURLToClipboardShortcut, true, CopyRequestVideoURL},
    };
    return table;
}

// The comparison is exact, including upper and lower case.
bool KivraHotkeys::hasBinding(const QString& key)
{
    return std::any_of(bindings().cbegin(), bindings().cend(),
                       [&key](const Binding& binding) { return binding.key == key; });
}

QString KivraHotkeys::description(Command command)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // command that has no text here.
    switch (command) {
    case UploadFromComputer:
        return QStringLiteral("Upload a file from the computer");
    case UploadFromClipboard:
        return QStringLiteral("Upload what the clipboard holds");
    case ToggleWindow:
        return QStringLiteral("Show or hide Kivra");
    case TakeScreenshot:
        return QStringLiteral("Take a screenshot of an area");
    case TakeScreenshotAndAnnotate:
        return QStringLiteral("Take a screenshot and annotate it");
    case TakeDelayedScreenshot:
        return QStringLiteral("Take a delayed screenshot");
    case RecordFromCamera:
        return QStringLiteral("Record from the camera");
    case RecordScreenVideo:
        return QStringLiteral("Record the screen");
    case RecordScreenGif:
        return QStringLiteral("Record a GIF");
    case PauseRecording:
        return QStringLiteral("Pause or resume the recording");
    case TakeFullScreenScreenshot:
        return QStringLiteral("Take a screenshot of the whole screen");
    case StartInstantRecording:
        return QStringLiteral("Start an instant recording");
    case TakeScrollingScreenshot:
        return QStringLiteral("Take a scrolling screenshot");
    case TakeWindowScreenshot:
        return QStringLiteral("Take a screenshot of a window");
    case TakePreviousScreenshot:
        return QStringLiteral("Take a screenshot of the previous area");
    case CopyRequestVideoURL:
        return QStringLiteral("Copy the video request link");
    }
    // Reached only with a value that is not one of the enumerators.
    return {};
}

// True means that the key was found, not that the command ran: activate() still ignores the press
// while an alert is shown.
bool KivraHotkeys::activateKey(const QString& key)
{
    for (const Binding& binding : bindings()) {
        if (binding.key == key) {
            activate(binding);
            return true;
        }
    }
    Log::info(QStringLiteral("[shortcuts] no shortcut is named %1").arg(key));
    return false;
}

// The list gets one empty slot per command, indexed by the enum value. CopyRequestVideoURL is the
// last at 15, which makes 16 slots; a command added after it needs this size changed too, or its
// index would be out of range.
KivraHotkeys::KivraHotkeys(GlobalShortcuts* shortcuts)
    : m_shortcuts(shortcuts), m_commands(CopyRequestVideoURL + 1)
{
}

GlobalShortcuts& KivraHotkeys::registrar() const
{
    // The shared registrar belongs to the application object: look it up each
    // time rather than keep a pointer that could outlive it.
    return m_shortcuts ? *m_shortcuts : GlobalShortcuts::shared();
}

KivraHotkeys& KivraHotkeys::shared()
{
    // Made on first use and without a registrar of its own, so registrar() falls back to the
    // shared one.
    static KivraHotkeys hotkeys;
    return hotkeys;
}

void KivraHotkeys::setCommand(Command command, std::function<void()> action)
{
    // An empty function brings back the built-in behaviour, since perform() skips empty slots.
    m_commands[command] = std::move(action);
}

void KivraHotkeys::registerHotkeys()
{
    Log::info(QStringLiteral("[shortcuts] registering the global shortcuts"));
    // Done before the availability check and before any binding, so a shortcut that was changed or
    // cleared in the settings does not stay bound to its old keys.
    unregisterHotkeys();
    if (!registrar().isAvailable()) {
        Log::warning(
            QStringLiteral("[shortcuts] no global shortcuts: %1").arg(registrar().unavailableReason()));
        return;
    }
    for (const Binding& binding : bindings()) {
        // A key with nothing stored stays unbound after the removal above.
        const auto shortcut = VeskPreferences::shortcutForKey(binding.key);
        if (!shortcut)
            continue;
        // The callback keeps its own copy of the binding but a plain pointer to this object, which
        // must therefore outlive its bindings. A refused shortcut is only logged, and the loop
        // goes on with the rest.
        if (!registrar().bind(
                binding.key, shortcut->keyCode(), shortcut->modifierFlags(),
                [this, binding] { activate(binding); }, description(binding.command)))
            Log::warning(QStringLiteral("[shortcuts] %1 has no global shortcut: %2")
                             .arg(binding.key, registrar().errorString()));
    }
}

void KivraHotkeys::unregisterHotkeys()
{
    // Goes through the whole table, including keys that were never bound because nothing was
    // stored for them.
    for (const Binding& binding : bindings())
        registrar().unbind(binding.key);
}

void KivraHotkeys::activate(const Binding& binding)
{
    // Checked here rather than in the callback, so that activateKey() obeys the same rule.
    if (KivraAlert::isShown()) {
        Log::info(QStringLiteral("[shortcuts] %1 pressed while an alert is shown: ignored").arg(binding.key));
        return;
    }
    Log::info(QStringLiteral("[shortcuts] %1 pressed").arg(binding.key));
    // The windows must move before the command starts, so they are already out of the way when a
    // capture or recording begins.
    if (binding.modalToBack)
        sendModalWindowsToBack();
    perform(binding.command);
}

void KivraHotkeys::sendModalWindowsToBack()
{
    ModalWindows::sendModalWindowsToBack();
}

// Eight commands have a built-in action in the switch. The other eight, such as ToggleWindow and
// PauseRecording, do something only once setCommand() has given them an action, and are otherwise
// just logged.
void KivraHotkeys::perform(Command command)
{
    if (const auto& action = m_commands.at(command)) {
        action();
        return;
    }
    ApplicationServices& services = ApplicationServices::shared();
    switch (command) {
    case UploadFromComputer:
        // No sender: the file manager's selection goes up directly when there is one.
        VeskChooseFromDiskController::chooseFileAndUpload(true);
        return;
    case UploadFromClipboard:
        VeskPasteboardController::uploadFromClipboard(KivraConstants::TrackCampaignMediumShortcut,
                                                      std::nullopt);
        return;
    case TakeScreenshot:
        services.takeScreenshot();
        return;
    case TakeScreenshotAndAnnotate:
        services.annotate(QString());
        return;
    case RecordFromCamera:
        services.recordWebcam();
        return;
    case RecordScreenVideo:
        // Video and GIF share one call: true records a video, false a GIF.
        services.recordScreen(true);
        return;
    case RecordScreenGif:
        services.recordScreen(false);
        return;
    case CopyRequestVideoURL:
        KivraDelegate::copyRequestVideoURL();
        return;
    default:
        break;
    }
    // Only the command is known at this point, so its settings key is looked up backwards in the
    // table for the log line.
    const QString key = [command] {
        for (const Binding& binding : bindings()) {
            if (binding.command == command)
                return binding.key;
        }
        return QString();
    }();
    Log::info(QStringLiteral("[shortcuts] %1 pressed; its command is not available in this build").arg(key));
}
