/*
 * Supplies the form's links to the application as replaceable functions, and makes its
 * controllers. The form calls whatever services() holds at that moment, so a replacement takes
 * effect at the next call.
 */
#include "mainwindow/request/RequestVideoWrapper.h"

#include "foundation/ui/controls/Action.h"
#include "mainwindow/VeskWindowController.h"
#include "mainwindow/request/RequestVideoViewController.h"
#include "platform/Log.h"
#include "service/WorkspaceLinks.h"

namespace {

RequestVideoWrapper::Services defaultServices()
{
    RequestVideoWrapper::Services services;
    services.closeForm = [] {
        if (auto* window = VeskWindowController::current())
            window->hideRequestVideoController();
        else
            Log::info(QStringLiteral("[request video] no main window to close the form in"));
    };
    services.copyRequestVideoURL = [] {
        Log::info(QStringLiteral("[request video] no application delegate for another request"));
    };
    services.openWebApp = [](const QString& sender) {
        Log::info(QStringLiteral("[request video] web app requested by %1").arg(sender));
    };
    services.openURL = [](const QUrl& address) { WorkspaceLinks::openAddress(address); };
    // The action is looked up at each call, so the text follows the current shortcut; without the
    // action it is empty.
    services.requestShortcutText = [] {
        const std::optional<Action> request = Action::withId(Action::Request);
        return request ? request->shortcutDisplayText() : QString();
    };
    return services;
}

} // namespace

RequestVideoWrapper::Services& RequestVideoWrapper::services()
{
    // Built on first use, then shared by all callers.
    static Services services = defaultServices();
    return services;
}

void RequestVideoWrapper::resetServices()
{
    // Assigns into the same object, so references taken from services() earlier stay valid and see
    // the defaults.
    services() = defaultServices();
}

RequestVideoViewController* RequestVideoWrapper::makeController(QWidget* parent)
{
    return new RequestVideoViewController(parent);
}
