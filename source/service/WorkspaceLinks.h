#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Opens pages of the web service in the default browser with the signed-in
// user's access token in the address, so the page opens signed in. The
// addresses are used exactly as built, without percent-encoding. Only http and
// https addresses are opened. Log lines never carry the query (the token).
class WorkspaceLinks
{
public:
    // "<address>?token=<token>"; the address alone when there is no token.
    static QString addressWithToken(const QString& address, const QString& token);
    // "<service>/mac?token=<token>&redirect_to=<service>/<path>", then "&<param>"
    // for each further text. Without a token: "<service>/<path>" with the
    // further texts as its query.
    static QString tokenAddress(const QString& serviceAddress, const QString& token, const QString& path,
                                const QStringList& params = {});

    // The two above with the current account's access token and the service's
    // address (the "baseurl" setting, else the default address); false when
    // nothing was opened. openURLWithToken adds the token only to an address of
    // the configured service over https, or of a loopback host; any other
    // address opens as it is.
    static bool openURLWithToken(const QString& address);
    static bool openWithToken(const QString& path, const QStringList& params = {});

    // Opens an address that is already complete (an http or https one only),
    // logging it without its query; false when nothing was opened.
    static bool openAddress(const QUrl& address);

    // The current account's access token; empty when signed out.
    static QString currentToken();
};
