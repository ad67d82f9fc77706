/*
 * Builds a header with a back arrow at once, and the web view below it only at the first show.
 * That first show loads m_url, or the dashboard address when it is empty; later shows reload what
 * is there, with a timer stopping loads that take too long. Main-frame navigations pass through
 * decideNavigation, which lets the panel's own load through and hands the rest to followUp. The
 * results of followUp that close the panel or hide the window are queued, so that they run after
 * the engine's call has returned.
 */
#include "service/ui/signin/FullPanelWebViewController.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/CommandServices.h"
#include "foundation/WindowServices.h"
#include "foundation/ui/windows/FullPanelWebView.h"
#include "platform/Log.h"
#include "service/BrowserTokenRule.h"
#include "service/ServiceAddresses.h"
#include "service/VSKAPIv5.h"
#include "service/ui/signin/WebPanelPage.h"
#include "service/ui/signin/WebPanelSchemeHandler.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace {
const QString kOpenedEvent = QStringLiteral("user_achievements_opened");
const QString kDashboardPath = QStringLiteral("/dashboard");

// What a log line may show of an address: no query, fragment or user part.
QString loggable(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

bool isWebAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Content a frame inside the page may load by itself.
bool isFrameContent(const QUrl& url)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("about"), QStringLiteral("data"),
                                        QStringLiteral("blob")};
    return schemes.contains(url.scheme());
}

// The flyout command, in either of the application's schemes, anywhere in
// the address's text.
bool mentionsFlyout(const QString& text)
{
    return text.contains(QLatin1String("orvane://flyout")) || text.contains(QLatin1String("kivra://flyout"));
}

// One limit shared by all panels, kept in a function static. A new value counts from the next load
// or reload; a timer already running keeps its old interval.
std::chrono::milliseconds& loadTimeLimit()
{
    static std::chrono::milliseconds limit = FullPanelWebViewController::DefaultLoadTimeLimit;
    return limit;
}
} // namespace

FullPanelWebViewController::FullPanelWebViewController(Actions actions, QWidget* parent)
    : VeskViewController(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("FullPanelWebViewController"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_root = new FullPanelWebView(this);
    m_root->setObjectName(QStringLiteral("FullPanelWebView"));
    outer->addWidget(m_root);

    auto* layout = new QVBoxLayout(m_root);
    layout->setContentsMargins(12, 10, 12, 0);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_backArrow = new QToolButton(m_root);
    m_backArrow->setObjectName(QStringLiteral("backArrow"));
    m_backArrow->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_backArrow->setAutoRaise(true);
    m_backArrow->setToolTip(tr("Back"));
    m_backArrow->setAccessibleName(tr("Back"));
    connect(m_backArrow, &QToolButton::clicked, this, &FullPanelWebViewController::backArrow);
    header->addWidget(m_backArrow, 0, Qt::AlignTop);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_headerLabel = new QLabel(m_root);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    QFont headerFont = m_headerLabel->font();
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.15);
    headerFont.setBold(true);
    m_headerLabel->setFont(headerFont);
    m_subheaderLabel = new QLabel(m_root);
    m_subheaderLabel->setObjectName(QStringLiteral("subheaderLabel"));
    titles->addWidget(m_headerLabel);
    titles->addWidget(m_subheaderLabel);
    header->addLayout(titles, 1);
    layout->addLayout(header);
    // Kept so that makeWebView can add the view under the header later.
    m_webLayout = layout;

    // Stopping the view is reported back as LoadStoppedStatus, so a timeout ends in
    // onLoadingChanged like other loads do. The address is logged through loggable() because its
    // query may hold the account token.
    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    connect(m_loadTimer, &QTimer::timeout, this, [this] {
        if (!m_webview)
            return;
        Log::warning(QStringLiteral("[web panel] %1 did not load within %2 ms; stopped")
                         .arg(loggable(m_webview->url()))
                         .arg(m_loadTimer->interval()));
        m_webview->stop();
    });
}

// m_profile is a child of this object and would otherwise be destroyed with the other children, in
// an order not chosen here. The page is a child of the view and goes with it.
FullPanelWebViewController::~FullPanelWebViewController()
{
    // The page must go before the profile it was made with.
    delete std::exchange(m_webview, nullptr);
}

// Loads nothing by itself: the address is used by viewDidLoad at the first show. Clearing the flag
// gives the next main-frame decision a free pass.
void FullPanelWebViewController::setUrl(const QString& url)
{
    m_url = url;
    m_hasInitializedPage = false;
}

void FullPanelWebViewController::setHeaderText(const QString& text)
{
    m_headerLabel->setText(text);
}

