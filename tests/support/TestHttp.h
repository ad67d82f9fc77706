#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QUrl>

// Small blocking HTTP calls for test set-up against the local service (its test
// hooks). Every call has a time limit.
class TestHttp
{
public:
    struct Answer
    {
        int status = 0; // 0 when no HTTP answer came
        QByteArray body;
        QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    };

    static Answer send(const QString& method, const QUrl& url, const QByteArray& body = {},
                       const QByteArray& authorization = {}, int timeoutMs = 10000);
    static Answer get(const QUrl& url) { return send(QStringLiteral("GET"), url); }
    static Answer postJson(const QUrl& url, const QJsonDocument& body)
    {
        return send(QStringLiteral("POST"), url, body.toJson(QJsonDocument::Compact));
    }
};
