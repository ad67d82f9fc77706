#include "service/ui/signin/VeskAuthController.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/WindowServices.h"
#include "platform/Log.h"
#include "service/ServiceAddresses.h"
#include "service/SignInState.h"
#include "service/ui/signin/AuthWebPage.h"
#include "service/ui/signin/OrvaneSchemeHandler.h"

#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace {
const QString kLoginFailedDomain = QStringLiteral("Kivra.AuthController.loginFailed");

// What a log line may show of an address: no query, fragment or user part.
QString loggable(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

std::chrono::milliseconds& loadTimeLimit()
{
    static std::chrono::milliseconds limit = VeskAuthController::DefaultLoadTimeLimit;
    return limit;
}

// What went wrong with a load, for the log: the engine's error text and code,
// or the HTTP status the server answered with.
QString loadError(const QWebEngineLoadingInfo& info)
{
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return QStringLiteral("HTTP status %1").arg(info.errorCode());
    const QString text = info.errorString().isEmpty() ? QStringLiteral("error") : info.errorString();
    return QStringLiteral("%1 (%2)").arg(text).arg(info.errorCode());
}

// An HTTP error status: the server's own error page is no sign-in page.
bool isHttpError(const QWebEngineLoadingInfo& info)
{
    return info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() >= 400;
}

bool belongsInBrowser(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
           scheme == QLatin1String("mailto");
}
} // namespace

VeskAuthController::VeskAuthController(QWidget* parent)
    : VeskViewController(parent), m_address(ServiceAddresses::signInPageAddress(), QUrl::TolerantMode)
{
    // A profile of its own, kept in memory only: the "orvane" handler answers
    // this view alone, and nothing of the sign-in page stays on disk.
    m_profile = new QWebEngineProfile(this);
    OrvaneSchemeHandler::installOn(m_profile);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_webView = new QWebEngineView(this);
    m_page = new AuthWebPage(m_profile, m_webView);
    m_page->setBackgroundColor(Qt::transparent);
    m_webView->setPage(m_page);
    m_webView->setAttribute(Qt::WA_TranslucentBackground);
    layout->addWidget(m_webView, 0, 0);

    // The progress views lie over the web view.
    m_progressPanel = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(m_progressPanel);
    progressLayout->addStretch();
    m_progress = new QProgressBar(m_progressPanel);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 0);
    progressLayout->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_progressLabel = new QLabel(m_progressPanel);
    m_progressLabel->setAlignment(Qt::AlignCenter);
    progressLayout->addWidget(m_progressLabel);
    progressLayout->addStretch();
    m_progressOpacity = new QGraphicsOpacityEffect(m_progressPanel);
    m_progressOpacity->setOpacity(0.0);
    m_progressPanel->setGraphicsEffect(m_progressOpacity);
    m_progressPanel->hide();
    layout->addWidget(m_progressPanel, 0, 0);

    m_fade = new QPropertyAnimation(m_progressOpacity, "opacity", this);
    m_fade->setDuration(int(TransitionDuration.count()));
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_progressOpacity->opacity() <= 0.0)
            m_progressPanel->hide();
        if (m_showsPanel)
            m_webView->hide();
    });

    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(RetryDelay);
    connect(m_retryTimer, &QTimer::timeout, this, &VeskAuthController::retryAfterFailure);

    m_leaveTimer = new QTimer(this);
    m_leaveTimer->setSingleShot(true);
    m_leaveTimer->setInterval(LeaveProgressDelay);
    connect(m_leaveTimer, &QTimer::timeout, this, [this] { applyViews(false, true); });

    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    connect(m_loadTimer, &QTimer::timeout, this, [this] {
        loadFailed(m_address, QStringLiteral("no answer within %1 ms").arg(m_loadTimer->interval()));
        // Whatever the engine reports for the abandoned load is not handled again.
        m_webView->stop();
    });

    connect(m_page, &QWebEnginePage::loadingChanged, this, &VeskAuthController::onLoadingChanged);
    connect(m_page, &AuthWebPage::linkLeavingPage, this, &VeskAuthController::onLinkLeavingPage);

    loadSignInPage();
}

VeskAuthController::~VeskAuthController()
{
    endPending();
    disconnect(m_fade, nullptr, this, nullptr);
    // The page must go before the profile it was made with.
    delete std::exchange(m_webView, nullptr);
}

void VeskAuthController::loadSignInPage()
{
    Log::info(QStringLiteral("[login] loading the sign-in page %1").arg(loggable(m_address)));
    startLoadTimeLimit();
    m_webView->load(QWebEngineHttpRequest(m_address));
}

void VeskAuthController::setLoadTimeLimit(std::chrono::milliseconds limit)
{
    loadTimeLimit() = limit;
}

void VeskAuthController::startLoadTimeLimit()
{
    m_awaitingLoad = true;
    m_loadTimer->start(int(loadTimeLimit().count()));
}

