/*
 * Registers one scheme with the web engine and turns requests for either application scheme into a
 * signal instead of a load. Registration has to come before installOn, which attaches the handler
 * only to schemes the engine already knows.
 */
#include "service/ui/signin/WebPanelSchemeHandler.h"

#include "platform/Log.h"
#include "service/ui/signin/OrvaneSchemeHandler.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

bool WebPanelSchemeHandler::registerScheme()
{
    if (isSchemeRegistered())
        return true;
    QWebEngineUrlScheme scheme(KivraScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The register call returns nothing, so a second lookup tells whether the engine took the
    // scheme.
    if (!isSchemeRegistered()) {
        Log::warning(QStringLiteral("[web panel] the kivra scheme came too late for the web engine"));
        return false;
    }
    return true;
}

bool WebPanelSchemeHandler::isSchemeRegistered()
{
    return QWebEngineUrlScheme::schemeByName(KivraScheme).name() == KivraScheme;
}

WebPanelSchemeHandler* WebPanelSchemeHandler::installOn(QWebEngineProfile* profile)
{
    auto* handler = new WebPanelSchemeHandler(profile);
    if (OrvaneSchemeHandler::isSchemeRegistered())
        profile->installUrlSchemeHandler(OrvaneSchemeHandler::Scheme, handler);
    if (isSchemeRegistered())
        profile->installUrlSchemeHandler(KivraScheme, handler);
    return handler;
}

WebPanelSchemeHandler::WebPanelSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void WebPanelSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    // The address is copied out because the queued call runs after this method returns and must
    // not touch the job. With the handler as its context, that call is dropped if the handler is
    // destroyed first.
    const QUrl url = job->requestUrl();
    // Aborted: the page stays as it is, and the engine reports the navigation
    // as stopped, not failed.
    job->fail(QWebEngineUrlRequestJob::RequestAborted);
    QMetaObject::invokeMethod(
        this, [this, url] { Q_EMIT addressRequested(url); }, Qt::QueuedConnection);
}
