#pragma once

#include "foundation/ui/controls/VeskViewController.h"

#include <QUrl>

#include <chrono>

class AuthWebPage;
class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QTimer;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

// The sign-in screen of the main window. It shows the service's sign-in page
// (on the download host, see ServiceAddresses) in an embedded web view with a
// transparent background and leaves everything else to the browser: a link
// that leaves the page opens in the default browser and the main window hides.
// The service finishes a sign-in by opening "orvane://auth?token=...&
// refresh_token=..."; the view's scheme handler hands that to the URL command
// (ApplicationServices::handleURL). No password passes through here.
//
// While the screen is up a sign-in is pending (SignInState), also while its
// window is hidden for the browser; it ends when the screen itself is hidden
// or goes away.
//
// While the shell signs in or out the screen shows a progress indicator with
// "Signing in...", "Signing out..." or "Sign in failed.". A page that cannot
// be loaded shows "Sign in failed." in its place; it is loaded again two
// seconds after the screen next appears. Main thread only.
class VeskAuthController : public VeskViewController
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds RetryDelay{2000};
    static constexpr std::chrono::milliseconds LeaveProgressDelay{2000};
    static constexpr std::chrono::milliseconds TransitionDuration{200};
    // How long a load of the page may take before it counts as failed.
    static constexpr std::chrono::milliseconds DefaultLoadTimeLimit{20000};

    // Makes the view and starts loading the sign-in page.
    explicit VeskAuthController(QWidget* parent = nullptr);
    ~VeskAuthController() override;

    QWebEngineView* webView() const { return m_webView; }
    QProgressBar* progress() const { return m_progress; }
    QLabel* progressLabel() const { return m_progressLabel; }
    // The address the view was pointed at.
    QUrl signInPageAddress() const { return m_address; }

    // Whether the last load or sign-in attempt failed.
    bool failed() const { return m_failed; }
    void setFailed(bool failed) { m_failed = failed; }

    // The main window calls it with true while the shell signs in and with
    // false when it shows the sign-in screen. Invokable: the shell reaches
    // the screen only through Qt's meta-object system.
    Q_INVOKABLE void authInProgress(bool inProgress) { authInProgress(inProgress, true); }
    void authInProgress(bool inProgress, bool animated);
    // Shows the progress state at once, or leaves it after LeaveProgressDelay,
    // with a short fade. A newer transition replaces one still waiting.
    void transitionViews(bool inProgress);
    // Shows the views for the state at once.
    void updateViews(bool inProgress);

    // What is shown: the web view's and the progress views' opacity (0 or 1
    // once a transition is over) and whether the indicator animates.
    double webViewOpacity() const;
    double progressOpacity() const;
    bool isProgressAnimating() const;

    // Whether the last load of the page failed (an error, an HTTP error
    // status, or no answer within the load time limit). The screen then
    // shows "Sign in failed." in place of the page until a load succeeds.
    bool pageFailedToLoad() const { return m_loadFailed; }
    // Tests shorten the load time limit; it applies to later loads.
    static void setLoadTimeLimit(std::chrono::milliseconds limit);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void loadSignInPage();
    void retryAfterFailure();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void startLoadTimeLimit();
    void loadFailed(const QUrl& url, const QString& reason);
    void onLinkLeavingPage(const QUrl& url);
    void applyViews(bool inProgress, bool animated);
    void endPending();

    QUrl m_address;
    bool m_failed = false;
    bool m_pending = false;
    bool m_loadFailed = false;
    // A load of the page is under way and its outcome not yet handled.
    bool m_awaitingLoad = false;
    // The progress panel is up and the page hidden (in progress, or the page
    // failed to load).
    bool m_showsPanel = false;

    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_webView = nullptr;
    AuthWebPage* m_page = nullptr;
    QWidget* m_progressPanel = nullptr;
    QGraphicsOpacityEffect* m_progressOpacity = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    QTimer* m_retryTimer = nullptr;
    QTimer* m_leaveTimer = nullptr;
    QTimer* m_loadTimer = nullptr;
};
