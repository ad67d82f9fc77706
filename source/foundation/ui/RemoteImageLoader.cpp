#include "RemoteImageLoader.h"

#include "ImageCache.h"
#include "ImageCropping.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QThreadPool>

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

// True when the answer came whole, whatever its status: a transport failure
// (refused, cut, timed out) brings no body worth decoding.
bool cameWhole(const QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return true;
    // Error statuses (4xx, 5xx) are answers that arrived whole.
    const bool httpAnswer =
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError) ||
        error == QNetworkReply::ProtocolInvalidOperationError;
    return httpAnswer && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

void RemoteImageLoader::loadImageFrom(QLabel* view, const QUrl& url, const QString& cacheKey)
{
    QLabel* const label = view;
    loadImageFrom(view, url, cacheKey,
                  [label](const QImage& image) { label->setPixmap(QPixmap::fromImage(image)); });
}

void RemoteImageLoader::loadImageFrom(QObject* view, const QUrl& url, const QString& cacheKey,
                                      ImageSetter setter)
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

    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    QNetworkReply* const reply = sharedAccess()->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, target, setter, addressKey, cacheKey] {
        reply->deleteLater();
        if (!target || !cameWhole(reply))
            return;
        const QByteArray body = reply->readAll();
        if (body.isEmpty())
            return;
        QThreadPool::globalInstance()->start([body, target, setter, addressKey, cacheKey] {
            const QImage decoded = QImage::fromData(body);
            if (decoded.isNull())
                return;
            const QImage square = squareCropped(decoded);
            ImageCache::shared().setImage(square, addressKey);
            ImageCache::shared().setImage(square, cacheKey);
            deliver(target, setter, square);
        });
    });
}
