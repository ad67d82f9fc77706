#pragma once

#include "shell/CrashReports.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <memory>

class KivraApplicationServices;
class KivraFullScreenSpaceSupport;
class KivraNewOnboardingManager;
class KivraNewPermissionManager;
class KivraScriptingService;
class QMenu;
class QUrl;
class QPoint;
class QScreen;
class QWidget;
class LaunchServices;
class VeskCollectionPopover;
class VeskEnvironment;
class VSKDrop;
class VeskStatusItemController;
class VeskWindowController;

// The application's delegate: sets the application up before the event loop
// runs, finishes the launch once it runs, and puts things away at quit.
class KivraDelegate : public QObject
{
    Q_OBJECT
public:
    explicit KivraDelegate(QObject* parent = nullptr);
    ~KivraDelegate() override;

    // Before the event loop: logging and the registered defaults.
    void applicationWillFinishLaunching();
    // First turn of the event loop: the status item and the rest of the launch.
    void applicationDidFinishLaunching();
    // At quit: saves what must survive and flushes the log.
    void applicationWillTerminate();
    // Whether quitting may go on: asks first while uploads run, and cancels them
    // (waiting at most 5 s) when the user says yes.
    bool applicationShouldTerminate();
    // The quit command of the status menu.
    void terminateApp();
    // Quitting asked from outside (SIGTERM from the session or a service
    // manager): nobody is asked; running uploads are cancelled, waiting for that
    // at most SignalQuitCancelTimeoutMs, so that the process is gone within the
    // 5 s a quit with uploads may take, and no window can hold the quit back.
    void terminateWithoutAsking();
    static constexpr int SignalQuitCancelTimeoutMs = 4000;
    // Stops the status heartbeat before the application quits.
    void stopStatusManagerOnAppTerminate();
    // 0.1 s later, on the main thread: the main window, unless it exists.
    void loadWindowController();
    // The status item's recording and error states for other subsystems.
    // With a valid account: identifies it to analytics, and restarts the token
    // refresh, meeting detection and the certificate checks. The window that
    // follows the account calls them when the account changes.
    void initializeAnalytics();
    void restartServices();
    void statusItemSetProcessingRecording();
    void statusItemSetProcessingDone();
    void statusItemShowError();
    // The first screen whose frame holds the point (the mouse), or none.
    static QScreen* screenAt(const QPoint& point);
    static QScreen* screenUnderMouse();
    // Where the application's windows go: the main window's screen, the one
    // under the mouse, the status item's, else the primary screen.
    QScreen* screenForKivraUI(const QWidget* mainWindow = nullptr) const;
    // Centres the window in the screen's visible area; nothing without both.
    static void centerWindow(QWidget* window, QScreen* screen);
    // Log lines for code without logging of its own; the text is never a format.
    static void logError(const QString& text);
    static void logWarn(const QString& text);
    static void logInfo(const QString& text);

    // Adds the window and previous-area capture actions to an actions list
    // stored by an earlier version.
    static void topUpActions();

    // Shows the main window with a new, empty request-content form as its
    // sheet (an open one is closed first).
    static void copyRequestVideoURL();

    // Addresses from the command line, of this start or handed over by a later
    // one: files are uploaded, other addresses run as URL commands, and none at
    // all (a plain second start) brings the main window forward.
    void openArguments(const QStringList& addresses);
    void openURLs(const QList<QUrl>& urls);
    // Uploads opened files once the application is ready, asking again each second.
    void uploadOpenedFiles(const QList<QUrl>& urls);
    // "Upload with Kivra": the files, or with none the desktop's current
    // selection, go up as one upload from the service entry, once ready.
    void uploadFromService(const QList<QUrl>& files);
    // The user started Kivra again while it runs: the main window comes forward.
    void applicationShouldHandleReopen();

    // The application became the active one: permissions refreshed, focus
    // posted ("KivraDidGainFocusNotification"), then the update check, the
    // shortcuts, the prize steps and the onboarding by their conditions.
    void applicationDidBecomeActive();
    // The in-app notifications shown now; the notifications list replaces them.
    QVariantList currentNotifications() const { return m_currentNotifications; }
    void setCurrentNotifications(const QVariantList& notifications)
    {
        m_currentNotifications = notifications;
    }

    // A screen-capture request was answered with a grant.
    void screenPermissionGranted();

    // The new-permission window (KivraDelegateHostedWindows.cpp): made, in
    // the form asked for, only while none is held; hiding it closes it on the
    // next turn of the main thread and drops it, so the next request makes a
    // fresh one.
    void showPermissionsWindowRestricted(bool restricted);
    void hidePermissionsWindow();
    KivraNewPermissionManager* permissionsManager() const { return m_permissionsManager.get(); }
    // The onboarding window, made on first use and kept: the permissions
    // window and the main window give way to it ("onboarding_launched").
    void showOnboarding();
    KivraNewOnboardingManager* onboardingManager() const { return m_onboardingManager.get(); }

    VeskStatusItemController* statusItemController() const { return m_statusItem.get(); }
    // Opens the window that points the application at another service.
    void changeEnvironment();
    bool appIsReady() const { return m_ready; }
    // The main window's controller, once the launch made it (null before).
    VeskWindowController* windowController() const;
    // The settings (gear) menu the main window shows, made on first use
    // (KivraDelegateMainWindow.cpp). Entries carry their command's name in
    // the property "action" for validation.
    QMenu* settingsMenu();

    // The one popup of the process with the collection editor, made on first
    // use and kept (KivraDelegateCollectionPopover.cpp).
    VeskCollectionPopover* collectionPopover();
    // Shows the editor beside the view for the drop, or for a new collection
    // without one; a second call while it shows closes it, and stops there
    // for the same drop or none.
    void showCollectionPopover(const std::shared_ptr<VSKDrop>& drop, QWidget* view);
    // Points the drop viewer's add-to-collections button at the popup.
    void installCollectionPopoverServices();

Q_SIGNALS:
    void ready();
    // Quitting is decided (once): what a later start hands over now would be
    // lost.
    void quitStarted();

private:
    void beginQuitting();
    void startReachabilityMonitoring();
    // Scripting on the session bus, and the main window's show and hide
    // notifications it posts.
    void startScripting();
    // Error reports and the machine profile of the diagnostics client.
    void startDiagnostics();
    QPointer<VeskEnvironment> m_environment;
    std::unique_ptr<QMenu> m_settingsMenu;
    LaunchServices* m_launchServices = nullptr;
    std::unique_ptr<VeskStatusItemController> m_statusItem;
    std::shared_ptr<KivraApplicationServices> m_services;
    CrashReports m_crashReports;
    QVariantList m_currentNotifications;
    QPointer<KivraScriptingService> m_scripting;
    std::shared_ptr<KivraFullScreenSpaceSupport> m_fullScreenSupport;
    std::unique_ptr<KivraNewPermissionManager> m_permissionsManager;
    std::unique_ptr<KivraNewOnboardingManager> m_onboardingManager;
    QPointer<VeskCollectionPopover> m_collectionPopover;
    bool m_ready = false;
    bool m_windowLoaded = false;
    bool m_terminated = false;
    bool m_quitStarted = false;
    bool m_quitting = false;
};
