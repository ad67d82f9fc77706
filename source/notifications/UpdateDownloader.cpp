/*
 * Downloads synchronously by spinning a local event loop until the reply finishes, writing each
 * chunk to a QSaveFile as it arrives. Write failures and the overall timer both abort the reply,
 * which ends the loop through finished. The outcome is then judged once, and only a result without
 * an error is committed to the path.
 */
#include "notifications/UpdateDownloader.h"

#include "platform/ReplyLength.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

UpdateDownloader::Result UpdateDownloader::download(const QUrl& url, const QString& path, int stallMs,
                                                    int overallMs)
{
    Result result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return result;
    }
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(stallMs);
    // Follows redirects, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    // Caps the unread data in memory at 1 MiB (1 << 20 bytes), whatever the size of the file.
    reply->setReadBufferSize(1 << 20);
    QEventLoop loop;
    QString writeError;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        // Only the first write error is kept, as the abort can be followed by more data.
        if (file.write(chunk) != chunk.size() && writeError.isEmpty()) {
            writeError = file.errorString();
            reply->abort();
        }
        result.bytes += chunk.size();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, reply, &QNetworkReply::abort);
    overall.start(overallMs);
    // If the reply had already finished, its quit would have come before exec and the loop would
    // not end.
    if (!reply->isFinished())
        loop.exec();
    // Takes what was still buffered at the finish. A failed write here surfaces in commit, as
    // QSaveFile remembers it.
    const QByteArray rest = reply->readAll();
    file.write(rest);
    result.bytes += rest.size();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The write error goes first: its abort also leaves the reply with a cancellation error, which
    // would hide the real cause.
    if (!writeError.isEmpty())
        result.error = QStringLiteral("cannot write %1: %2").arg(path, writeError);
    else if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    else if (status != 200)
        result.error = QStringLiteral("HTTP %1").arg(status);
    else if (ReplyLength::isCutShort(*reply, result.bytes))
        result.error = ReplyLength::cutShortText(*reply, result.bytes);
    delete reply;
    if (!result.error.isEmpty()) {
        // Drops the temporary file, so a file already at the path stays untouched.
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}
