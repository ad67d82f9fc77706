#include "annotate/export/GifFrameQuantizer.h"
#include "support/TestEnvironment.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace {

struct Quantized
{
    QImage image;
    int colours = 0;
};

// The frame through the quantizer, and back to colours through its palette.
Quantized quantized(GifFrameQuantizer& quantizer, const QImage& frame)
{
    std::vector<uint8_t> indexes(size_t(frame.width()) * size_t(frame.height()) + 1, 0);
    std::vector<uint32_t> palette(GifFrameQuantizer::PaletteSize, 0);
    Quantized out;
    out.colours = quantizer.quantize(frame, indexes.data(), frame.width(), palette.data());
    out.image = QImage(frame.size(), QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const uint8_t index = indexes[size_t(y) * size_t(frame.width()) + size_t(x)];
            EXPECT_LT(index, out.colours);
            EXPECT_EQ(palette[index] >> 24, 0xffu) << "palette colours are opaque";
            out.image.setPixel(x, y, palette[index]);
        }
    return out;
}

int distinctColours(const QImage& frame)
{
    std::set<QRgb> colours;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            colours.insert(frame.pixel(x, y) & 0xffffff);
    return int(colours.size());
}

// Peak signal to noise over the three channels; 99 for identical pictures.
double psnr(const QImage& a, const QImage& b)
{
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                squares += double(d) * d;
        }
    const double mse = squares / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QImage frameOf(int w, int h, const std::function<QRgb(int, int)>& colour)
{
    QImage frame(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame.setPixel(x, y, colour(x, y));
    return frame;
}

// Something like a screenshot: a window bar with a gradient, lines of
// anti-aliased text in a few colours, and an annotation's soft red frame.
QImage screenshotLike()
{
    QImage frame(640, 360, QImage::Format_RGB32);
    frame.fill(QColor(250, 250, 250));
    QPainter painter(&frame);
    QLinearGradient bar(0, 0, 0, 40);
    bar.setColorAt(0, QColor(235, 236, 240));
    bar.setColorAt(1, QColor(200, 202, 210));
    painter.fillRect(0, 0, 640, 40, bar);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    const QColor inks[] = {QColor(20, 20, 20), QColor(30, 90, 200), QColor(120, 120, 120),
                           QColor(0, 140, 60)};
    for (int line = 0; line < 18; ++line) {
        painter.setPen(inks[line % 4]);
        painter.drawText(
            12, 62 + line * 16,
            QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, 0123456789 (%2)")
                .arg(line)
                .arg(line * 37));
    }
    painter.setPen(QPen(QColor(230, 40, 40), 5));
    painter.drawRoundedRect(QRectF(300.5, 120.5, 260, 150), 12, 12);
    return frame;
}

// A frame of the benchmark's moving test picture, with a soft annotation;
// `asGif`: first made a GIF by ffmpeg, as the benchmark's input is.
QImage testPictureFrame(bool asGif)
{
    QTemporaryDir folder;
    const QString gif = folder.filePath(QStringLiteral("in.gif"));
    const QString path = folder.filePath(QStringLiteral("frame.png"));
    const auto run = [](const QStringList& arguments) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error"} + arguments);
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
    };
    const QString source = QStringLiteral("testsrc=size=400x300:rate=10");
    const QStringList seventh{"-vf", "select=eq(n\\,7)", "-frames:v", "1", path};
    const bool made = asGif ? run({"-f", "lavfi", "-i", source, "-frames:v", "8", gif}) &&
                                  run(QStringList{"-i", gif} + seventh)
                            : run(QStringList{"-f", "lavfi", "-i", source} + seventh);
    if (!made)
        return {};
    QImage frame = QImage(path).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 40, 0), 4));
    painter.drawEllipse(QRectF(60.5, 40.5, 200, 120));
    return frame;
}