void FullPanelWebViewController::setSubheaderText(const QString& text)
{
    m_subheaderLabel->setText(text);
}

void FullPanelWebViewController::setLoadTimeLimit(std::chrono::milliseconds limit)
{
    loadTimeLimit() = limit;
}

void FullPanelWebViewController::showEvent(QShowEvent* event)
{
    VeskViewController::showEvent(event);
    if (!m_viewLoaded)
        viewDidLoad();
    else
        viewDidAppear();
}

void FullPanelWebViewController::makeWebView()
{
    // Made in the window that shows it: a web view moved to another window
    // after it was made does not paint there.
    //
    // Kept in memory only, with a handler of its own for the application's
    // schemes: the sign-in view's handler hands addresses on only during a
    // sign-in, and what a page of this panel may run is decided here.
    m_profile = new QWebEngineProfile(this);
    WebPanelSchemeHandler* schemes = WebPanelSchemeHandler::installOn(m_profile);
    // Addresses in the application's schemes that reach the handler are judged like a link clicked
    // in the main frame. The returned decision is not used here; what matters is what followUp
    // sets going.
    connect(schemes, &WebPanelSchemeHandler::addressRequested, this, [this](const QUrl& url) {
        decideNavigation(url, QWebEnginePage::NavigationTypeLinkClicked, true);
    });

    m_webview = new QWebEngineView(m_root);
    m_webview->setObjectName(QStringLiteral("webview"));
    m_page = new WebPanelPage(
        m_profile,
        [this](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
            return decideNavigation(url, type, isMainFrame);
        },
        m_webview);
    // The panel's own background shows through until the page paints.
    m_page->setBackgroundColor(Qt::transparent);
    m_webview->setPage(m_page);
    m_webview->setAttribute(Qt::WA_TranslucentBackground);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &FullPanelWebViewController::onLoadingChanged);
    m_webLayout->addWidget(m_webview, 1);
    // Made while the panel is being shown: its children are shown already.
    m_webview->show();
}

void FullPanelWebViewController::viewDidLoad()
{
    m_viewLoaded = true;
    makeWebView();
    AnalyticsReporter::shared().trackEvent(kOpenedEvent, {}, QString());
    // The built address is stored in m_url, token included if it got one, so m_url must not be
    // logged without loggable().
    if (m_url.isEmpty()) {
        m_url = dashboardAddress(m_actions.webAppAddress).toString(QUrl::FullyEncoded);
        m_hasInitializedPage = false;
    }
    // Strict mode rejects malformed text where the default would try to repair it. The scheme is
    // checked as well, because a relative text such as "dashboard" is a valid QUrl but nothing the
    // view could load.
    const QUrl address(m_url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty()) {
        Log::info(QStringLiteral("[web panel] no address to load"));
        return;
    }
    loadPage(address);
}

// An empty view address means the first show found nothing to load, so there is nothing to reload.
// The reload gets past decideNavigation by its type, without touching m_hasInitializedPage.
void FullPanelWebViewController::viewDidAppear()
{
    if (!m_webview || m_webview->url().isEmpty())
        return;
    m_loadTimer->start(int(loadTimeLimit().count()));
    m_webview->reload();
}

void FullPanelWebViewController::loadPage(const QUrl& address)
{
    Log::info(QStringLiteral("[web panel] loading %1").arg(loggable(address)));
    m_loadTimer->start(int(loadTimeLimit().count()));
    m_webview->load(QWebEngineHttpRequest(address));
}

// The timer is started by loadPage and viewDidAppear, not on LoadStartedStatus, so navigations the
// page begins itself run without a limit.
void FullPanelWebViewController::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_loadTimer->stop();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_loadTimer->stop();
        Log::warning(QStringLiteral("[web panel] %1 did not load (%2)")
                         .arg(loggable(info.url()))
                         .arg(info.errorCode()));
        break;
    }
}

