#pragma once

#include <QString>
#include <QUrl>

// Query items the endpoints add to an address, after the items it already has.
// Name and value are percent-encoded whole, "+" included, so a service that
// reads "+" as a space still gets a time such as "...000+0000" as given.
class APIQuery
{
public:
    static QUrl appending(const QUrl& url, const QString& name, const QString& value);
};
