// Thumbnails of real files: a video's first frame decoded in process, images
// through the reader, and files that give none (a pipe named like a video
// among them, which must not hold the decoder); a large file that is no image is not
// read into memory.
#include "dropsui/client/KivraThumbnailGenerator.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// True only when ffmpeg started, ended within 60 seconds, did not crash and returned 0. Without
// ffmpeg on the PATH waitForFinished fails, and the calling test stops at its ASSERT. "-nostdin"
// keeps it from waiting for input and "-y" from asking before it overwrites.
bool runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// The highest resident size the process has reached so far, which Linux reports in kilobytes. It
// never falls, so only a difference between two calls tells something.
long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

class KivraThumbnailGeneratorTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder->isValid());
    }
    QString path(const QString& name) const { return folder->filePath(name); }

    // Made anew in SetUp and removed from disk with the fixture, so files of one test are not seen
    // by the next.
    std::unique_ptr<QTemporaryDir> folder;
};

TEST_F(KivraThumbnailGeneratorTest, VideoFirstFrameIsCroppedToItsCentreAndFitted)
{
    // Blue bands left and right of a green centre square of 1080 x 1080.
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    // The square starts at (1920 - 1080) / 2 = 420, which leaves 420 blue columns on each side.
    QPainter(&frame).fillRect(420, 0, 1080, 1080, Qt::green);
    ASSERT_TRUE(frame.save(path("frame.png")));
    // The still picture is looped for 0.2 s at 10 frames a second, about two frames, which is
    // enough for a first frame to decode.
    ASSERT_TRUE(runFfmpeg({"-loop", "1", "-i", path("frame.png"), "-t", "0.2", "-r", "10", "-c:v", "mpeg4",
                           "-q:v", "2", "-pix_fmt", "yuv420p", path("wide.mp4")}));

    const QImage thumbnail = KivraThumbnailGenerator::thumbnailFrom(QUrl::fromLocalFile(path("wide.mp4")));
    ASSERT_EQ(thumbnail.size(), QSize(284, 284));
    // Each point lies two pixels inside a corner of the 284 x 284 result (283 - 2 = 281), where a
    // blue band would show if the sides were not cut. The loose colour limits leave room for
    // losses in the video coding.
    for (const QPoint corner : {QPoint(2, 2), QPoint(281, 2), QPoint(2, 281), QPoint(281, 281)}) {
        const QColor c = thumbnail.pixelColor(corner);
        EXPECT_GT(c.green(), 180) << corner.x() << "," << corner.y();
        EXPECT_LT(c.blue(), 80) << "no blue band of the sides is left";
    }
}

TEST_F(KivraThumbnailGeneratorTest, ImagesAreFittedNotCropped)
{
    // The longer side becomes 284 and the other follows: 1000 x 500 gives 284 x 142, and 300 x
    // 4000 gives 300 * 284 / 4000 = 21.3, so 21 x 284. The 100 x 50 image shows that small files
    // are enlarged too.
    const struct
    {
        QString name;
        QSize size;
        QSize expected;
    } cases[] = {
        {"wide.png", {1000, 500}, {284, 142}},
        {"tall.jpg", {300, 4000}, {21, 284}},
        {"small.png", {100, 50}, {284, 142}},
    };
    for (const auto& c : cases) {
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path(c.name)));
        EXPECT_EQ(KivraThumbnailGenerator::thumbnailFrom(QUrl::fromLocalFile(path(c.name))).size(),
                  c.expected)
            << c.name.toStdString();
    }
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        // The block ends the buffer's life before its bytes are used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    EXPECT_EQ(KivraThumbnailGenerator::thumbnailFromData(png).size(), QSize(40, 20))
        << "bytes are not scaled";
    EXPECT_TRUE(KivraThumbnailGenerator::thumbnailFromData("no picture").isNull());
    EXPECT_TRUE(KivraThumbnailGenerator::thumbnailFromData({}).isNull());
}

TEST_F(KivraThumbnailGeneratorTest, FilesWithoutAPictureGiveNone)
{
    ASSERT_TRUE(runFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "aac", path("sound.mp4")}));
    QFile corrupt(path("broken.mov"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray(4096, 'x'));
    corrupt.close();
    QFile truncated(path("cut.jpg"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // Eleven bytes under a .jpg name, which end before any picture data.
    truncated.write(QByteArray::fromHex("ffd8ffe000104a46494600"));
    truncated.close();

    // Opening a pipe for reading blocks until a writer comes, and none ever does here. A generator
    // that opened it would hang the test rather than fail an expectation.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.mp4")).constData(), 0600), 0);

    for (const QString name :
         {"sound.mp4", "broken.mov", "cut.jpg", "missing.png", "missing.mp4", "pipe.mp4"})
        EXPECT_TRUE(KivraThumbnailGenerator::thumbnailFrom(QUrl::fromLocalFile(path(name))).isNull())
            << name.toStdString();
    // An empty address and one that is not a local file must give a null image as well.
    EXPECT_TRUE(KivraThumbnailGenerator::thumbnailFrom(QUrl()).isNull());
    EXPECT_TRUE(KivraThumbnailGenerator::thumbnailFrom(QUrl("https://example.test/a.png")).isNull());
}

TEST_F(KivraThumbnailGeneratorTest, LargeFileOfAnotherKindIsNotReadIntoMemory)
{
    // 1 GiB without a picture (sparse: no disk space taken).
    QFile large(path("archive.bin"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(qint64(1) << 30));
    large.close();

    const long before = peakResidentKilobytes();
    EXPECT_TRUE(KivraThumbnailGenerator::thumbnailFrom(QUrl::fromLocalFile(path("archive.bin"))).isNull());
    // The limit is 256 MiB, a quarter of the file: room for ordinary allocations, but not for
    // reading or mapping in all of its 1 GiB.
    EXPECT_LT(peakResidentKilobytes() - before, 256 * 1024) << "the file was read whole";
}

TEST_F(KivraThumbnailGeneratorTest, AsyncAnswersOnTheContextThread)
{
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(path("wide.png")));
    QObject context;
    QImage answer;
    // Doubles as the sign that the answer has come. The callback sets it after the image, so once
    // the wait ends the image is there too.
    QThread* thread = nullptr;
    KivraThumbnailGenerator::thumbnailFromAsync(QUrl::fromLocalFile(path("wide.png")), &context,
                                                [&](QImage made) {
                                                    answer = made;
                                                    thread = QThread::currentThread();
                                                });
    // qWaitFor runs the event loop while it waits, which a callback queued to this thread needs in
    // order to be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread != nullptr; }, 10000));
    EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_EQ(answer.size(), QSize(284, 142));
}
