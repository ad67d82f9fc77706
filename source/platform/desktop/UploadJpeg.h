#pragma once

#include <QByteArray>
#include <QImage>

// The JPEG an upload sends of a picture: laid on white where it is
// transparent, at the image writer's default quality. The capture tool writes
// a capture that is uploaded as it is through this, and the upload of any
// other picture encodes through it too, so both give the same file.
class UploadJpeg
{
public:
    // Empty when the picture is null or could not be encoded.
    static QByteArray encode(const QImage& image);
};