// The same frame through the ffmpeg filters' palette of the frame alone, no
// dithering: what the export is measured against.
QImage throughPaletteFilters(const QImage& frame)
{
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.png"));
    const QString out = folder.filePath(QStringLiteral("out.png"));
    if (!frame.save(in))
        return {};
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-loglevel", "error", "-i", in, "-vf",
                  "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                  "[b][p]paletteuse=new=1:dither=none",
                  out});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class GifFrameQuantizerTest : public KivraTest
{
};

// Frames of 256 colours or fewer come out exactly, whatever their size, and
// the alpha byte of a pixel does not count.
TEST_F(GifFrameQuantizerTest, FewColoursAreKeptExactly)
{
    struct Case
    {
        const char* name;
        QImage frame;
        int colours;
    };
    const Case cases[] = {
        {"one pixel", frameOf(1, 1, [](int, int) { return qRgb(12, 34, 56); }), 1},
        {"one row, odd width", frameOf(257, 1, [](int x, int) { return qRgb(x % 3 * 100, 0, 7); }), 3},
        {"one column", frameOf(1, 99, [](int, int y) { return qRgb(y, 255 - y, y / 2); }), 99},
        {"256 colours, odd size",
         frameOf(37, 23, [](int x, int y) { return qRgb((x * 23 + y) % 256, 255 - (x * 23 + y) % 256, 9); }),
         256},
        {"alpha bytes ignored",
         frameOf(31, 17, [](int x, int y) { return qRgba(200, x % 2 * 50, 90, (x + y) % 2 ? 0 : 255); }), 2},
    };
    GifFrameQuantizer quantizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quantized out = quantized(quantizer, c.frame);
        EXPECT_EQ(out.colours, c.colours);
        bool same = true;
        for (int y = 0; y < c.frame.height(); ++y)
            for (int x = 0; x < c.frame.width(); ++x)
                same = same && (out.image.pixel(x, y) & 0xffffff) == (c.frame.pixel(x, y) & 0xffffff);
        EXPECT_TRUE(same);
    }
}

// Frames of more colours get a full palette and stay close to their source,
// as close as the ffmpeg filters' palette of each frame without dithering
// leaves them (within half a decibel) — also past the colours counted exactly,
// and on the same quantizer after a frame of few colours.
TEST_F(GifFrameQuantizerTest, ManyColoursStayAsCloseAsThePaletteFiltersLeaveThem)
{
    struct Case
    {
        const char* name;
        QImage frame;
        int atLeastColours;
    };
    const Case cases[] = {
        {"gradient of 10000 colours",
         frameOf(100, 100, [](int x, int y) { return qRgb(x * 255 / 99, y * 255 / 99, 128); }), 10000},
        {"65536 colours", frameOf(256, 256, [](int x, int y) { return qRgb(x, y, (x ^ y) & 0xff); }), 65536},
        {"257 colours", frameOf(257, 3, [](int x, int) { return qRgb(x % 256, x == 256 ? 1 : 0, 0); }), 257},
        {"screenshot with text", screenshotLike(), 300},
        {"test picture with an annotation", testPictureFrame(false), 300},
        {"GIF of the test picture with an annotation", testPictureFrame(true), 257},
    };
    GifFrameQuantizer quantizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.frame.isNull()) << "ffmpeg could not make the frame";
        ASSERT_GE(distinctColours(c.frame), c.atLeastColours);
        const Quantized out = quantized(quantizer, c.frame);
        EXPECT_GT(out.colours, 200);
        const QImage filters = throughPaletteFilters(c.frame);
        ASSERT_FALSE(filters.isNull()) << "ffmpeg could not quantize the frame";
        const double ours = psnr(c.frame, out.image);
        const double theirs = psnr(c.frame, filters);
        std::printf("%s: %d colours, PSNR ours %.2f dB, palette filters %.2f dB\n", c.name,
                    distinctColours(c.frame), ours, theirs);
        EXPECT_GE(ours, theirs - 0.5);
        // A frame of few colours after it is still exact.
        EXPECT_EQ(quantized(quantizer, frameOf(5, 5, [](int x, int) { return qRgb(x, 2, 3); })).colours, 5);
    }
}
