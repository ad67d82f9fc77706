#include "foundation/ui/images/RemoteImageLoader.h"

#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/images/ImageCropping.h"
#include "platform/ReplyLength.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QThreadPool>

#include <algorithm>

namespace {

// One network access manager for every thumbnail, on the main thread, with no
// account credentials attached; it goes with the application object.
QNetworkAccessManager* sharedAccess()
{
    static QPointer<QNetworkAccessManager> access;
    if (!access)
        access = new QNetworkAccessManager(QCoreApplication::instance());
    return access;
}

// Hands the image to the view on the main thread, unless the view is gone.
void deliver(const QPointer<QObject>& view, const RemoteImageLoader::ImageSetter& setter, const QImage& image)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [view, setter, image] {
            if (view)
                setter(image);
        },
        Qt::QueuedConnection);
}

// The body of an answer worth decoding: one that came whole with a success
// status. A transport failure (refused, cut, timed out), a body short of its
// named length or an error status brings none.
QByteArray wholeBody(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return {};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
        return {};
    const QByteArray body = reply->readAll();
    return ReplyLength::isCutShort(*reply, body.size()) ? QByteArray() : body;
}

// Failed addresses and when they may be asked again; main thread only.
struct Failure
{
    int count = 0;
    QElapsedTimer since;
    int backoffMs = 0;
};

QHash<QString, Failure>& failures()
{
    static QHash<QString, Failure> table;
    return table;
}

int remainingBackoff(const QString& address)
{
    const auto found = failures().constFind(address);
    if (found == failures().cend())
        return 0;
    return int(std::max<qint64>(0, found->backoffMs - found->since.elapsed()));
}

// Records one more failure; answers the time until the address may be asked again.
int recordFailure(const QString& address)
{
    Failure& failure = failures()[address];
    ++failure.count;
    failure.backoffMs = std::min(RemoteImageLoader::LongestBackoffMs,
                                 RemoteImageLoader::FirstBackoffMs << std::min(failure.count - 1, 6));
    failure.since.start();
    return failure.backoffMs;
}

void reportFailure(const QPointer<QObject>& view, const RemoteImageLoader::FailureHandler& failed,
                   const QString& address)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [view, failed, address] {
            const int retryAfter = recordFailure(address);
            if (view && failed)
                failed(retryAfter);
        },
        Qt::QueuedConnection);
}

bool isPlaceholder(const QImage& image)
{
    return image.width() <= RemoteImageLoader::PlaceholderSide &&
           image.height() <= RemoteImageLoader::PlaceholderSide;
}

} // namespace

void RemoteImageLoader::loadImageFrom(QLabel* view, const QUrl& url, const QString& cacheKey)
{
    QLabel* const label = view;
    loadImageFrom(view, url, cacheKey,
                  [label](const QImage& image) { label->setPixmap(QPixmap::fromImage(image)); });
}

void RemoteImageLoader::loadImageFrom(QObject* view, const QUrl& url, const QString& cacheKey,
                                      ImageSetter setter, FailureHandler failed)
{
    if (!view || !setter || !QCoreApplication::instance())
        return;
    const QPointer<QObject> target(view);
    const QString addressKey = url.toString(QUrl::FullyEncoded);
    const QImage cached = ImageCache::shared().getImageForKey(addressKey);
    if (!cached.isNull()) {
        deliver(target, setter, cached);
        return;
    }
    // Within the back-off of an earlier failure nothing is asked.
    if (const int wait = remainingBackoff(addressKey); wait > 0) {
        if (failed)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target, failed, wait] {
                    if (target)
                        failed(wait);
                },
                Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    QNetworkReply* const reply = sharedAccess()->get(request);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, target, setter, failed, addressKey, cacheKey] {
            reply->deleteLater();
            const QByteArray body = wholeBody(reply);
            if (body.isEmpty()) {
                reportFailure(target, failed, addressKey);
                return;
            }
            QThreadPool::globalInstance()->start([body, target, setter, failed, addressKey, cacheKey] {
                const QImage decoded = QImage::fromData(body);
                if (decoded.isNull() || isPlaceholder(decoded)) {
                    reportFailure(target, failed, addressKey);
                    return;
                }
                const QImage square = squareCropped(decoded);
                ImageCache::shared().setImage(square, addressKey);
                ImageCache::shared().setImage(square, cacheKey);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [addressKey] { failures().remove(addressKey); },
                    Qt::QueuedConnection);
                deliver(target, setter, square);
            });
        });
}

void RemoteImageLoader::forgetFailures(const QUrl& url)
{
    failures().remove(url.toString(QUrl::FullyEncoded));
}

int RemoteImageLoader::backoffRemainingMs(const QUrl& url)
{
    return remainingBackoff(url.toString(QUrl::FullyEncoded));
}
