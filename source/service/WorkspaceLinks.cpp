/*
 * Builds addresses of the web service and opens them in the browser. Each opening method ends in
 * openInBrowser, which checks the scheme and does the logging. openWithToken builds its address
 * with tokenAddress, openURLWithToken leaves the choice to BrowserTokenRule, and openAddress adds
 * nothing. The token is read from the current account on each call, so a sign-out takes effect at
 * once.
 */
#include "service/WorkspaceLinks.h"

#include "platform/Log.h"
#include "platform/desktop/DesktopOpener.h"
#include "service/BrowserTokenRule.h"
#include "service/ServiceAddresses.h"
#include "service/VeskAccountController.h"

#include <QUrl>

namespace {
bool openInBrowser(const QUrl& url)
{
    // Made before the checks so that the refusal, too, logs only this shortened form; the path
    // still appears in the log.
    const QString shown = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    // QUrl stores the scheme in lower case, so "HTTPS" passes this comparison as well.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        Log::warning(QStringLiteral("[workspace] not opening %1: only web addresses are opened").arg(shown));
        return false;
    }
    Log::info(QStringLiteral("[workspace] opening %1").arg(shown));
    if (DesktopOpener::openUrl(url))
        return true;
    Log::error(QStringLiteral("[workspace] the browser could not open %1").arg(shown));
    return false;
}

bool openInBrowser(const QString& address)
{
    return openInBrowser(QUrl(address, QUrl::TolerantMode));
}
} // namespace

QString WorkspaceLinks::addressWithToken(const QString& address, const QString& token)
{
    if (token.isEmpty())
        return address;
    // Both values go into one arg call, so a "%2" inside the address is not taken for a
    // placeholder. The address must not have a query yet, as "?" is added regardless.
    return QStringLiteral("%1?token=%2").arg(address, token);
}

QString WorkspaceLinks::tokenAddress(const QString& serviceAddress, const QString& token, const QString& path,
                                     const QStringList& params)
{
    // Expects a service address without a slash at its end; openWithToken strips any before
    // calling.
    const QString service = serviceAddress + QLatin1Char('/');
    QString address;
    if (token.isEmpty()) {
        address = service + path;
        // With the path "a?x=1" and the params "b=2" and "c=3" the result ends in "a?x=1&b=2&c=3";
        // with the path "a" it ends in "a?b=2&c=3".
        if (!params.isEmpty())
            address += (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                       params.join(QLatin1Char('&'));
        return address;
    }
    // The params follow redirect_to as separate items of the outer query. Token T, path p and
    // param a=1 give token=T, then redirect_to with the full address of p, then a=1.
    address = QStringLiteral("%1mac?token=%2&redirect_to=%3%4").arg(service, token, service, path);
    for (const QString& param : params)
        address += QLatin1Char('&') + param;
    return address;
}

bool WorkspaceLinks::openURLWithToken(const QString& address)
{
    // Only the service itself gets the session: an address on any other host
    // (a short-link or sharing host) opens without the token.
    return openInBrowser(BrowserTokenRule::withToken(QUrl(address, QUrl::TolerantMode), currentToken()));
}

bool WorkspaceLinks::openWithToken(const QString& path, const QStringList& params)
{
    QString service = ServiceAddresses::baseAddress();
    while (service.endsWith(QLatin1Char('/')))
        service.chop(1);
    return openInBrowser(tokenAddress(service, currentToken(), path, params));
}

bool WorkspaceLinks::openAddress(const QUrl& address)
{
    return openInBrowser(address);
}

QString WorkspaceLinks::currentToken()
{
    const auto account = VeskAccountController::sharedController().account();
    return account ? account->token() : QString();
}