// Answers an empty QUrl when the service address is unusable and no webAppAddress was given;
// viewDidLoad then loads nothing.
QUrl FullPanelWebViewController::dashboardAddress(const std::function<QUrl()>& webAppAddress)
{
    QUrl address(ServiceAddresses::baseAddress().trimmed(), QUrl::StrictMode);
    if (!address.isValid() || !isWebAddress(address) || address.host().isEmpty()) {
        Log::info(QStringLiteral("[web panel] the service address is no web address; showing the web app"));
        return webAppAddress ? webAppAddress() : QUrl();
    }
    // Trailing slashes are cut so that the join has exactly one: "/app//" becomes
    // "/app/dashboard", and an empty path becomes "/dashboard". Any query or fragment of the base
    // address is dropped.
    QString path = address.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    address.setPath(path + kDashboardPath);
    address.setQuery(QString());
    address.setFragment(QString());
    const QString token = VSKAPIv5::shared().token();
    if (token.isEmpty())
        return address;
    // The token goes only to addresses the rule accepts; for others the dashboard is still loaded,
    // just without it.
    if (!BrowserTokenRule::mayCarryToken(address)) {
        Log::warning(QStringLiteral("[web panel] %1 gets no token: it is not the service's address")
                         .arg(loggable(address)));
        return address;
    }
    // Encoded by hand because QUrlQuery leaves a plus sign as it is, and servers commonly read
    // that as a space: "a+b" is sent as "a%2Bb".
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    address.setQuery(query);
    return address;
}

// The order of the checks matters. Frames are settled first, so they cannot use up the free pass
// meant for the page. Redirects and reloads come next, so a redirect of the first load is not
// taken for a link. Traced: the first load sets m_hasInitializedPage and passes, its redirect
// passes by type, and a link clicked afterwards goes to followUp.
bool FullPanelWebViewController::decideNavigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                                  bool isMainFrame)
{
    if (!isMainFrame) {
        if (isFrameContent(url))
            return true;
        Log::info(QStringLiteral("[web panel] a frame asked for a %1 address; refused").arg(url.scheme()));
        return false;
    }
    // The page's own load: its first decision, and the redirects and reloads
    // of what is shown.
    if (type == QWebEnginePage::NavigationTypeRedirect || type == QWebEnginePage::NavigationTypeReload)
        return true;
    if (!m_hasInitializedPage) {
        m_hasInitializedPage = true;
        return true;
    }
    if (url.isEmpty())
        return true;
    return followUp(url);
}

bool FullPanelWebViewController::followUp(const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    if (isWebAddress(url)) {
        Log::info(QStringLiteral("[web panel] opening %1 in the browser").arg(loggable(url)));
        const bool opened =
            m_actions.openInBrowser ? m_actions.openInBrowser(url) : QDesktopServices::openUrl(url);
        if (!opened)
            Log::warning(QStringLiteral("[web panel] the browser did not open %1").arg(loggable(url)));
        if (mentionsFlyout(text))
            runOnMainThread([this] { togglePanel(); });
        else if (m_shouldHideAppOnNavigation)
            runOnMainThread([this] { hideWindow(); });
        return true;
    }
    // Whichever scheme the page used, and whatever else its address held, the command handler
    // receives one fixed address. Nothing the page wrote is passed on.
    if (WebPanelPage::isApplicationScheme(url) && mentionsFlyout(text)) {
        Log::info(QStringLiteral("[web panel] %1://flyout: opening the main window").arg(url.scheme()));
        runOnMainThread([this] {
            CommandServices::shared().handleURL(QUrl(QStringLiteral("orvane://flyout")));
            togglePanel();
        });
        return false;
    }
    // Names only the scheme and, for a command, the host; the path and query stay out of the log.
    const QString what = WebPanelPage::isApplicationScheme(url)
                             ? QStringLiteral("the %1 command \"%2\"").arg(url.scheme(), url.host())
                             : QStringLiteral("a %1 address")
                                   .arg(url.scheme().isEmpty() ? QStringLiteral("relative") : url.scheme());
    Log::info(QStringLiteral("[web panel] the page asked for %1; refused").arg(what));
    return false;
}

void FullPanelWebViewController::runOnMainThread(std::function<void()> work)
{
    // Queued even on the main thread: the follow-ups take this panel out of
    // its window, which must not happen inside the engine's own call.
    QPointer<FullPanelWebViewController> self(this);
    // The work holds a bare pointer to the panel, so the QPointer is tested right before it runs;
    // if the panel was destroyed in the meantime the work is dropped.
    QMetaObject::invokeMethod(
        qApp,
        [self, work = std::move(work)] {
            if (self)
                work();
        },
        Qt::QueuedConnection);
}

// A click on the arrow does not come from inside the engine, so on the main thread the panel can
// be closed at once, without the queue.
void FullPanelWebViewController::backArrow()
{
    if (QThread::currentThread() == qApp->thread()) {
        togglePanel();
        return;
    }
    runOnMainThread([this] { togglePanel(); });
}

void FullPanelWebViewController::togglePanel()
{
    if (m_actions.togglePanel)
        m_actions.togglePanel();
}

void FullPanelWebViewController::hideWindow()
{
    if (m_actions.hideWindow)
        m_actions.hideWindow();
    else
        WindowServices::shared().hideMainWindow();
}
