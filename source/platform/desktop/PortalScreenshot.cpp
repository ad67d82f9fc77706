#include "platform/desktop/PortalScreenshot.h"

#include "platform/desktop/PortalRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace {
// A screen picture is never larger than this many pixels (16K × 16K): a file
// that says it is larger is not read.
constexpr qint64 maximumPixels = qint64(16384) * 16384;
} // namespace

QImage PortalScreenshot::grab(bool interactive, QString* error, int limitMs, bool* declined)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = QStringLiteral("Kivra cannot read the screen: %1").arg(reason);
        return QImage();
    };
    const QVariantMap options{{QStringLiteral("interactive"), interactive},
                              {QStringLiteral("modal"), interactive}};
    const PortalRequest::Answer answer = PortalRequest::run(
        QLatin1String(interface), QStringLiteral("Screenshot"), {QString()}, options, limitMs);
    if (declined)
        *declined = answer.error.isEmpty() && answer.response == 1;
    if (!answer.succeeded())
        return fail(answer.reason());
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        return fail(QStringLiteral("the desktop portal named no picture file (\"%1\")").arg(uri.toString()));
    const QString path = uri.toLocalFile();
    QImageReader reader(path);
    const QSize size = reader.size();
    QImage image;
    if (size.isValid() && qint64(size.width()) * size.height() <= maximumPixels)
        image = reader.read();
    const QString readError = reader.errorString();
    // The picture is ours alone now; no copy of the screen is left behind.
    if (QFileInfo(path).isFile())
        QFile::remove(path);
    if (image.isNull())
        return fail(
            QStringLiteral("the picture from the desktop portal (%1) could not be read: %2")
                .arg(path, size.isValid() ? readError : QStringLiteral("it has no size or is too large")));
    return image.convertToFormat(QImage::Format_RGB32);
}

bool PortalScreenshot::isAvailable(QString* reason)
{
    return PortalRequest::interfaceVersion(QLatin1String(interface), reason) > 0;
}
