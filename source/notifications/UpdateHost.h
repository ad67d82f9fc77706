#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the update flow needs of the application around it: the shell installs
// one that answers from the recorder, the status item, the permissions and the
// account; the defaults suit a process without them. Main thread.
class UpdateHost
{
public:
    virtual ~UpdateHost() = default;

    // A recording runs or is being processed, or the status item shows
    // anything but its default or notification state.
    virtual bool isBusy() const { return false; }
    virtual void activateApplication() {}
    // The main window's update banner hides (a second later).
    virtual void hideUpdatePanel() {}
    virtual bool hasPermission(int type) const;
    // Calls back on the main thread.
    virtual void requestPermission(int type, std::function<void(bool granted)> callback);
    // Runs on the update queue (one operation at a time).
    virtual void runOnUpdateQueue(std::function<void()> work);
    // The "Automatic updates" alert; answers the button pressed (1000 = first).
    virtual int runAutomaticUpdatesAlert();
    // The reset alert (with or without an update); answers the button pressed.
    virtual int runResetPermissionsAlert(bool forUpdate);
    virtual void openURL(const QUrl& url);
    // The web service's address; the application's host answers it (empty here).
    virtual QString serviceAddress() const;
    virtual qint64 processId() const;
    virtual void trackCheckForUpdatesClicked(const QString& source) {}
    // The signed-in account (empty without one).
    virtual bool hasValidAccount() const { return false; }
    virtual QString accountEmail() const { return {}; }
    virtual void showOnboarding() {}
    virtual void showPermissionsWindow() {}
    virtual bool isMAS() const { return false; }
    // Kivra quits (after a permission reset).
    virtual void terminate() {}
};
