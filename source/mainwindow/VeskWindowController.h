#pragma once

#include "foundation/ui/controls/VeskViewController.h"
#include "foundation/ui/windows/MainWindowAccess.h"
#include "foundation/ui/windows/VeskPopoverWindow.h"
#include "mainwindow/VSKMainWindowViewController.h"
#include "mainwindow/actions/VeskTitleBarView.h"
#include "notifications/UserNotificationsViewController.h"
#include "platform/desktop/CaptureDevice.h"

#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVariantAnimation>

#include <chrono>
#include <functional>
#include <optional>

class Achievements;
class QAction;
class QTimer;
class QEvent;
class QScreen;

// The main window: the borderless panel that drops down from the status item
// with the actions toolbar, the drops, favourites and collections lists, the
// sign-in screen and, in place of the lists, a few hosted panels. One instance
// lives from shortly after launch until the process ends; every subsystem
// reaches it through the application delegate.
//
// Showing, hiding, toggling and staying open: VeskWindowController.cpp.
// Screens, tabs, heights and sign-in: VeskWindowControllerNavigation.cpp.
// Organisations and the settings menu: VeskWindowControllerOrganizations.cpp.
// Hosted panels and the recording helper: VeskWindowControllerPanels.cpp.
//
// Main thread only; calls from other threads are forwarded to it.
class VeskWindowController : public MainWindowAccess
{
    Q_OBJECT

public:
    // Heights of the navigation area and the title bar, in pixels.
    // The application's main window controller, when one is installed.
    static VeskWindowController* current();

    static constexpr int WindowWidth = 400;
    static constexpr int TitleBarHeight = 131;
    // The bar with the back button above the favourites and collections.
    static constexpr int ActionBackViewHeight = 40;
    static constexpr int SignInExtraHeight = 120;
    static constexpr int RequestFormMaximumHeight = 200;
    // The title of the request-content form's window.
    static inline const QString RequestFormTitle = QStringLiteral("Request a Video");
    // The window hides when focus leaves it and the mouse is farther away.
    static constexpr int CloseToWindowMargin = 25;
    static constexpr std::chrono::milliseconds FadeOutDuration{150};
    static constexpr std::chrono::milliseconds ToolbarAnimationDuration{200};
    static constexpr std::chrono::milliseconds RequestSheetDelay{300};
    // How long after losing the focus the window looks whether it got it back.
    static constexpr std::chrono::milliseconds ResignKeyCheckDelay{100};
    // Tag of the organisation entries of the settings menu (QAction::data of
    // the entry is the organisation; the tag is kept as a property).
    static constexpr int OrganizationEntryTag = 9999;
    // Window levels: floating normally, above that while the recording helper
    // or the request form is embedded (both stay on top here).
    static constexpr int FloatingWindowLevel = 3;
    static constexpr int RecordingWindowLevel = 13;

    enum Tab
    {
        DropsTab = 0,
        FavoritesTab = 1,
        CollectionsTab = 2
    };

    // What the controller asks of the application around it (the delegate,
    // the recording control, the permissions manager). Unset hooks do nothing
    // and answer false.
    struct Hooks
    {
        std::function<void()> initializeAnalytics;
        std::function<void()> restartServices;
        std::function<void()> hidePreferences;
        std::function<void()> statusItemSetProcessingRecording;
        std::function<void(bool)> setRecordingProcessing;
        std::function<void()> screenPermissionGranted;
        // Whether onboarding is still due for the e-mail address.
        std::function<bool(const QString&)> shouldShowOnboardingToMail;
        std::function<bool()> hasScreenRecordingPermission;
        std::function<bool()> requestScreenAccess;
        std::function<bool()> isRecording;
        std::function<bool()> isDrawingOnScreen;
        std::function<void()> cancelDrawingOnScreen;
        // Told before the window comes onto a screen (full-screen spaces).
        std::function<void(QWidget*, QScreen*)> windowWillShow;
        // Whether a preview (Quick Look) window is up.
        std::function<bool()> isPreviewVisible;
        // Where the mouse is; tests move it.
        std::function<QPoint()> cursorPosition;
        // Finds another target for an action the controller cannot perform.
        std::function<bool(const QString& action, const QVariant& object)> supplementalTarget;
        // The collections screen; by default an empty page.
        std::function<VeskViewController*()> makeCollectionsViewController;
    };

    // Loads nothing yet: the window is made on first access. The anchor is the
    // status item's view, or null to hang under the tray icon's geometry
    // (anchorRect) or the top right of the primary screen.
    explicit VeskWindowController(QWidget* anchorView = nullptr, QObject* parent = nullptr);
    ~VeskWindowController() override;

    static Hooks& hooks();

