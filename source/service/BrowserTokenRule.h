#pragma once

#include <QString>
#include <QUrl>

// Decides whether the account's access token may travel in an address that is
// handed to the browser. Only the service the application talks to gets it:
// https on the configured service's host (the "baseurl" setting, else the
// default address), or any loopback host (the local service). Every other
// address opens without the token, so that a page on another host, or one of
// another server environment, never learns it.
class BrowserTokenRule
{
public:
    static bool mayCarryToken(const QUrl& address);

    // The address with "token=<token>" appended as its last query item, the
    // token percent-encoded as a query value. When the token is empty the
    // address is answered unchanged; when the address may not carry it, too,
    // and one log line names the host (never the token).
    static QUrl withToken(const QUrl& address, const QString& token);

    // "<name>=<value>" with the value percent-encoded as a query value.
    static QString queryItem(const QString& name, const QString& value);
};
