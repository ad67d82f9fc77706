#include "capture/tool/CaptureWriter.h"

#include "platform/desktop/PngStripEncoder.h"
#include "platform/desktop/UploadJpeg.h"

#include <QBuffer>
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
    // Encoded in memory first: image writers do not always notice a short
    // write, a plain write of known bytes does.
    QByteArray bytes;
    if (compression == Compression::Upload && jpeg) {
        bytes = UploadJpeg::encode(image);
    } else if (compression != Compression::Default && !jpeg) {
        bytes = PngStripEncoder::encode(image, compression == Compression::Fast ? 1 : 6);
    } else {
        // JPEG has no transparency: a file of the user's is flattened onto
        // black, and gets a finer JPEG than the upload's default.
        const QImage output =
            jpeg && image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const int quality = jpeg && compression == Compression::Default ? 90 : -1;
        if (!output.save(&buffer, jpeg ? "JPEG" : format.toLatin1().constData(), quality))
            bytes.clear();
    }
    if (bytes.isEmpty())
        return fail(QStringLiteral("the image could not be encoded as %1").arg(format));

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
