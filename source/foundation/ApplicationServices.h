#pragma once

#include "platform/Log.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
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
    // The sign-in screen while a sign-in through an "orvane://auth" address
    // completes: loadAuthInProgress puts it, when it is showing, into its
    // waiting state; loadAuth(true) brings it up, loadAuth(false) ends its
    // waiting state (the sign-in failed).
    virtual void loadAuthInProgress() {}
    virtual void loadAuth(bool show) { Q_UNUSED(show); }
    // Runs an "orvane" address as the application's URL command would.
    virtual void handleURL(const QUrl& url) { Q_UNUSED(url); }
    // Reloads drops, favourites and collections after the organisation changed.
    virtual void reloadAllContent() {}
    // Global shortcuts, onboarding and the automatic-upload monitors.
    virtual void registerHotkeys() {}
    virtual void unregisterHotkeys() {}
    virtual void showOnboarding(const QString& email) { Q_UNUSED(email); }
    virtual void startUploadMonitors() {}
    // Uploads: whether any runs, and cancelling all of them (drops still being
    // created are deleted through the service); the completion runs once all
    // are cancelled.
    virtual bool isUploading() const { return false; }
    virtual void cancelAllUploads(std::function<void()> completion)
    {
        if (completion)
            completion();
    }
    virtual void stopUploadMonitors() {}
    // What signing out clears in the drops lists, caches and capture session.
    virtual void forgetDropsContent() {}
    virtual void cancelCachingDrops() {}
    // Stops caching and empties the dragging cache (the drop copies of the
    // account that signs out).
    virtual void clearDraggingCache() {}
    virtual void clearSessionPreferences() {}
    // Removes the cached file and the temporary recording of a drop deleted
    // on the service, named by its folder id.
    virtual void removeCachedDropFiles(const QString& folderId) { Q_UNUSED(folderId); }
    // The status item while uploads pack files or wait for them: the
    // indeterminate upload animation, back to the default state, and the end
    // of processing a recording.
    virtual void showIndeterminateUploadProgress() {}
    virtual void setDefaultStatusItem() {}
    virtual void statusItemSetProcessingDone() {}
    // The status item shows a recording being processed.
    virtual void statusItemSetProcessingRecording() {}
    // The help centre in the browser, and the logs sent to support (the Help
    // menu's commands). The defaults only log the request.
    virtual void visitHelpCenter() { Log::info(QStringLiteral("[notice] help centre requested")); }
    virtual void sendLogsToSupport()
    {
        Log::info(QStringLiteral("[notice] sending the logs to support requested"));
    }
    // Uploads the files dropped on the status item. The default only logs them.
    virtual void uploadFiles(const QList<QUrl>& urls)
    {
        Log::info(QStringLiteral("[notice] upload of %1 dropped file(s) requested").arg(urls.size()));
    }
    // Uploads the file as a new drop and answers, on the main thread, whether it
    // worked and the drop's share link. The default uploads nothing and answers
    // false at once.
    virtual void uploadFileAndThen(const QString& path,
                                   std::function<void(bool ok, QString shareLink)> completion)
    {
        Q_UNUSED(path);
        if (completion)
            completion(false, QString());
    }

    // The commands of "orvane" addresses whose subsystems live above the shell.
    // Each default only logs the request.
    // Uploads what the share extension left on the pasteboard "KivraPasteboard".
    virtual void uploadFromPasteboard();
    // An interactive screenshot.
    virtual void takeScreenshot();
    virtual void recordScreen(bool inHD);
    // Opens the drop with the slug in the annotation editor; an empty slug
    // takes a new screenshot for the editor instead.
    virtual void annotate(const QString& slug);
    virtual void recordWebcam();
    // Opens the first loaded drop of that name in the annotation editor, or
    // tells the user that none has it.
    virtual void openDropNamed(const QString& name);
    virtual void showPreferences(const QString& tab);

    static ApplicationServices& shared();
    static void install(std::shared_ptr<ApplicationServices> services);
};
