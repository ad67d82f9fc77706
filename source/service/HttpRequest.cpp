/*
 * Finds and replaces header fields by name, ignoring case. Lookups return the first match, whereas
 * setHeader clears every match before adding its own.
 */
#include "service/HttpRequest.h"

namespace {
QByteArray findHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    for (const auto& field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    // An absent field and one with an empty value both read as empty bytes; hasHeader tells them
    // apart.
    return {};
}
} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    // The new field goes to the end, so replacing the first of three fields makes it the last.
    headers.removeIf(
        [&name](const auto& field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}
