/*
 * Checks that images and GIFs are exported with annotations drawn on them, at the right pixel
 * size, position and timing. Still images go through a bitmap renderer that takes a paint block;
 * GIFs are decoded, painted frame by frame and written again. The same red mark is painted in
 * points counted from the bottom left, and the tests look for it in pixels counted from the top.
 * GIF results are read back with Qt's own reader, so the check does not depend on the code under
 * test.
 */
#include "annotate/graphics/Image.h"
#include "annotate/export/GifImage.h"
#include "annotate/export/GifWriter.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage filled(int w, int h, QColor colour, double ratio = 1.0)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    // The ratio changes the size in points, not the pixels: 1440 × 900 at ratio 2 is 720 × 450
    // points.
    image.setDevicePixelRatio(ratio);
    return image;
}

// A red square 10 × 10 points, 20 points from the left and 10 from the bottom.
void paintMark(QPainter& painter)
{
    painter.fillRect(QRectF(20, 10, 10, 10), Qt::red);
}

struct GifFrame
{
    QImage image;
    int delay;
};

std::vector<GifFrame> readFrames(const QByteArray& data, int* loopCount = nullptr)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    std::vector<GifFrame> frames;
    QImage frame;
    // Reads until the reader has no further frame. The delay, in milliseconds, is taken right
    // after its frame and belongs to that frame.
    while (reader.read(&frame))
        frames.push_back({frame, reader.nextImageDelay()});
    if (loopCount)
        *loopCount = reader.loopCount();
    return frames;
}

// A GIF made by ImageMagick from frames of alternating grey with the delays
// given in centiseconds.
QByteArray makeGif(const QList<int>& delays, const QSize& size)
{
    // The folder and its files are deleted on return, so the result is read into memory before
    // that.
    QTemporaryDir folder;
    QStringList arguments;
    for (int i = 0; i < delays.size(); ++i) {
        const QString name = folder.filePath(QStringLiteral("f%1.png").arg(i));
        filled(size.width(), size.height(), i % 2 ? QColor(40, 40, 40) : QColor(200, 200, 200)).save(name);
        arguments << QStringLiteral("-delay") << QString::number(delays[i]) << name;
    }
    const QString output = folder.filePath(QStringLiteral("out.gif"));
    arguments << QStringLiteral("-loop") << QStringLiteral("0") << output;
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"), arguments);
    // A missing tool, a timeout or an error gives empty data, which the tests check before going
    // on.
    if (!convert.waitForFinished(110000) || convert.exitCode() != 0)
        return {};
    QFile file(output);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ImageTest : public KivraTest
{
};

TEST_F(ImageTest, RetinaCaptureRendersAtItsPixelsWithOrWithoutShadow)
{
    Image image(filled(1440, 900, Qt::blue, 2.0));
    // 72 points per inch times the ratio of 2.
    EXPECT_DOUBLE_EQ(image.PPI(), 144.0);
    EXPECT_EQ(image.size(), QSizeF(720, 450));

    const QImage plain = image.autoScaledBitmapRepWithBlock(paintMark);
    EXPECT_EQ(plain.size(), QSize(1440, 900));
    EXPECT_EQ(plain.deviceIndependentSize(), QSizeF(720, 450));
    // The mark lands in pixels, counted from the top: y = (450 - 20) * 2.
    EXPECT_EQ(plain.pixelColor(50, 860), QColor(Qt::red));
    // The mark is 20 pixels high and covers rows 860 to 879, so row 880 is background again.
    EXPECT_EQ(plain.pixelColor(50, 880), QColor(Qt::blue));

    image.setHasShadow(true);
    const QImage shadowed = image.autoScaledBitmapRepWithBlock(paintMark);
    // The shadow needs 4 points on each side, 8 pixels at ratio 2: 1440 + 16 = 1456 and 900 + 16 =
    // 916. The picture therefore starts at pixel (8, 8).
    EXPECT_EQ(shadowed.size(), QSize(1456, 916));
    EXPECT_EQ(shadowed.pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(shadowed.pixelColor(0, 0).alpha(), 0) << "the corner of the margin stays clear";
    EXPECT_GT(shadowed.pixelColor(4, 400).alpha(), 0) << "the shadow shows in the margin";

    Image oneToOne(filled(100, 50, Qt::green));
    oneToOne.setHasShadow(true);
    // At ratio 1 the same margin is 4 pixels a side, so 100 + 8 and 50 + 8. An empty block paints
    // nothing.
    EXPECT_EQ(oneToOne.autoScaledBitmapRepWithBlock({}).size(), QSize(108, 58));
}

TEST_F(ImageTest, ScalingAndCroppingChangeThePointSizeAndAnnounceIt)
{
    Image image(filled(1440, 900, Qt::blue, 2.0));
    int announcements = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        Image::ScaleChangedNotification, [&](const Notification& note) {
            // The notification centre is shared, so notices from other images are filtered out.
            if (note.object.value<QObject*>() == &image)
                ++announcements;
        });
    image.setScale(50);
    EXPECT_EQ(image.size(), QSizeF(360, 225));
    EXPECT_EQ(announcements, 1);
    // The scale is a percentage of the full size, not of the current one, so 100 undoes the
    // earlier 50.
    image.setScale(100);
    EXPECT_EQ(image.size(), QSizeF(720, 450));
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(image.image().size(), QSize(1440, 900)) << "scaling keeps the pixels";

    image.setHasShadow(true);
    image.setScale(80);
    image.cropToRect(QRectF(10, 10, 100, 50));
    EXPECT_EQ(image.size(), QSizeF(100, 50));
    // Cropping starts afresh: the cropped size counts as 100 percent, and the shadow is switched
    // off.
    EXPECT_EQ(image.scale(), 100);
    EXPECT_FALSE(image.hasShadow());
    EXPECT_DOUBLE_EQ(image.PPI(), 144.0);
    // Two more than before: the crop also resets the scale and the shadow, yet it does not
    // announce these separately.
    EXPECT_EQ(announcements, 4);
    // The observer refers to local variables and must be gone before they are.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ImageTest, AnimatedGifKeepsEveryFrameItsDelayAndLoopsForever)
{
    // Delays in hundredths of a second, as GIF stores them. The reader reports milliseconds, hence
    // the factor of 10 below.
    const QList<int> delays{10, 20, 5, 50, 10, 7, 30, 10, 15, 100, 3, 25};
    const QByteArray source = makeGif(delays, QSize(64, 48));
    ASSERT_FALSE(source.isEmpty()) << "ImageMagick could not make the fixture";
    auto gif = GifImage::initWithData(source);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->size(), QSizeF(64, 48));

    // The output is a GIF even though a PNG type is asked for.
    const QByteArray output = gif->annotatedGifForFileType(QStringLiteral("public.png"), paintMark);
    ASSERT_FALSE(output.isEmpty());
    ASSERT_TRUE(output.startsWith("GIF8"));
    int loops = -2;
    const auto frames = readFrames(output, &loops);
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_EQ(loops, -1) << "-1 is QImageReader's endless loop";
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].delay, delays[int(i)] * 10);
        EXPECT_EQ(frames[i].image.size(), QSize(64, 48));
        // In a frame 48 high the mark covers rows 28 to 37 and columns 20 to 29, so this pixel is
        // well inside it.
        const QColor mark = frames[i].image.pixelColor(25, 32);
        EXPECT_GT(mark.red(), 200);
        EXPECT_LT(mark.green(), 60);
        const QColor background = frames[i].image.pixelColor(5, 5);
        // Even frames are light and odd ones dark. The tolerance leaves room for the limited
        // palette.
        EXPECT_NEAR(background.green(), i % 2 ? 40 : 200, 12);
    }
}