void VeskAuthController::loadFailed(const QUrl& url, const QString& reason)
{
    m_loadTimer->stop();
    m_awaitingLoad = false;
    Log::warning(QStringLiteral("[login] the sign-in page did not load: %1: %2")
                     .arg(loggable(url.isEmpty() ? m_address : url), reason));
    m_failed = true;
    m_loadFailed = true;
    authInProgress(false, false);
}

void VeskAuthController::retryAfterFailure()
{
    m_failed = false;
    // From the origin, not from the cache.
    QWebEngineHttpRequest request(m_address);
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    Log::info(QStringLiteral("[login] loading the sign-in page again %1").arg(loggable(m_address)));
    startLoadTimeLimit();
    m_webView->load(request);
}

void VeskAuthController::showEvent(QShowEvent* event)
{
    VeskViewController::showEvent(event);
    if (!m_pending) {
        m_pending = true;
        SignInState::beginPending();
    }
    if (m_failed)
        m_retryTimer->start();
}

void VeskAuthController::hideEvent(QHideEvent* event)
{
    VeskViewController::hideEvent(event);
    // Hiding the window (the user went to the browser) keeps the sign-in
    // pending; hiding the screen itself ends it.
    if (!isVisibleTo(window()))
        endPending();
}

void VeskAuthController::endPending()
{
    if (!m_pending)
        return;
    m_pending = false;
    SignInState::endPending();
}

void VeskAuthController::authInProgress(bool inProgress, bool animated)
{
    if (inProgress)
        m_progressLabel->setText(QStringLiteral("Signing in..."));
    else
        m_progressLabel->setText(m_failed ? QStringLiteral("Sign in failed.")
                                          : QStringLiteral("Signing out..."));

    if (animated)
        transitionViews(inProgress);
    else
        updateViews(inProgress);

    if (m_failed)
        m_progress->setRange(0, 1);
    else
        m_progress->setRange(0, 0);
}

void VeskAuthController::transitionViews(bool inProgress)
{
    m_leaveTimer->stop();
    if (inProgress)
        applyViews(true, true);
    else
        m_leaveTimer->start();
}

void VeskAuthController::updateViews(bool inProgress)
{
    m_leaveTimer->stop();
    applyViews(inProgress, false);
}

void VeskAuthController::applyViews(bool inProgress, bool animated)
{
    // A page that failed to load has nothing to show: its place shows the
    // progress label ("Sign in failed.") instead.
    const bool panel = inProgress || m_loadFailed;
    m_showsPanel = panel;
    m_fade->stop();
    const double target = panel ? 1.0 : 0.0;
    if (panel)
        m_progressPanel->show();
    else
        m_webView->show();
    if (animated) {
        m_fade->setStartValue(m_progressOpacity->opacity());
        m_fade->setEndValue(target);
        m_fade->start();
        return;
    }
    m_progressOpacity->setOpacity(target);
    m_progressPanel->setVisible(panel);
    m_webView->setVisible(!panel);
}

double VeskAuthController::webViewOpacity() const
{
    return m_webView->isHidden() ? 0.0 : 1.0;
}

double VeskAuthController::progressOpacity() const
{
    return m_progressPanel->isHidden() ? 0.0 : m_progressOpacity->opacity();
}

bool VeskAuthController::isProgressAnimating() const
{
    return m_progress->minimum() == 0 && m_progress->maximum() == 0;
}

void VeskAuthController::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        if (!m_awaitingLoad || !m_loadTimer->isActive())
            startLoadTimeLimit();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (isHttpError(info)) {
            if (m_awaitingLoad)
                loadFailed(info.url(), loadError(info));
            break;
        }
        m_loadTimer->stop();
        m_awaitingLoad = false;
        m_loadFailed = false;
        Log::info(QStringLiteral("[login] the sign-in page loaded"));
        authInProgress(false, false);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // Once a load was given up (the time limit), its end is not news.
        if (m_awaitingLoad)
            loadFailed(info.url(), loadError(info));
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // Stopped: a navigation this view cancelled (a link for the browser,
        // an "orvane" address), not a failure.
        m_loadTimer->stop();
        m_awaitingLoad = false;
        break;
    }
}

void VeskAuthController::onLinkLeavingPage(const QUrl& url)
{
    m_failed = false;
    if (!belongsInBrowser(url)) {
        Log::info(QStringLiteral("[login] the sign-in page asked for a %1 address; not followed")
                      .arg(url.scheme()));
        return;
    }
    Log::info(QStringLiteral("[login] opening %1 in the browser").arg(loggable(url)));
    if (QDesktopServices::openUrl(url)) {
        WindowServices::shared().hideMainWindow();
        return;
    }
    // The browser is where the sign-in happens; without it the screen stays.
    Log::error(QStringLiteral("[login] failed!"));
    m_failed = true;
    authInProgress(false, false);
    AnalyticsReporter::shared().trackError({kLoginFailedDomain, 1, QString()}, {});
}
