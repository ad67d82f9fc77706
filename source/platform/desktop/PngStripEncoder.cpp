#include "platform/desktop/PngStripEncoder.h"

#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Fewer rows than this per strip cost more in lost matches than they gain.
constexpr int kMinRowsPerStrip = 64;
constexpr int kMaxStrips = 16;
// Large IDAT chunks are legal; this keeps each one modest for streaming readers.
constexpr qsizetype kMaxChunkBytes = 1 << 20;

void appendChunk(QByteArray& png, const char type[4], const char* data, qsizetype size)
{
    uchar header[8];
    qToBigEndian<quint32>(quint32(size), header);
    std::copy(type, type + 4, header + 4);
    png.append(reinterpret_cast<const char*>(header), 8);
    png.append(data, size);
    uLong crc = crc32(0, header + 4, 4);
    // (zlib answers the initial value for a null buffer, so an empty chunk skips this.)
    if (size > 0)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(size));
    uchar trailer[4];
    qToBigEndian<quint32>(quint32(crc), trailer);
    png.append(reinterpret_cast<const char*>(trailer), 4);
}

uchar paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uchar(a);
    return pb <= pc ? uchar(b) : uchar(c);
}

// Whether a pixel is not fully opaque; for formats other than 32-bit ARGB,
// whether the format has alpha at all.
bool hasTranslucentPixel(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xff000000;
        for (int x = 0; x < image.width(); ++x)
            all &= pixels[x];
        if (qAlpha(all) != 255)
            return true;
    }
    return false;
}

// One row in PNG byte order (RGB or RGBA) from a 32-bit pixel row.
void unpackRow(const QImage& image, int y, bool alpha, uchar* out)
{
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int width = image.width();
    if (alpha) {
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = uchar(qRed(pixels[x]));
            out[1] = uchar(qGreen(pixels[x]));
            out[2] = uchar(qBlue(pixels[x]));
            out[3] = uchar(qAlpha(pixels[x]));
        }
    } else {
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = uchar(qRed(pixels[x]));
            out[1] = uchar(qGreen(pixels[x]));
            out[2] = uchar(qBlue(pixels[x]));
        }
    }
}

// Writes the filter byte and the filtered row; picks the filter whose output
// has the smallest sum of magnitudes, the usual choice of PNG writers.
void filterRow(const uchar* row, const uchar* above, qsizetype length, int bpp, uchar* candidates, uchar* out)
{
    uchar* none = candidates;
    uchar* sub = candidates + length;
    uchar* up = candidates + 2 * length;
    uchar* average = candidates + 3 * length;
    uchar* paethed = candidates + 4 * length;
    quint64 sums[5] = {};
    for (qsizetype i = 0; i < length; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= bpp ? above[i - bpp] : 0;
        const uchar x = row[i];
        none[i] = x;
        sub[i] = uchar(x - a);
        up[i] = uchar(x - b);
        average[i] = uchar(x - ((a + b) >> 1));
        paethed[i] = uchar(x - paeth(a, b, c));
        sums[0] += x < 128 ? x : 256 - x;
        sums[1] += sub[i] < 128 ? sub[i] : 256 - sub[i];
        sums[2] += up[i] < 128 ? up[i] : 256 - up[i];
        sums[3] += average[i] < 128 ? average[i] : 256 - average[i];
        sums[4] += paethed[i] < 128 ? paethed[i] : 256 - paethed[i];
    }
    int chosen = 0;
    for (int filter = 1; filter < 5; ++filter) {
        if (sums[filter] < sums[chosen])
            chosen = filter;
    }
    out[0] = uchar(chosen);
    std::copy(candidates + chosen * length, candidates + (chosen + 1) * length, out + 1);
}

struct Strip
{
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    QByteArray deflated;
    uLong adler = 0;
    qsizetype rawLength = 0;
    bool ok = false;
};

// Feeds the stream's input to zlib with the flush given, growing the output as
// it fills. True when zlib took it all (and, for Z_FINISH, ended the stream).
bool deflateInto(z_stream& stream, QByteArray& out, int flush)
{
    for (;;) {
        if (stream.avail_out == 0) {
            const qsizetype used = qsizetype(stream.total_out);
            out.resize(std::max<qsizetype>(out.size() * 2, 64 * 1024));
            stream.next_out = reinterpret_cast<Bytef*>(out.data()) + used;
            stream.avail_out = uInt(out.size() - used);
        }
        const int result = deflate(&stream, flush);
        if (result == Z_STREAM_END)
            return flush == Z_FINISH;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // Room left over means zlib has written all it had for this flush.
        if (flush != Z_FINISH && stream.avail_in == 0 && stream.avail_out > 0)
            return true;
    }
}

