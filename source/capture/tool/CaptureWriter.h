#pragma once

#include <QImage>
#include <QString>

// Writes a capture in one piece: into a temporary file beside the target that
// replaces it only when every byte is written, so a failed write (a full disk,
// a size limit) leaves no partial image behind.
class CaptureWriter
{
public:
    static bool write(const QImage& image, const QString& path, const QString& format, QString* error);
};
