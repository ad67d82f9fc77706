#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// What code below the shell asks of the running application's interface: error
// notices, the retired-client alert, signing out and showing the main window.
// The shell installs the implementation; every call arrives on the main thread.
// Without one (tests, early start) the requests are only logged.
class ApplicationServices
{
public:
    virtual ~ApplicationServices() = default;
    virtual void notifyError(const QString& title, const QString& description) = 0;
    virtual void showModalAlert(const QString& message, const QString& button) = 0;
    virtual void signOut() = 0;
    virtual void showMainWindow() = 0;
    virtual void hideMainWindow() {}
    // Runs an "orvane" address as the application's URL command would.
    virtual void handleURL(const QUrl& url) { Q_UNUSED(url); }
    // Reloads drops, favourites and collections after the organisation changed.
    virtual void reloadAllContent() {}
    // Global shortcuts, onboarding and the automatic-upload monitors.
    virtual void registerHotkeys() {}
    virtual void unregisterHotkeys() {}
    virtual void showOnboarding(const QString& email) { Q_UNUSED(email); }
    virtual void startUploadMonitors() {}
    virtual void stopUploadMonitors() {}
    // What signing out clears in the drops lists, caches and capture session.
    virtual void forgetDropsContent() {}
    virtual void cancelCachingDrops() {}
    virtual void clearSessionPreferences() {}
    // Removes the cached file and the temporary recording of a drop deleted
    // on the service, named by its folder id.
    virtual void removeCachedDropFiles(const QString& folderId) { Q_UNUSED(folderId); }

    static ApplicationServices& shared();
    static void install(std::shared_ptr<ApplicationServices> services);
};
