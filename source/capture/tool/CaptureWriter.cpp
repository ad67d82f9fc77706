#include "capture/tool/CaptureWriter.h"

#include "platform/desktop/PngStripEncoder.h"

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
    // JPEG has no transparency: flatten onto black.
    QImage output = image;
    if (format == QLatin1String("jpg") && output.hasAlphaChannel())
        output = output.convertToFormat(QImage::Format_RGB32);
    // Encoded in memory first: image writers do not always notice a short
    // write, a plain write of known bytes does.
    QByteArray bytes;
    if (compression == Compression::Fast && format == QLatin1String("png")) {
        bytes = PngStripEncoder::encode(output, 1);
        if (bytes.isEmpty())
            return fail(QStringLiteral("the image could not be encoded as %1").arg(format));
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const int quality = format == QLatin1String("jpg") ? 90 : -1;
        if (!output.save(&buffer, format.toLatin1().constData(), quality))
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
