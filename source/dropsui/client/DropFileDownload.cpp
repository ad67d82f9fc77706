/*
 * Fetches a web address into a QSaveFile while a local event loop keeps the calling thread
 * waiting. Arriving data is drained to the temporary file, a timer watches for an abort from other
 * threads, and the outcome is judged once the loop ends. The two atomics are the only state shared
 * between downloads: a counter that abandons those in progress and a flag that also refuses new
 * ones.
 */
#include "dropsui/client/DropFileDownload.h"

#include "foundation/URLs.h"
#include "platform/ReplyLength.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {
constexpr qint64 ReadBufferSize = 1024 * 1024;
constexpr int AbortCheckMs = 100;
// Each download remembers the value it started with and gives up once it differs, so a later
// download, starting from the new value, is unaffected.
std::atomic<quint64> abortGeneration{0};
std::atomic<bool> stopped{false};
} // namespace

void DropFileDownload::abortRunning()
{
    ++abortGeneration;
}

void DropFileDownload::stopForGood()
{
    stopped = true;
    abortRunning();
}

DropFileDownload::Result DropFileDownload::toFile(const QUrl& url, const QString& path, int idleTimeoutMs)
{
    Result result;
    // Read before anything else, so an abort that comes while the file is being opened is still
    // noticed by the first timer tick.
    const quint64 generation = abortGeneration.load();
    if (stopped) {
        result.error = QStringLiteral("the application is quitting");
        return result;
    }
    if (!url.isValid() ||
        (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
        result.error = QStringLiteral("not a web address: %1").arg(url.toString(QUrl::RemoveQuery));
        return result;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.writeFailed = true;
        result.error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return result;
    }

    QNetworkAccessManager access;
    QNetworkRequest request(url);
    request.setTransferTimeout(idleTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, URLs::userAgent());
    // Declared after the manager and therefore destroyed before it; the manager would otherwise
    // delete the reply first, as its child.
    const std::unique_ptr<QNetworkReply> reply(access.get(request));
    // Bounds the memory used: the reply holds at most 1 MiB until drain takes it, however large
    // the body is.
    reply->setReadBufferSize(ReadBufferSize);

    QString writeError;
    // Stops at the first failed or short write. The abort then ends the reply, which quits the
    // loop.
    auto drain = [&] {
        while (writeError.isEmpty() && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(ReadBufferSize);
            if (file.write(chunk) != chunk.size()) {
                writeError = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
                reply->abort();
            }
            result.bytes += chunk.size();
        }
    };
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        // Only a 2xx body is stored as it arrives, so the page of an error answer is not written.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300)
            drain();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool aborted = false;
    QTimer abortCheck;
    abortCheck.setInterval(AbortCheckMs);
    QObject::connect(&abortCheck, &QTimer::timeout, &loop, [&] {
        if (stopped || abortGeneration.load() != generation) {
            aborted = true;
            reply->abort();
        }
    });
    abortCheck.start();
    // A reply that finished already has emitted its signal, and the loop would then wait for a
    // quit that never comes.
    if (!reply->isFinished())
        loop.exec();
    abortCheck.stop();

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Takes what was still buffered when the reply finished; without it the tail of the body could
    // be missing.
    if (writeError.isEmpty() && reply->error() == QNetworkReply::NoError)
        drain();
    // The order matters: an abandoned download and a failed write both abort the reply, so its own
    // error would hide the real cause if it were checked first. The commit comes last, because it
    // replaces the target.
    if (aborted) {
        result.error = QStringLiteral("the download was abandoned");
    } else if (!writeError.isEmpty()) {
        result.writeFailed = true;
        result.error = writeError;
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else if (result.httpStatus < 200 || result.httpStatus >= 300) {
        result.error = QStringLiteral("HTTP status %1").arg(result.httpStatus);
    } else if (ReplyLength::isCutShort(*reply, result.bytes)) {
        result.error = ReplyLength::cutShortText(*reply, result.bytes);
    } else if (!file.commit()) {
        result.writeFailed = true;
        result.error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    } else {
        result.ok = true;
        return result;
    }
    file.cancelWriting();
    result.bytes = 0;
    return result;
}
