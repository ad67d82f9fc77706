/*
 * Compares the bytes received with the length the reply named, after ruling out replies where the
 * two need not agree.
 */
#include "platform/ReplyLength.h"

#include <QNetworkReply>
#include <QNetworkRequest>

bool ReplyLength::isCutShort(const QNetworkReply& reply, qint64 receivedBytes)
{
    // A HEAD answer and a 204 or 304 name a length but carry no body.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply.operation() == QNetworkAccessManager::HeadOperation || status == 204 || status == 304)
        return false;
    if (!reply.rawHeader("Content-Encoding").isEmpty())
        return false;
    const QVariant named = reply.header(QNetworkRequest::ContentLengthHeader);
    // Without a named length, as with a chunked body, there is nothing to compare.
    if (!named.isValid())
        return false;
    bool ok = false;
    const qint64 length = named.toLongLong(&ok);
    // With 1000 bytes named, 400 received is cut short and 1000 is not.
    return ok && length >= 0 && receivedBytes < length;
}

QString ReplyLength::cutShortText(const QNetworkReply& reply, qint64 receivedBytes)
{
    return QStringLiteral("the connection closed after %1 of %2 bytes")
        .arg(receivedBytes)
        .arg(reply.header(QNetworkRequest::ContentLengthHeader).toLongLong());
}
