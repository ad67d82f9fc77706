#pragma once

#include <QImage>
#include <QString>

// Writes a capture in one piece: into a temporary file beside the target that
// replaces it only when every byte is written, so a failed write (a full disk,
// a size limit) leaves no partial image behind.
class CaptureWriter
{
public:
    enum class Compression
    {
        Default,
        // For an image that is handed on at once (the clipboard hand-over):
        // PNG of the fastest zlib level, encoded on several threads; a
        // slightly larger file.
        Fast,
        // For a capture Kivra uploads as it is: encoded as the upload encodes
        // a picture (JPEG of the default quality laid on white; PNG of the
        // default zlib level, on several threads).
        Upload,
    };
    static bool write(const QImage& image, const QString& path, const QString& format, QString* error,
                      Compression compression = Compression::Default);
};
