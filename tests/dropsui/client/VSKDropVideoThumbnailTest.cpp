// A still image of a drop's movie, made by ffmpeg from a real file.
#include "dropsui/client/VSKDropVideoThumbnail.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A one-second test movie of the given size.
QString makeMovie(const QString& name, const QSize& size)
{
    const QString path = TestEnvironment::root() + QStringLiteral("/home/") + name;
    QProcess ffmpeg;
    // The arguments go as a list without a shell, so a name with spaces needs no quoting. The
    // picture comes from ffmpeg's own test source, and -y replaces a movie left by an earlier run.
    // The yuv420p format needs even sides, so keep the sizes even.
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc=duration=1:size=%1x%2:rate=10").arg(size.width()).arg(size.height()),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-y"), path});
    EXPECT_TRUE(ffmpeg.waitForFinished(30000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
}

QImage thumbnailOf(const QUrl& file)
{
    const VSKDropRef drop = VSKDrop::create();
    drop->setOriginalFileURL(file);
    QImage result;
    int calls = 0;
    VSKDropVideoThumbnail::getVideoThumbnail(drop, nullptr, [&](const QImage& image) {
        result = image;
        ++calls;
    });
    // Waiting runs the event loop, so an answer that arrives later is seen as well as one given at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 20000));
    // The extra time lets a wrong second callback arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(calls, 1);
    return result;
}

class VSKDropVideoThumbnailTest : public KivraTest
{
};
} // namespace

TEST_F(VSKDropVideoThumbnailTest, OneStillImageNoLargerThan640By360)
{
    // The name holds a space and something like an option, which must still be taken as part of
    // one path. 1280x720 is halved to fit.
    const QImage wide =
        thumbnailOf(QUrl::fromLocalFile(makeMovie(QStringLiteral("wide -v.mp4"), {1280, 720})));
    EXPECT_EQ(wide.size(), QSize(640, 360));
    // The tighter side decides: 640/400 is 1.6 but 360/800 is 0.45, so 400x800 becomes 180x360.
    const QImage tall = thumbnailOf(QUrl::fromLocalFile(makeMovie(QStringLiteral("tall.mp4"), {400, 800})));
    EXPECT_EQ(tall.size(), QSize(180, 360));
    // Filling the box would have scaled by 3 to 480x360.
    const QImage small = thumbnailOf(QUrl::fromLocalFile(makeMovie(QStringLiteral("small.mp4"), {160, 120})));
    EXPECT_EQ(small.size(), QSize(160, 120)); // never enlarged
}

TEST_F(VSKDropVideoThumbnailTest, NoFileOrNoMovieGivesNoImage)
{
    // Failures still answer through the callback, exactly once, with a null image; thumbnailOf
    // checks the count here too.
    EXPECT_TRUE(thumbnailOf(QUrl()).isNull());
    EXPECT_TRUE(thumbnailOf(QUrl(QStringLiteral("https://cdn.kivra.example/a.mp4"))).isNull());
    const QString text = TestEnvironment::root() + QStringLiteral("/home/notes.mp4");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .mp4, so only the content can show that this is no movie.
    file.write("not a movie");
    file.close();
    EXPECT_TRUE(thumbnailOf(QUrl::fromLocalFile(text)).isNull());
}
