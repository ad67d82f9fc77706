#include "CaptureWriter.h"

#include <QBuffer>
#include <QSaveFile>

bool CaptureWriter::write(const QImage& image, const QString& path, const QString& format, QString* error)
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
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!output.save(&buffer, format.toLatin1().constData(), format == QLatin1String("jpg") ? 90 : -1))
        return fail(QStringLiteral("the image could not be encoded as %1").arg(format));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
