#pragma once

#include "foundation/ui/controls/VeskViewController.h"
#include "service/ui/WebPanelScreen.h"

#include <QUrl>
#include <QWebEnginePage>

#include <chrono>

class FullPanelWebView;
class QLabel;
class QTimer;
class QVBoxLayout;
class QToolButton;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class WebPanelPage;

// The main window's web panel: a page of the service (the onboarding steps,
// else the web dashboard) across the whole window under two header lines and
// a back arrow. The web view is made and the page loaded when the panel is
// first shown (reloaded when it shows again), in a profile of its own kept in
// memory only, with a time limit of 60 s after which the load is stopped.
//
// Navigation: the page's own load (the first decision after creation or
// setUrl, and its redirects and reloads) passes silently. After that:
// - http and https addresses open in the browser, and the view follows; then
//   an address that mentions "orvane://flyout" or "kivra://flyout" toggles the
//   panel (closing it), any other hides the main window when
//   shouldHideAppOnNavigation is set;
// - "orvane://flyout" and "kivra://flyout" open the main window as the URL
//   command "flyout" does and toggle the panel;
// - every other address (file, other commands, other schemes) is refused with
//   a log line, and the view stays.
// Frames inside the page load web content as the page asks. Addresses are
// logged without query or fragment. Main thread only.
class FullPanelWebViewController : public VeskViewController, public WebPanelScreen
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultLoadTimeLimit{60000};

    explicit FullPanelWebViewController(Actions actions = {}, QWidget* parent = nullptr);
    ~FullPanelWebViewController() override;

    // WebPanelScreen
    QWidget* view() override { return this; }
    QString url() const override { return m_url; }
    void setUrl(const QString& url) override;
    bool shouldHideAppOnNavigation() const override { return m_shouldHideAppOnNavigation; }
    void setShouldHideAppOnNavigation(bool hide) override { m_shouldHideAppOnNavigation = hide; }
    void setHeaderText(const QString& text) override;
    void setSubheaderText(const QString& text) override;

    QLabel* headerLabel() const { return m_headerLabel; }
    QLabel* subheaderLabel() const { return m_subheaderLabel; }
    // Made when the panel is first shown (null before).
    QWebEngineView* webview() const { return m_webview; }
    QToolButton* backArrowButton() const { return m_backArrow; }
    FullPanelWebView* rootView() const { return m_root; }
    // Whether the page was asked to load (after the first showing).
    bool isViewLoaded() const { return m_viewLoaded; }

    // The back arrow's action: toggles the panel, which closes it.
    void backArrow();

    // "<service address>/dashboard?token=<token>": the service's web
    // dashboard. The token only goes to the configured service address (see
    // BrowserTokenRule); when that is no http or https address, the web
    // application's address (none without one).
    static QUrl dashboardAddress(const std::function<QUrl()>& webAppAddress);

    // Tests shorten the load time limit; it applies to later loads.
    static void setLoadTimeLimit(std::chrono::milliseconds limit);

protected:
    void showEvent(QShowEvent* event) override;
    void viewDidAppear() override;

private:
    void makeWebView();
    void viewDidLoad();
    void loadPage(const QUrl& address);
    bool decideNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    bool followUp(const QUrl& url);
    void runOnMainThread(std::function<void()> work);
    void togglePanel();
    void hideWindow();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);

    Actions m_actions;
    QString m_url;
    bool m_shouldHideAppOnNavigation = true;
    bool m_hasInitializedPage = false;
    bool m_viewLoaded = false;

    FullPanelWebView* m_root = nullptr;
    QVBoxLayout* m_webLayout = nullptr;
    QLabel* m_headerLabel = nullptr;
    QLabel* m_subheaderLabel = nullptr;
    QToolButton* m_backArrow = nullptr;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_webview = nullptr;
    WebPanelPage* m_page = nullptr;
    QTimer* m_loadTimer = nullptr;
};
