/*
 * Appends one encoded item to a URL's query and returns a changed copy: "a=1" plus b and "2+3"
 * gives "a=1&b=2%2B3".
 */
#include "service/APIQuery.h"

QUrl APIQuery::appending(const QUrl& url, const QString& name, const QString& value)
{
    const QString item = QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                         QString::fromLatin1(QUrl::toPercentEncoding(value));
    const QString existing = url.query(QUrl::FullyEncoded);
    QUrl appended = url;
    appended.setQuery(existing.isEmpty() ? item : existing + QLatin1Char('&') + item, QUrl::StrictMode);
    return appended;
}
