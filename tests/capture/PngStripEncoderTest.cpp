// The PNG encoder of the capture tool and of the annotation export: whatever
// the image, the file is well formed and a PNG reader gets back exactly its
// pixels, however the rows fall into strips.

#include "platform/desktop/PngStripEncoder.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// What strict readers check and lenient ones skip: the signature, every
// chunk's checksum, and IEND last.
bool wellFormed(const QByteArray& png)
{
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(png.constData());
    qsizetype offset = 8;
    QByteArray type;
    while (offset + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes + offset);
        if (offset + 12 + qsizetype(length) > png.size())
            return false;
        type = png.mid(offset + 4, 4);
        const uLong crc = crc32(0, bytes + offset + 4, uInt(length + 4));
        if (qFromBigEndian<quint32>(bytes + offset + 8 + length) != quint32(crc))
            return false;
        offset += 12 + qsizetype(length);
    }
    return offset == png.size() && type == "IEND";
}

// Noise, so every filter and the matches across strip boundaries are used,
// with flat bands that deflate to almost nothing.
QImage picture(QSize size, QImage::Format format, bool opaque = false)
{
    QImage image(size, format);
    QRandomGenerator random(size.width() * 7919 + size.height());
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const bool flat = (y / 16) % 3 == 0;
            const QRgb noise = opaque ? random.generate() | 0xff000000 : random.generate();
            row[x] = flat ? qRgba(30, 60, 90, 255) : noise;
        }
    }
    if (format == QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
    return image;
}

} // namespace

TEST(PngStripEncoderTest, ReadersGetBackExactlyThePixels)
{
    struct Case
    {
        const char* what;
        QSize size;
        QImage::Format format;
        int level;
        bool opaque = false;
    };
    const QList<Case> cases = {
        {"one pixel", {1, 1}, QImage::Format_RGB32, 1},
        {"one row", {333, 1}, QImage::Format_RGB32, 1},
        {"fewer rows than a strip", {50, 63}, QImage::Format_RGB32, 1},
        {"rows split unevenly into strips", {257, 1001}, QImage::Format_RGB32, 1},
        {"a screen", {1920, 1080}, QImage::Format_RGB32, 1},
        {"transparency", {129, 700}, QImage::Format_ARGB32, 1},
        {"premultiplied transparency", {64, 300}, QImage::Format_ARGB32_Premultiplied, 1},
        {"the smallest level", {300, 640}, QImage::Format_RGB32, 9},
        {"opaque pixels in a format with alpha", {200, 300}, QImage::Format_ARGB32_Premultiplied, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = picture(c.size, c.format, c.opaque);
        const QByteArray png = PngStripEncoder::encode(image, c.level);
        ASSERT_FALSE(png.isEmpty());
        EXPECT_TRUE(wellFormed(png));
        const QImage read = QImage::fromData(png, "PNG");
        ASSERT_EQ(read.size(), image.size());
        // Alpha is stored when some pixel is not opaque.
        const bool translucent = c.opaque ? false : image.hasAlphaChannel();
        EXPECT_EQ(read.hasAlphaChannel(), translucent);
        const QImage::Format compared = translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        EXPECT_EQ(read.convertToFormat(compared), image.convertToFormat(compared));
    }
    EXPECT_TRUE(PngStripEncoder::encode(QImage()).isEmpty());
}
