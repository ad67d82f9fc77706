/*
 * Routes each navigation of a panel page either to the profile's scheme handler or to the decision
 * callback. A link that asks for a new window gets a child page sharing the profile and callback,
 * which hands on its first real address as a clicked main-frame link and deletes itself.
 */
#include "service/ui/signin/WebPanelPage.h"

#include "service/ui/signin/OrvaneSchemeHandler.h"
#include "service/ui/signin/WebPanelSchemeHandler.h"

#include <utility>

WebPanelPage::WebPanelPage(QWebEngineProfile* profile, Decision decision, QObject* parent)
    : QWebEnginePage(profile, parent), m_decision(std::move(decision))
{
}

bool WebPanelPage::isApplicationScheme(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String(OrvaneSchemeHandler::Scheme) ||
           scheme == QLatin1String(WebPanelSchemeHandler::KivraScheme);
}

bool WebPanelPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (m_catchesNewWindow) {
        // A new window can start at about:blank, so that address is let through and the page keeps
        // waiting for the real one.
        if (url == QUrl(QStringLiteral("about:blank")))
            return true;
        deleteLater();
        // The application's schemes reach the scheme handler.
        if (isApplicationScheme(url))
            return true;
        if (m_decision)
            m_decision(url, NavigationTypeLinkClicked, true);
        return false;
    }
    // The scheme handler reports these; deciding here too would run them twice.
    if (isApplicationScheme(url))
        return true;
    return m_decision ? m_decision(url, type, isMainFrame) : false;
}

QWebEnginePage* WebPanelPage::createWindow(WebWindowType)
{
    auto* catcher = new WebPanelPage(profile(), m_decision, this);
    catcher->m_catchesNewWindow = true;
    return catcher;
}
