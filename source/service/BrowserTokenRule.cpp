/*
 * Adds the account token to an address on its way to the browser, once the address has passed a
 * scheme and host check. withToken asks mayCarryToken, which takes loopback hosts over http or
 * https and otherwise requires https on the host found in the settings. That host is read anew on
 * each such check, so a changed "baseurl" counts from the next call.
 */
#include "service/BrowserTokenRule.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "service/VSKAPIv5.h"

#include <QHostAddress>

namespace {
QString configuredServiceHost()
{
    const QVariant stored = UserDefaults::standard().objectForKey(QStringLiteral("baseurl"));
    const QString address = stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()
                                ? stored.toString()
                                : VSKAPIv5::DefaultServiceAddress;
    // A text without a scheme, such as "example.com/v1", parses as a bare path. The host is then
    // empty, and mayCarryToken accepts loopback addresses only.
    return QUrl(address).host().toLower();
}

bool isLoopbackHost(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

bool BrowserTokenRule::mayCarryToken(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString host = address.host().toLower();
    if (isLoopbackHost(host))
        return address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https");
    const QString service = configuredServiceHost();
    return address.scheme() == QLatin1String("https") && !service.isEmpty() && host == service;
}

QUrl BrowserTokenRule::withToken(const QUrl& address, const QString& token)
{
    if (token.isEmpty())
        return address;
    if (!mayCarryToken(address)) {
        Log::warning(
            QStringLiteral("[workspace] opening %1 without the account token: it is not the service's "
                           "address")
                .arg(address.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)));
        return address;
    }
    QUrl result = address;
    // Taken fully encoded so that escapes already in the query survive: "a=1" and token "x+y" give
    // "a=1&token=x%2By".
    QString query = address.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    result.setQuery(query + queryItem(QStringLiteral("token"), token), QUrl::StrictMode);
    return result;
}

QString BrowserTokenRule::queryItem(const QString& name, const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
}
