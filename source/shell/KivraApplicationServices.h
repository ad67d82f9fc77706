#pragma once

#include "foundation/ApplicationServices.h"

#include <QPointer>

#include <memory>

class KivraDelegate;
class VeskWindowController;

// What the application's interface offers code below the shell: notices and
// alerts, signing out, the main window (for now the sign-in window while nobody
// is signed in) and the URL commands.
class KivraApplicationServices final : public ApplicationServices
{
public:
    explicit KivraApplicationServices(KivraDelegate* delegate);
    ~KivraApplicationServices() override;

    void notifyError(const QString& title, const QString& description) override;
    void showModalAlert(const QString& message, const QString& button) override;
    // Ends a recording and the main window's panels, records "user_signed_out",
    // signs the account out, closes Settings and shows the sign-in screen.
    void signOut(const QString& sender = QString()) override;
    void showMainWindow() override;
    void hideMainWindow() override;
    void loadAuthInProgress() override;
    void loadAuth(bool show) override;
    void handleURL(const QUrl& url) override;
    // Uploads (KivraApplicationServicesUploads.cpp).
    bool isUploading() const override;
    void cancelAllUploads(std::function<void()> completion) override;
    void startUploadMonitors() override;
    void stopUploadMonitors() override;
    void uploadFiles(const QList<QUrl>& urls) override;
    void uploadFileAndThen(const QString& path,
                           std::function<void(bool ok, QString shareLink)> completion) override;
    void uploadFromPasteboard() override;
    void takeScreenshot() override;
    void annotate(const QString& slug) override;
    void openDropNamed(const QString& name) override;
    void showIndeterminateUploadProgress() override;
    void setDefaultStatusItem() override;
    void statusItemSetProcessingDone() override;
    void statusItemSetProcessingRecording() override;
    void visitHelpCenter() override;
    void sendLogsToSupport() override;
    // Recording commands of the "orvane" addresses (KivraApplicationServicesRecording.cpp).
    void recordScreen(bool inHD) override;
    void recordWebcam() override;
    // Global shortcuts (KivraApplicationServicesHotkeys.cpp).
    void registerHotkeys() override;
    void unregisterHotkeys() override;
    // The drops lists (KivraApplicationServicesDrops.cpp).
    void forgetDropsContent() override;
    void reloadAllContent() override;
    void showPreferences(const QString& tab) override;
    void showOnboarding(const QString& email) override;
    // The local cache of drop files (KivraApplicationServicesCache.cpp).
    void cancelCachingDrops() override;
    void clearDraggingCache() override;
    void removeCachedDropFiles(const QString& folderId) override;

    // The main window's controller (KivraApplicationServicesMainWindow.cpp):
    // made once, at the launch step that creates the main window, or when it
    // is first shown; anchored under the status item, given the delegate's
    // settings menu.
    VeskWindowController* createWindowController();
    VeskWindowController* windowController() const;
    // Closes the windows it opened; at quit, while the application object (and
    // the web engine) still exist.
    void closeWindows();
    // Before the account goes (sign-out, settings reset): cancels a screen
    // recording that runs or waits to start, and closes the main window's
    // recording setup, actions list and notices panel; with `permissions` the
    // permissions window too.
    void endRecordingAndPanels(bool permissions);

private:
    void installWindowHooks();

    QPointer<KivraDelegate> m_delegate;
    QPointer<VeskWindowController> m_windowController;
    // Pushed in-app notices, until the main window's toolbar takes them.
    std::unique_ptr<class UserNotificationsPushObserver> m_pushedNotices;
};