    // ---- Data ------------------------------------------------------------
    QMenu* settingsMenu() const { return m_settingsMenu; }
    void setSettingsMenu(QMenu* menu);
    QWidget* anchorView() const { return m_anchorView; }
    // Without an anchor view the window hangs under this global frame (the
    // tray icon's geometry); an empty frame means the top right of the screen.
    void setAnchorGeometry(std::function<QRect()> geometry) { m_anchorGeometry = std::move(geometry); }
    VeskTitleBarView* titleBarView() const { return m_titleBarView; }
    // The height of the navigation area (MainWindowAccess).
    int heightNavigationView() const override { return m_heightNavigationView; }
    void setHeightNavigationView(int height);
    QObject* recordingScreenWindowController() const { return m_recordingScreenWindowController; }
    VeskViewController* rootViewController() const { return m_rootViewController; }
    QPropertyAnimation* fadeOutAnimation() const { return m_fadeOutAnimation; }
    VSKMainWindowViewController* mainViewController() const { return m_mainViewController; }
    QWidget* recordingHelper() const { return m_recordingHelper; }
    UserNotificationsViewController* userNotificaionsViewController() const
    {
        return m_userNotificaionsViewController;
    }
    QWidget* fullPanelWebViewController() const { return m_fullPanelWebViewController; }
    QWidget* actionsViewController() const { return m_actionsViewController; }
    QWidget* requestViewController() const { return m_requestViewController; }
    QWidget* sheetWindow() const { return m_sheetWindow; }
    QWidget* titleBarContainerView() const { return m_titleBarContainerView; }
    // The title bar's height: TitleBarHeight shown, 0 hidden (the end value
    // of a running animation).
    int titleBarHeight() const { return m_titleBarHeight; }
    QWidget* navigationView() const { return m_navigationView; }
    QWidget* actionBackView() const { return m_actionBackView; }
    QPushButton* backButton() const { return m_backButton; }
    // The sign-in screen (from the sign-in module, loaded on first use; a
    // plain page saying sign-in is unavailable when the module is missing).
    VeskViewController* veskAuthController() const { return m_veskAuthController; }
    bool isSignInScreen(const QObject* screen) const;
    int currentTab() const { return m_currentTab; }
    QObject* windowRequest() const { return m_windowRequest; }

    // The window, made on first call (MainWindowAccess).
    QWidget* window() const override;
    VeskPopoverWindow* popoverWindow() const;
    // The window's content: the title bar container above the navigation
    // area in a vertical layout; hosted panels take their place in it.
    QWidget* contentView() const;
    bool isWindowLoaded() const { return m_window != nullptr; }
    // Shown: on screen and not fading out (a window fading out is on its way
    // away, as the user sees it).
    bool isWindowVisible() const;
    int windowLevel() const { return m_windowLevel; }
    void setWindowLevel(int level);

    // ---- Showing, hiding, toggling ----------------------------------------
    // The event source goes into the "file_list_opened" event ("auto" when empty).
    void showWindow(const QString& source = {});
    void showWindow(const QString& source, QScreen* screen);
    // While a capture overlay is up or a capture is being taken a show waits
    // until it is over (at most DialogPresenter::MaximumWaitMs); a hide drops
    // the pending show.
    bool isWaitingToShow() const { return m_showTimer != nullptr; }
    void toggleWindow(const QString& source = {});
    void hideWindow() override;
    void hideWindowIgnoringSheet();
    void hideWindowIgnoringSheet(bool ignoreSheet);
    // Escape in the window.
    void cancelOperation();
    // Performs a named action ("newDrop", "paste", "toggleAutouploadScreenshots"
    // ...) here or on the supplemental target; false when nobody can.
    bool tryToPerform(const QString& action, const QVariant& object = {});
    // Focus left the window.
    void windowDidResignKey();
    bool mouseIsCloseToWindow() const;
    void animationDidEnd(QPropertyAnimation* animation);
    void sendEvents(const QString& source);
    void updateWindow();
    void hideToolbar();
    void showToolbar();
    void customizeTitleBar();
    void accountChanged();

    // ---- Organisations and the settings menu ------------------------------
    void contextData();
    // The second half of updateWindow: the client settings.
    void fetchClientSettings();
    void changeOrganization(QAction* entry);
    // Switches to the organisation of the entry, or to the id given; the
    // MainWindowAccess form (the clear-cache push) re-applies the stored one.
    void resetForOrganizationChange(QAction* entry);
    void resetForOrganizationChange(const QString& organizationId);
    void resetForOrganizationChange(const char*) = delete;
    void resetForOrganizationChange(bool showLoading) override;
    void showContextMenu(QWidget* button);
    bool validateMenuItem(QAction* entry) const;
    void toggleAutouploadScreenshots(QObject* sender = nullptr);
    void changeEnvironment(QObject* sender = nullptr);
    void copyToken(QObject* sender = nullptr);
    void invalidateToken(QObject* sender = nullptr);
    void invalidateRefreshToken(QObject* sender = nullptr);

