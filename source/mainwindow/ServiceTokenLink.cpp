/*
 * Builds a URL that carries the account token in its query, once both parts are present and
 * BrowserTokenRule accepts the parsed address. Each refusal is logged and gives nullopt.
 */
#include "mainwindow/ServiceTokenLink.h"

#include "platform/Log.h"
#include "service/BrowserTokenRule.h"

#include <QUrlQuery>

std::optional<QUrl> ServiceTokenLink::make(const QString& address, const QString& token)
{
    if (address.isEmpty() || token.isEmpty()) {
        Log::info(QStringLiteral("[organizations] no page to open: the %1 is missing")
                      .arg(address.isEmpty() ? QStringLiteral("address") : QStringLiteral("token")));
        return std::nullopt;
    }
    // Strict parsing makes a malformed address invalid instead of repairing it, so the rule below
    // judges the address exactly as given.
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !BrowserTokenRule::mayCarryToken(url)) {
        Log::warning(QStringLiteral("[organizations] not opening %1: it is not the service's address")
                         .arg(url.isValid() ? url.host() : QStringLiteral("an invalid address")));
        return std::nullopt;
    }
    // Starts from the query already there, so "?a=1" with the token "x+y" becomes
    // "?a=1&token=x%2By".
    QUrlQuery query(url);
    // Encoded here so that "+", "&", "=" and "#" in the token reach the page as they are.
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url;
}
