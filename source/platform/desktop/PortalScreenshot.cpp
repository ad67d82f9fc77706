/*
 * Turns a portal Screenshot answer into an image by way of the picture file it names. grab() sends
 * the request and decodes the result; in between, takePicture() checks the answer, reads the file
 * into memory, deletes it and only then judges the bytes, so a picture rejected for its content is
 * removed too. Both signal failure by an empty result and word the reason through cannotRead().
 */
#include "platform/desktop/PortalScreenshot.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace {
// A screen picture is never larger than this many pixels (16K × 16K): a file
// that says it is larger is not read.
constexpr qint64 maximumPixels = qint64(16384) * 16384;
// Nor a file larger than such a picture stored without compression.
constexpr qint64 maximumFileBytes = maximumPixels * 4 + 1024 * 1024;

QString cannotRead(const QString& reason)
{
    return QStringLiteral("Kivra cannot read the screen: %1").arg(reason);
}
} // namespace

QVariantMap PortalScreenshot::options(bool interactive)
{
    return {{QStringLiteral("interactive"), interactive}, {QStringLiteral("modal"), interactive}};
}

QByteArray PortalScreenshot::takePicture(const PortalRequest::Answer& answer, QSize* size, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = cannotRead(reason);
        return QByteArray();
    };
    if (!answer.succeeded())
        return fail(answer.reason());
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        return fail(QStringLiteral("the desktop portal named no picture file (\"%1\")").arg(uri.toString()));
    const QString path = uri.toLocalFile();
    const QFileInfo info(path);
    QByteArray bytes;
    QString readError;
    // A symbolic link is neither read nor, further down, removed, since its target may be some
    // other file.
    if (!info.isFile() || info.isSymLink()) {
        readError = QStringLiteral("it is not a file");
    } else if (info.size() > maximumFileBytes) {
        readError = QStringLiteral("it is too large");
    } else {
        QFile file(path);
        // The read is capped as well, because the file could grow after its size was checked.
        if (file.open(QIODevice::ReadOnly))
            bytes = file.read(maximumFileBytes);
        else
            readError = file.errorString();
    }
    // The picture is ours alone now; no copy of the screen is left behind.
    if (info.isFile() && !info.isSymLink())
        QFile::remove(path);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Takes the size without decoding the pixels; an empty file gives an invalid size, which the
    // next test rejects.
    const QSize pictureSize = readError.isEmpty() ? reader.size() : QSize();
    // The product is taken in 64 bits: 70000 × 70000 is 4.9 billion and would overflow an int.
    // 16384 × 16384 just passes.
    if (readError.isEmpty() && (!pictureSize.isValid() || pictureSize.isEmpty() ||
                                qint64(pictureSize.width()) * pictureSize.height() > maximumPixels))
        readError = QStringLiteral("it is not a PNG picture of a size a screen has");
    if (!readError.isEmpty())
        return fail(QStringLiteral("the picture from the desktop portal (%1) could not be read: %2")
                        .arg(path, readError));
    if (size)
        *size = pictureSize;
    return bytes;
}

QImage PortalScreenshot::grab(bool interactive, QString* error, int limitMs, bool* declined)
{
    const PortalRequest::Answer answer = PortalRequest::run(
        QLatin1String(interface), QStringLiteral("Screenshot"), {QString()}, options(interactive), limitMs);
    // Written on success too, so the caller's old value does not survive the call.
    if (declined)
        *declined = answer.error.isEmpty() && answer.response == 1;
    const QByteArray png = takePicture(answer, nullptr, error);
    // takePicture() has already put the reason in `error`.
    if (png.isEmpty())
        return {};
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull()) {
        if (error)
            *error = cannotRead(QStringLiteral("the picture from the desktop portal could not be decoded"));
        return {};
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

bool PortalScreenshot::isAvailable(QString* reason)
{
    return PortalRequest::interfaceVersion(QLatin1String(interface), reason) > 0;
}
