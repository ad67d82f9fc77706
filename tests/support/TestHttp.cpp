/*
 * Sends one HTTP request and blocks in a local event loop until the reply finishes or time runs
 * out, then returns status and body.
 */
#include "support/TestHttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

TestHttp::Answer TestHttp::send(const QString& method, const QUrl& url, const QByteArray& body,
                                const QByteArray& authorization, int timeoutMs)
{
    QNetworkAccessManager access;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!authorization.isEmpty())
        request.setRawHeader("authorization", authorization);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = access.sendCustomRequest(request, method.toUtf8(), body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Backstop one second after the transfer timeout (11 s by default), so the loop ends even
    // without finished.
    QTimer::singleShot(timeoutMs + 1000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    // With no HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    reply->deleteLater();
    return answer;
}
