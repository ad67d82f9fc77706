/*
 * Routes requests from the recording panels to callbacks held in one shared set. Each static
 * method looks its callback up when it is called, so a replacement takes effect from the next
 * request. Without a callback, plain actions log a line, queries answer null or false silently,
 * and opening an address, finding the plans page and notifying fall back to a default.
 */
#include "recordings/panels/RecordingPanelHost.h"

#include "notifications/VeskNotification.h"
#include "platform/Log.h"
#include "service/VSKPlan.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

void unwired(const char* what)
{
    Log::info(QStringLiteral("[recorder] %1: not wired in this build").arg(QString::fromLatin1(what)));
}

// Runs a hook that takes no arguments if one is set and logs the request otherwise; the result
// tells which of the two happened. The callers here ignore it.
template <typename Hook> bool call(const Hook& hook, const char* what)
{
    if (hook) {
        hook();
        return true;
    }
    unwired(what);
    return false;
}

} // namespace

RecordingPanelHost::Hooks& RecordingPanelHost::hooks()
{
    // Built on the first call and kept until the program exits, so hooks can be filled before any
    // panel exists. The reference is writable, and all methods here read the same set.
    static Hooks hooks;
    return hooks;
}

VeskRecordingControlPanelViewDelegate* RecordingPanelHost::recordScreenController()
{
    return hooks().recordScreenController ? hooks().recordScreenController() : nullptr;
}

VeskRecordingScreenWindowController* RecordingPanelHost::recordingScreenWindowController()
{
    return hooks().recordingScreenWindowController ? hooks().recordingScreenWindowController() : nullptr;
}

void RecordingPanelHost::hideRecordingController()
{
    call(hooks().hideRecordingController, "hide the recording setup");
}

void RecordingPanelHost::hideWindow()
{
    call(hooks().hideWindow, "hide the main window");
}

void RecordingPanelHost::hideWindowIgnoringSheet()
{
    call(hooks().hideWindowIgnoringSheet, "hide the main window with its sheet");
}

void RecordingPanelHost::upgradeAccount()
{
    call(hooks().upgradeAccount, "upgrade the account");
}

void RecordingPanelHost::toggleNotesWindow()
{
    call(hooks().toggleNotesWindow, "toggle the notes window");
}

bool RecordingPanelHost::isNotesWindowVisible()
{
    return hooks().isNotesWindowVisible && hooks().isNotesWindowVisible();
}

void RecordingPanelHost::startInstantRecording()
{
    call(hooks().startInstantRecording, "start an instant recording");
}

bool RecordingPanelHost::isLowDiskSpace()
{
    return hooks().isLowDiskSpace && hooks().isLowDiskSpace();
}

void RecordingPanelHost::openURL(const QString& address)
{
    if (hooks().openURL) {
        hooks().openURL(address);
        return;
    }
    QDesktopServices::openUrl(QUrl(address));
}

QString RecordingPanelHost::plansAddress(bool hasPlan)
{
    // An installed hook decides alone: hasPlan is not consulted then, and the answer may be empty.
    if (hooks().plansURL)
        return hooks().plansURL();
    return hasPlan ? VSKPlan::plansURL().toString() : QString();
}

void RecordingPanelHost::notifyUpgradeForMoreTime(const QString& title, const QString& text,
                                                  const QString& link)
{
    if (hooks().notify) {
        hooks().notify(title, text, link);
        return;
    }
    VeskNotification::notifyWithTitle(title, text, link);
}