void encodeStrip(const QImage& image, bool alpha, int level, Strip& strip)
{
    const int bpp = alpha ? 4 : 3;
    const qsizetype length = qsizetype(image.width()) * bpp;
    std::vector<uchar> previous(static_cast<size_t>(length));
    std::vector<uchar> current(static_cast<size_t>(length));
    std::vector<uchar> candidates(size_t(length) * 5);
    // The filtered rows go to zlib a batch at a time: no strip is held whole.
    const int batchRows = std::max(1, int((256 * 1024) / (length + 1)));
    std::vector<uchar> filtered(size_t(length + 1) * size_t(std::min(batchRows, strip.rows)));

    z_stream stream{};
    // Raw deflate: the zlib header and checksum are written once for all strips.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    uLong adler = adler32(0, nullptr, 0);
    bool ok = true;
    if (strip.firstRow > 0)
        unpackRow(image, strip.firstRow - 1, alpha, previous.data());
    for (int row = 0; ok && row < strip.rows;) {
        const int rows = std::min(batchRows, strip.rows - row);
        for (int i = 0; i < rows; ++i, ++row) {
            const int y = strip.firstRow + row;
            unpackRow(image, y, alpha, current.data());
            filterRow(current.data(), y > 0 ? previous.data() : nullptr, length, bpp, candidates.data(),
                      filtered.data() + size_t(i) * size_t(length + 1));
            std::swap(previous, current);
        }
        const uInt bytes = uInt(size_t(length + 1) * size_t(rows));
        adler = adler32(adler, filtered.data(), bytes);
        strip.rawLength += bytes;
        stream.next_in = filtered.data();
        stream.avail_in = bytes;
        ok = deflateInto(stream, strip.deflated, Z_NO_FLUSH);
    }
    // A sync flush ends the strip on a byte boundary so the next one follows it directly.
    if (ok)
        ok = deflateInto(stream, strip.deflated, strip.last ? Z_FINISH : Z_SYNC_FLUSH);
    strip.adler = adler;
    strip.deflated.resize(qsizetype(stream.total_out));
    strip.ok = ok;
    deflateEnd(&stream);
}

} // namespace

QByteArray PngStripEncoder::encode(const QImage& source, int level)
{
    if (source.isNull())
        return {};
    // An image whose every pixel is opaque is stored without alpha, as RGB.
    const bool alpha = hasTranslucentPixel(source);
    // Straight (not premultiplied) 32-bit pixels, as PNG stores them; opaque
    // 32-bit pixels read the same in any of those formats.
    const bool opaque32 = source.format() == QImage::Format_RGB32 ||
                          source.format() == QImage::Format_ARGB32 ||
                          source.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage image = alpha      ? source.convertToFormat(QImage::Format_ARGB32)
                         : opaque32 ? source
                                    : source.convertToFormat(QImage::Format_RGB32);
    level = std::clamp(level, 1, 9);

    const int height = image.height();
    const int strips =
        std::clamp(std::min(QThread::idealThreadCount(), height / kMinRowsPerStrip), 1, kMaxStrips);
    std::vector<Strip> parts(static_cast<size_t>(strips));
    for (int i = 0; i < strips; ++i) {
        parts[size_t(i)].firstRow = int(qint64(height) * i / strips);
        parts[size_t(i)].rows = int(qint64(height) * (i + 1) / strips) - parts[size_t(i)].firstRow;
        parts[size_t(i)].last = i == strips - 1;
    }
    {
        std::vector<std::jthread> workers;
        workers.reserve(size_t(strips - 1));
        for (int i = 1; i < strips; ++i)
            workers.emplace_back(
                [&image, alpha, level, &part = parts[size_t(i)]] { encodeStrip(image, alpha, level, part); });
        encodeStrip(image, alpha, level, parts[0]);
    } // the workers are joined here

    QByteArray zlibStream;
    qsizetype total = 6;
    for (const Strip& part : parts) {
        if (!part.ok)
            return {};
        total += part.deflated.size();
    }
    zlibStream.reserve(total);
    // CMF: deflate with a 32 KiB window; FLG: the level hint and the check bits.
    zlibStream.append(char(0x78)).append(char(level == 1 ? 0x01 : 0x9c));
    uLong adler = adler32(0, nullptr, 0);
    for (const Strip& part : parts) {
        zlibStream.append(part.deflated);
        adler = adler32_combine(adler, part.adler, z_off_t(part.rawLength));
    }
    uchar checksum[4];
    qToBigEndian<quint32>(quint32(adler), checksum);
    zlibStream.append(reinterpret_cast<const char*>(checksum), 4);

    QByteArray png;
    png.reserve(zlibStream.size() + 128);
    png.append("\x89PNG\r\n\x1a\n", 8);
    uchar header[13];
    qToBigEndian<quint32>(quint32(image.width()), header);
    qToBigEndian<quint32>(quint32(height), header + 4);
    header[8] = 8;               // bits per sample
    header[9] = alpha ? 6 : 2;   // RGBA or RGB
    header[10] = header[11] = 0; // deflate, adaptive filtering
    header[12] = 0;              // not interlaced
    appendChunk(png, "IHDR", reinterpret_cast<const char*>(header), 13);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        uchar density[9];
        qToBigEndian<quint32>(quint32(image.dotsPerMeterX()), density);
        qToBigEndian<quint32>(quint32(image.dotsPerMeterY()), density + 4);
        density[8] = 1; // per metre
        appendChunk(png, "pHYs", reinterpret_cast<const char*>(density), 9);
    }
    for (qsizetype offset = 0; offset < zlibStream.size(); offset += kMaxChunkBytes)
        appendChunk(png, "IDAT", zlibStream.constData() + offset,
                    std::min(kMaxChunkBytes, zlibStream.size() - offset));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}
