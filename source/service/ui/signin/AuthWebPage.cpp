/*
 * Decides for each navigation whether the view loads it or linkLeavingPage carries it out, with
 * short-lived catcher pages passing new-window links into the same signal.
 */
#include "service/ui/signin/AuthWebPage.h"

#include "service/ui/signin/OrvaneSchemeHandler.h"

AuthWebPage::AuthWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool AuthWebPage::staysInView(const QUrl& url)
{
    return url.toString(QUrl::RemoveScheme).contains(QLatin1String("downloads"));
}

bool AuthWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (m_catchesNewWindow) {
        if (url == QUrl(QStringLiteral("about:blank")))
            return true;
        Q_EMIT linkLeavingPage(url);
        // Deferred, because the engine is still inside its call to this page.
        deleteLater();
        return false;
    }
    if (url.scheme() == QLatin1String(OrvaneSchemeHandler::Scheme))
        return true;
    // Frames inside the page (their content cannot take the view elsewhere)
    // load as the page asks.
    if (!isMainFrame || staysInView(url))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    Q_EMIT linkLeavingPage(url);
    return false;
}

QWebEnginePage* AuthWebPage::createWindow(WebWindowType)
{
    // Nothing shows the catcher; its signal is chained to this page's, so listeners need to
    // connect only once.
    auto* catcher = new AuthWebPage(profile(), this);
    catcher->m_catchesNewWindow = true;
    connect(catcher, &AuthWebPage::linkLeavingPage, this, &AuthWebPage::linkLeavingPage);
    return catcher;
}
