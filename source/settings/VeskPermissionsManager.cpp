/*
 * Turns the desktop facts from Permissions into a yes or no per permission type, and builds the
 * requests, alerts and polling on top. A request reads the current state, logs it and hands it to
 * the callback before returning. The alerts and the notification lead either back into such a
 * request or to the settings address that the text table gives for the type. The accessibility
 * answer is cached in the manager, while the others are read from Permissions at each query.
 */
#include "settings/VeskPermissionsManager.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "notifications/VeskNotification.h"
#include "platform/Log.h"
#include "platform/desktop/Permissions.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

namespace {
std::shared_ptr<VeskPermissionsManager>& installed()
{
    static std::shared_ptr<VeskPermissionsManager> manager;
    return manager;
}

bool isType(int type, PermissionType expected)
{
    return type == int(expected);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// One set for the whole process, so a manager put in by install() calls the same shell functions.
// A hook may be unset: test it before the call.
VeskPermissionsManager::Hooks& VeskPermissionsManager::hooks()
{
    static Hooks hooks;
    return hooks;
}

// The address doubles as the test for a known type: openPreferencePanel(),
// showPermissionRequiredAlert() and pollForPermission() give up when it is empty, so a new type
// needs a case here before they do anything for it.
VeskPermissionsManager::PermissionTexts VeskPermissionsManager::texts(int type)
{
    const QString pane = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
    switch (type) {
    case int(PermissionType::screenRecording):
        return {QStringLiteral("Screen capture permission required"),
                QStringLiteral("This permission allows Kivra to capture the content of your screen."),
                pane + QStringLiteral("Privacy_ScreenCapture")};
    case int(PermissionType::audio):
        return {QStringLiteral("Mic permission required"),
                QStringLiteral(
                    "This permission allows Kivra to use your microphone to record audio. You may need "
                    "to restart the app for changes to take effect."),
                pane + QStringLiteral("Privacy_Microphone")};
    case int(PermissionType::camera):
        return {
            QStringLiteral("Camera permission required"),
            QStringLiteral("This permission allows Kivra to use your camera to record video. You may need to "
                           "restart the app for changes to take effect."),
            pane + QStringLiteral("Privacy_Camera")};
    case int(PermissionType::automation):
        return {QStringLiteral("Automation permission required"),
                QStringLiteral("This permission allows Kivra to perform seamless updates."),
                pane + QStringLiteral("Privacy_Automation")};
    case int(PermissionType::accessibility):
        return {QStringLiteral("Accessibility permission required"),
                QStringLiteral("This permission allows Kivra to disable defaults shortcuts."),
                pane + QStringLiteral("Privacy_Accessibility")};
    default:
        return {};
    }
}

bool VeskPermissionsManager::canReadOtherWindowNames() const
{
    return Permissions::shared().canReadScreen();
}

bool VeskPermissionsManager::hasPermission(int type) const
{
    Permissions& permissions = Permissions::shared();
    switch (type) {
    case int(PermissionType::screenRecording):
        return canReadOtherWindowNames();
    case int(PermissionType::audio):
        return permissions.microphoneStatus() == Permissions::Status::Authorized;
    case int(PermissionType::camera):
        return permissions.cameraStatus() == Permissions::Status::Authorized;
    case int(PermissionType::automation):
        return permissions.canAutomateUpdates();
    case int(PermissionType::accessibility):
        // Once filled, the cache answers, so a change on the desktop shows only after
        // updateAccessibilityTrust() has run again. The first read fills it, which is why the
        // const has to be cast away.
        if (m_cachedAccessibilityTrusted)
            return *m_cachedAccessibilityTrusted;
        return const_cast<VeskPermissionsManager*>(this)->updateAccessibilityTrust(false);
    default:
        return false;
    }
}

// Only a definite refusal counts: a microphone in state NotDetermined is neither held nor denied.
// Types other than microphone and camera answer false even when they are missing.
bool VeskPermissionsManager::isDenied(int type) const
{
    if (isType(type, PermissionType::audio))
        return Permissions::shared().microphoneStatus() == Permissions::Status::Denied;
    if (isType(type, PermissionType::camera))
        return Permissions::shared().cameraStatus() == Permissions::Status::Denied;
    return false;
}

bool VeskPermissionsManager::canShowSystemPrompt(int type) const
{
    Q_UNUSED(type);
    return Permissions::shared().canShowSystemPrompt();
}

// A type outside the switch returns early, with no log line and no callback, so a caller must not
// depend on the callback to finish its work.
bool VeskPermissionsManager::requestPermission(int type, std::function<void(bool)> callback)
{
    bool granted = false;
    switch (type) {
    case int(PermissionType::screenRecording):
        granted = requestScreenAccess();
        if (granted && hooks().screenPermissionGranted)
            hooks().screenPermissionGranted();
        break;
    case int(PermissionType::audio):
    case int(PermissionType::camera):
        // Nothing to ask: a device that is not usable yet stays so until the
        // user changes the system, so the request answers the current state.
        granted = hasPermission(type);
        break;
    case int(PermissionType::automation):
        granted = hasPermission(type);
        if (!granted)
            openPreferencePanel(type, true);
        break;
    case int(PermissionType::accessibility):
        // Asks Permissions afresh instead of using the cached answer. Going through shared()
        // updates the shared manager's cache even when the call came in on another instance.
        granted = shared().updateAccessibilityTrust(true);
        break;
    default:
        return false;
    }
    Log::info(QStringLiteral("[permissions] %1 requested: %2")
                  .arg(rawString(PermissionType(type)),
                       granted ? QStringLiteral("granted") : QStringLiteral("missing")));
    if (callback)
        callback(granted);
    return granted;
}

bool VeskPermissionsManager::requestScreenAccess()
{
    const bool granted = canReadOtherWindowNames();
    // arg() replaces every occurrence of the lowest-numbered marker, so the one value fills both
    // %1 places.
    Log::info(QStringLiteral("[screen request access] %1 [screen access] %1").arg(boolText(granted)));
    return granted;
}

void VeskPermissionsManager::refreshAccessibilityPermission()
{
    shared().updateAccessibilityTrust(false);
}

// Asks Permissions on every call but stores and logs only a first or changed answer. With false
// cached, the first true is stored and logged, and the next true is just returned, so polling does
// not fill the log.
bool VeskPermissionsManager::updateAccessibilityTrust(bool showPrompt)
{
    Q_UNUSED(showPrompt); // there is no prompt to show
    const bool trusted = Permissions::shared().hasAccessibility();
    if (!m_cachedAccessibilityTrusted || *m_cachedAccessibilityTrusted != trusted) {
        m_cachedAccessibilityTrusted = trusted;
        Log::info(QStringLiteral("[permissions] accessibility API access ") +
                  (trusted ? QStringLiteral("granted") : QStringLiteral("missing")));
    }
    return trusted;
}

void VeskPermissionsManager::openPreferencePanel(int type, bool openSettings)
{
    const PermissionTexts text = texts(type);
    if (text.paneAddress.isEmpty())
        return;
    // Without any camera there is no access to ask for: the advice says so
    // ("No camera found") at once.
    const bool noCamera = isType(type, PermissionType::camera) &&
                          Permissions::shared().cameraStatus() == Permissions::Status::NotDetermined;
    if (openSettings || noCamera) {
        Permissions::shared().openSettings(text.paneAddress);
        return;
    }
    VeskNotification::notifyErrorWithTitle(text.title, text.message, text.paneAddress, [this, type] {
        requestPermission(type, [type](bool granted) {
            // A granted screen recording opens the settings too, but only if the requested flag
            // was already set. The flag is read here before the line below sets it, so a request
            // does not see its own mark.
            if (!granted || (isType(type, PermissionType::screenRecording) &&
                             VeskPreferences::screenRecordingPermissionRequested()))
                Permissions::shared().openSettings(texts(type).paneAddress);
            VeskPreferences::setScreenRecordingPermissionRequested(true);
        });
    });
}

// Without a settings address there is no alert, and settingsOpened is not called. The zero timer
// lets the caller return before the main window is opened and the sheet goes up.
void VeskPermissionsManager::showPermissionRequiredAlert(int type, std::function<void()> settingsOpened)
{
    if (texts(type).paneAddress.isEmpty())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [this, type, settingsOpened] { presentPermissionAlertSheet(type, settingsOpened); });
}

void VeskPermissionsManager::presentPermissionAlertSheet(int type, std::function<void()> settingsOpened)
{
    QWidget* window = hooks().showMainWindow ? hooks().showMainWindow() : nullptr;
    // An unset hook and one that answers null end alike: no alert and no settingsOpened call.
    if (!window) {
        Log::info(QStringLiteral("[permissions] no main window for the %1 alert")
                      .arg(rawString(PermissionType(type))));
        return;
    }
    const PermissionTexts text = texts(type);
    auto* alert = new KivraAlert(window);
    alert->setMessageText(text.title);
    alert->setInformativeText(text.message);
    alert->addButtonWithTitle(QStringLiteral("OK"));
    alert->addButtonWithTitle(QStringLiteral("Cancel"));
    alert->beginSheetModalForWindow(window, [text, settingsOpened](int response) {
        if (response != KivraAlert::FirstButtonReturn)
            return;
        Permissions::shared().openSettings(text.paneAddress);
        if (settingsOpened)
            settingsOpened();
    });
}

void VeskPermissionsManager::showPermissionRequestAlert(const QString& title, const QString& message,
                                                        int type, QWidget* window,
                                                        std::function<void(bool, bool)> completion)
{
    auto* alert = new KivraAlert(window && window->isVisible() ? window : nullptr);
    alert->setMessageText(title);
    alert->setInformativeText(message);
    alert->addButtonWithTitle(QStringLiteral("OK"));
    alert->addButtonWithTitle(QStringLiteral("Cancel"));
    QPointer<QWidget> sheetWindow(window && window->isVisible() ? window : nullptr);
    alert->beginSheetModalForWindow(sheetWindow, [this, type, completion](int response) {
        // On any other answer the completion is not called, so a caller must not wait for it.
        if (response != KivraAlert::FirstButtonReturn)
            return;
        // Read before the request, so it describes the state the request started from. The
        // completion gets (true, false) for a grant, (false, true) for a no although a prompt was
        // available, and (false, false) for a no without one.
        const bool promptAvailable = canShowSystemPrompt(type);
        requestPermission(type, [type, promptAvailable, completion](bool granted) {
            if (isType(type, PermissionType::screenRecording))
                VeskPreferences::setScreenRecordingPermissionRequested(true);
            QTimer::singleShot(0, QCoreApplication::instance(), [completion, granted, promptAvailable] {
                if (completion)
                    completion(granted, !granted && promptAvailable);
            });
        });
    });
}

// Each call starts its own timer, whose first check comes after one interval, not at once. Without
// a grant, screen recording stops at tick 3, about three seconds, and brings the window back; the
// other types stop at tick 60, about a minute.
void VeskPermissionsManager::pollForPermission(int type, QWidget* window)
{
    if (isType(type, PermissionType::gettingStarted) || texts(type).paneAddress.isEmpty())
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(PollIntervalMs);
    // Shared pointers, because the timer's lambda captures by value and is not mutable: a plain
    // int could not be counted up in it.
    auto ticks = std::make_shared<int>(0);
    auto awayTicks = std::make_shared<int>(0);
    QPointer<QWidget> held(window);
    ++m_runningPolls;
    // Runs inside the timer's own timeout signal, so the timer goes through deleteLater(): a
    // direct delete would destroy the sender while it emits. Call it once per poll, or
    // m_runningPolls goes out of step.
    auto stop = [this, timer] {
        timer->stop();
        timer->deleteLater();
        --m_runningPolls;
    };
    QObject::connect(timer, &QTimer::timeout, timer, [this, type, held, ticks, awayTicks, stop] {
        ++*ticks;
        // Accessibility is read past the cache: hasPermission() would repeat the cached answer at
        // every tick and miss the grant. The other types go through the virtual hasPermission(),
        // so an override decides for them.
        const bool granted = isType(type, PermissionType::accessibility) ? updateAccessibilityTrust(false)
                                                                         : hasPermission(type);
        if (granted) {
            stop();
            QTimer::singleShot(100, QCoreApplication::instance(),
                               [this, type, held] { grantedFollowUp(type, held); });
            return;
        }
        if (isType(type, PermissionType::screenRecording)) {
            // The desktop has neither the settings window nor the capture
            // warning to wait for: every tick counts as away from them.
            if (++*awayTicks >= ScreenPollAwayTicks) {
                stop();
                if (held) {
                    held->show();
                    held->raise();
                }
                return;
            }
        }
        if (*ticks >= PollMaxTicks)
            stop();
    });
    timer->start();
}

void VeskPermissionsManager::grantedFollowUp(int type, QPointer<QWidget> window)
{
    Log::info(QStringLiteral("[permissions] %1 granted; no settings window to close on this desktop")
                  .arg(rawString(PermissionType(type))));
    // With the 100 ms wait in the poll this runs about 2.1 seconds after the tick that saw the
    // grant. The window may be deleted meanwhile; the QPointer is then null, hence the test below.
    QTimer::singleShot(GrantedFollowUpDelayMs, QCoreApplication::instance(), [this, type, window] {
        if (isType(type, PermissionType::screenRecording)) {
            // Nothing is captured here: a grant must not replace what the
            // user copied.
            if (window) {
                window->show();
                window->raise();
                window->activateWindow();
            }
        } else if (isType(type, PermissionType::accessibility)) {
            disableDefaultShortcuts(true);
        }
    });
}

void VeskPermissionsManager::disableDefaultShortcuts(bool disable, std::function<void()> completion)
{
    // Without accessibility the completion is not called.
    if (!(m_cachedAccessibilityTrusted ? *m_cachedAccessibilityTrusted : updateAccessibilityTrust(false)))
        return;
    Log::info(QStringLiteral("[permissions] the desktop's screenshot shortcuts stay %1: no switch common to "
                             "desktops")
                  .arg(disable ? QStringLiteral("on") : QStringLiteral("as they are")));
    if (completion)
        completion();
}

// Looks up the installed manager at each call, so a reference kept across install() may still mean
// the earlier one. The built-in instance keeps its own accessibility cache.
VeskPermissionsManager& VeskPermissionsManager::shared()
{
    static VeskPermissionsManager manager;
    return installed() ? *installed() : manager;
}

// Drops the reference to the manager installed before. Timers and alert handlers hold a bare
// pointer to the manager that started them, so it has to outlive them.
void VeskPermissionsManager::install(std::shared_ptr<VeskPermissionsManager> manager)
{
    installed() = std::move(manager);
}
