#include "capture/tool/CaptureWriter.h"

#include "platform/desktop/PngStripEncoder.h"

#include <QBuffer>
#include <QPainter>
#include <QSaveFile>

#include <sys/xattr.h>

bool CaptureWriter::write(const QImage& image, const QString& path, const QString& format, QString* error,
                          Compression compression)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        return false;
    };
    const bool jpeg = format == QLatin1String("jpg");
    // JPEG has no transparency: flattened onto black, or onto white as the
    // upload lays a picture.
    QImage output = image;
    if (jpeg && output.hasAlphaChannel()) {
        if (compression == Compression::Upload) {
            QImage flat(output.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter(&flat).drawImage(0, 0, output);
            output = flat;
        } else {
            output = output.convertToFormat(QImage::Format_RGB32);
        }
    }
    // Encoded in memory first: image writers do not always notice a short
    // write, a plain write of known bytes does.
    QByteArray bytes;
    if (compression != Compression::Default && !jpeg) {
        bytes = PngStripEncoder::encode(output, compression == Compression::Fast ? 1 : 6);
        if (bytes.isEmpty())
            return fail(QStringLiteral("the image could not be encoded as %1").arg(format));
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A file of the user's gets a finer JPEG than the upload's default.
        const int quality = jpeg && compression == Compression::Default ? 90 : -1;
        if (!output.save(&buffer, jpeg ? "JPEG" : format.toLatin1().constData(), quality))
            return fail(QStringLiteral("the image could not be encoded as %1").arg(format));
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    // The mark by which the upload pipeline knows a screenshot; a file system
    // without extended attributes simply goes without it.
    static constexpr char ScreenCaptureAttribute[] = "user.kivra.isScreenCapture";
    static constexpr char Yes[] = "1";
    ::fsetxattr(file.handle(), ScreenCaptureAttribute, Yes, sizeof Yes - 1, 0);
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
