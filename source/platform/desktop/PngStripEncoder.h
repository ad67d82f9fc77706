#pragma once

#include <QByteArray>
#include <QImage>

// Encodes an image as PNG on several threads at once: the rows are cut into
// strips, each strip is filtered and deflated by a thread of its own, and the
// strips are joined into the one zlib stream a PNG holds (every strip but the
// last ends on a byte boundary, and their checksums are combined). Any PNG
// reader reads the result; it is a little larger than a single-stream file of
// the same level. For images that are handed on at once and for large exports.
class PngStripEncoder
{
public:
    // zlib level 1 (fastest) to 9 (smallest). An empty array when the image is null.
    static QByteArray encode(const QImage& image, int level = 1);
};