// Frames are quantized several at a time: each must still come out in its
// place, with its own colours (a palette of its own) and its own delay.
TEST_F(ImageTest, ManyFramesKeepTheirOrderColoursAndDelays)
{
    // Stays within 0 to 255 for all 40 frames: frame 0 is (0, 255, 0) and frame 39 is (234, 60,
    // 163).
    const auto colourOf = [](int i) { return QColor(i * 6, 255 - i * 5, (i * 37) % 256); };
    constexpr int Count = 40;
    GifWriter writer;
    ASSERT_TRUE(writer.open(QSize(64, 48)));
    QImage frame(64, 48, QImage::Format_RGB32);
    for (int i = 0; i < Count; ++i) {
        frame.fill(colourOf(i));
        // One pixel takes the colour of the mirrored frame, so frame 0 also holds the colour of
        // frame 39. A palette or frame mixed up with another would show here.
        frame.setPixelColor(3, 3, colourOf(Count - 1 - i));
        // The delays run from 20 to 80 ms and repeat after seven frames, so neighbours always
        // differ.
        ASSERT_TRUE(writer.addFrame(frame, (i % 7 + 2) * 10));
    }
    const auto frames = readFrames(writer.finish());
    ASSERT_EQ(frames.size(), size_t(Count));
    for (int i = 0; i < Count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[size_t(i)].delay, (i % 7 + 2) * 10);
        // Two colours fit in a palette without loss, so the comparison can be exact.
        EXPECT_EQ(frames[size_t(i)].image.pixelColor(30, 20).rgb(), colourOf(i).rgb());
        EXPECT_EQ(frames[size_t(i)].image.pixelColor(3, 3).rgb(), colourOf(Count - 1 - i).rgb());
    }
    EXPECT_FALSE(writer.addFrame(frame, 10)) << "a finished writer takes no more frames";
}

TEST_F(ImageTest, StillGifGivesOneAnnotatedFrameAndBadInputGivesNothing)
{
    const QByteArray source = makeGif({0}, QSize(40, 30));
    ASSERT_FALSE(source.isEmpty());
    auto gif = GifImage::initWithData(source);
    ASSERT_TRUE(gif);
    const auto frames = readFrames(gif->annotatedGifForFileType({}, paintMark));
    ASSERT_EQ(frames.size(), 1u);
    // In a frame 30 high the mark covers rows 10 to 19.
    EXPECT_GT(frames[0].image.pixelColor(25, 15).red(), 200);

    // A correct signature followed by rubbish must fail as well, here and for the PNG below.
    EXPECT_FALSE(GifImage::initWithData("GIF89a not really"));
    EXPECT_FALSE(GifImage::initWithData({}));
    EXPECT_FALSE(Image::initWithData("\x89PNG\r\n\x1a\n broken"));
    Image empty;
    // An image without a picture gives a null result even when there is something to paint.
    EXPECT_TRUE(empty.autoScaledBitmapRepWithBlock(paintMark).isNull());
}
