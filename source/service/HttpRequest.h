#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// One HTTP request as the client builds it: address, method, ordered header
// fields (names matched without regard to case), body and time-out.
struct HttpRequest
{
    QUrl url;
    QString method; // empty means GET
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = 60000;
    // The sender tells the user itself why the service refused the request
    // (403, 422): the API client then shows none of its own notices for the
    // answer, nor the upgrade prompt.
    bool refusalToldBySender = false;

    QString effectiveMethod() const { return method.isEmpty() ? QStringLiteral("GET") : method; }
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Replaces every field of that name (any case) by one field.
    void setHeader(const QByteArray& name, const QByteArray& value);
};

// The head of an HTTP answer.
struct HttpResponse
{
    int statusCode = 0;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;
};