    // ---- Hosted panels and the recording helper ---------------------------
    void showRecordingController();
    void hideRecordingController();
    bool isRecordingHelperOpen() const;
    void showRecordingControlsPanel();
    void hideRecordingScreenWindowController();
    void moveRecordingControlsToFullScreenDefaultPosition();
    bool isRecordingPanelEmbeddedElsewhere() const;
    int calcRecordingNavigationView() const;
    int calcRecordingNavigationView(bool screenPickerHidden) const;
    void resizeHeightConstraint(bool screenPickerHidden);
    void screensChanged();
    void audioDeviceChangedWithDevice(const std::optional<CaptureDevice>& device);
    void videoDeviceChangedWithDevice(const std::optional<CaptureDevice>& device);
    void showNotificaitonsPanel();
    void hideNotificationsPanel();
    void showAchievementsPanel(const Achievements* achievements);
    void hideFullPanelWebView();
    void showMoreActions();
    void hideMoreActions();
    void showRequestVideoController();
    void hideRequestVideoController();

    // ---- Navigation, tabs, heights, sign-in --------------------------------
    VeskViewController* topViewController() const { return m_rootViewController; }
    void pushViewController(VeskViewController* controller);
    void popToViewController(VeskViewController* controller);
    // fromRight: the new screen slides in from the right (a push).
    void transitionFromViewController(VeskViewController* from, VeskViewController* to, bool fromRight);
    void insertView(QWidget* view);
    void backClicked();
    void mainListIndexChanged(const QVariant& index);
    void changeMainListIndex(int index);
    void loadDrops();
    void updateHeightNavigationView() override;
    void dropListUpdated();
    void authenticationRequired();
    void loadAuth(bool showSignIn);
    void loadAuthInProgress();
    void loadAuthShowingSignUpFirst();
    void authenticateUser() override;
    void authenticateUserShowingSignUpFirst();

Q_SIGNALS:
    // The window was asked to show or hide (the notices are posted too).
    void windowDidShow();
    void windowDidHide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadWindow();
    void windowDidLoad();
    void observeNotifications();
    void animateTitleBarHeight(int height);
    void tearDownPanelsAfterHide();
    void presentRequestSheet(QWidget* sheet);
    void setTitleBarHeightNow(int height);
    void anchorWindow(QScreen* screen);
    void layOutNavigationView();
    void updateWindowTitle();
    void waitToShow(const QString& source, QScreen* screen);
    void stopWaitingToShow();
    // Stops a running fade-out and makes the window opaque again; whether one ran.
    bool cancelFadeOut();

    QPointer<QMenu> m_settingsMenu;
    QPointer<QWidget> m_anchorView;
    std::function<QRect()> m_anchorGeometry;
    QPointer<VeskTitleBarView> m_titleBarView;
    int m_heightNavigationView = 0;
    QPointer<QObject> m_recordingScreenWindowController;
    QPointer<VeskViewController> m_rootViewController;
    QPointer<QPropertyAnimation> m_fadeOutAnimation;
    // Whether the window was made active since it was last mapped: a focus
    // change reported before that belongs to its previous showing.
    bool m_activeSinceMapped = false;
    QPointer<VSKMainWindowViewController> m_mainViewController;
    QPointer<QWidget> m_recordingHelper;
    QPointer<UserNotificationsViewController> m_userNotificaionsViewController;
    QPointer<QWidget> m_fullPanelWebViewController;
    QPointer<QWidget> m_actionsViewController;
    QPointer<QWidget> m_requestViewController;
    QPointer<QWidget> m_sheetWindow;
    QPointer<QWidget> m_titleBarContainerView;
    int m_titleBarHeight = TitleBarHeight;
    QPointer<QVariantAnimation> m_titleBarAnimation;
    QPointer<QWidget> m_navigationView;
    QPointer<QWidget> m_actionBackView;
    QPointer<QPushButton> m_backButton;
    QPointer<VeskViewController> m_veskAuthController;
    int m_currentTab = DropsTab;
    QPointer<QObject> m_windowRequest;
    int m_windowLevel = FloatingWindowLevel;
    bool m_screenObserved = false;

    QPointer<VeskPopoverWindow> m_window;
    QPointer<QWidget> m_contentView;
    QList<quint64> m_observers;
    QTimer* m_showTimer = nullptr;
};
