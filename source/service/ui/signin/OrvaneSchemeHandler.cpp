/*
 * Stops a web view's request for an "orvane" address and passes the address to the application's
 * URL command instead. The scheme is registered first, then installOn gives a profile its handler.
 * The engine calls requestStarted, which ends the request and queues dispatch; that drops the
 * address unless a sign-in is pending.
 */
#include "service/ui/signin/OrvaneSchemeHandler.h"

#include "foundation/CommandServices.h"
#include "platform/Log.h"
#include "service/SignInState.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

bool OrvaneSchemeHandler::registerScheme()
{
    if (isSchemeRegistered())
        return true;
    QWebEngineUrlScheme scheme(Scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The engine takes schemes until its first profile exists; later ones it
    // refuses (with a warning of its own).
    if (!isSchemeRegistered()) {
        Log::warning(QStringLiteral("[login] the orvane scheme came too late for the web engine"));
        return false;
    }
    return true;
}

bool OrvaneSchemeHandler::isSchemeRegistered()
{
    // For an unregistered name the engine returns a default scheme, whose name is empty.
    return QWebEngineUrlScheme::schemeByName(Scheme).name() == Scheme;
}

void OrvaneSchemeHandler::installOn(QWebEngineProfile* profile)
{
    if (!profile || profile->urlSchemeHandler(Scheme))
        return;
    profile->installUrlSchemeHandler(Scheme, new OrvaneSchemeHandler(profile));
}

OrvaneSchemeHandler::OrvaneSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void OrvaneSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    // Copied before fail(), after which the job may be deleted.
    const QUrl url = job->requestUrl();
    // Aborting leaves the page as it is; the engine reports the navigation as
    // stopped, not failed.
    job->fail(QWebEngineUrlRequestJob::RequestAborted);
    // With qApp as context the queued call still runs if the handler is gone by then.
    QMetaObject::invokeMethod(
        qApp, [url] { dispatch(url); }, Qt::QueuedConnection);
}

bool OrvaneSchemeHandler::dispatch(const QUrl& url)
{
    const QString command = url.host();
    if (!SignInState::isPending()) {
        Log::info(
            QStringLiteral("[login] ignored an orvane address with the command \"%1\": no sign-in is pending")
                .arg(command));
        return false;
    }
    Log::info(QStringLiteral("[login] handing on the orvane command \"%1\"").arg(command));
    CommandServices::shared().handleURL(url);
    return true;
}
