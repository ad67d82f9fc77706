#pragma once

#include <QString>

// What code below the shell asks of the application's windows: error notices
// and alerts, the main window (for now the sign-in window while nobody is
// signed in), onboarding, the settings window and the Help menu's commands.
// Implemented by the shell (ApplicationServices); every call arrives on the
// main thread. Without the shell (tests, early start) requests are only logged.
class WindowServices
{
public:
    virtual ~WindowServices() = default;
    virtual void notifyError(const QString& title, const QString& description) = 0;
    virtual void showModalAlert(const QString& message, const QString& button) = 0;
    virtual void showMainWindow() = 0;
    virtual void hideMainWindow() {}
    // The sign-in screen while a sign-in through an "orvane://auth" address
    // completes: loadAuthInProgress puts it, when it is showing, into its
    // waiting state; loadAuth(true) brings it up, loadAuth(false) ends its
    // waiting state (the sign-in failed).
    virtual void loadAuthInProgress() {}
    virtual void loadAuth(bool show) { Q_UNUSED(show); }
    virtual void showOnboarding(const QString& email) { Q_UNUSED(email); }
    virtual void showPreferences(const QString& tab);
    // The help centre in the browser, and the logs sent to support.
    virtual void visitHelpCenter();
    virtual void sendLogsToSupport();

    static WindowServices& shared();
};
