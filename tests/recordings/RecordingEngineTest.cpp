/*
 * Records a window that changes colour on the screen and checks the finished movie from outside,
 * through its stream data and decoded frames. The fixture starts and stops the recording; the test
 * lets 5 seconds pass in between, then probes the file. Sampled frames have to match the palette
 * the window was given.
 */
#include "recordings/RecordingFixture.h"

#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"

#include <QSet>

namespace {
const QList<quint32> kPalette = {0xff0000, 0x00ff00, 0x0000ff};

// Encoding shifts colours a little, so each channel may be off by up to 59. Palette colours differ
// by 255 in two channels, so a pixel matches one of them at most.
bool near(const QColor& a, quint32 rgb, int tolerance = 60)
{
    const QColor b = QColor::fromRgb(rgb);
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}
} // namespace

using RecordingEngineTest = RecordingFixture;

// A 5 s area recording: H.264 at the area's size, 5 s long, the colours of the
// window in its frames, one start notification at the first frame.
TEST_F(RecordingEngineTest, RecordsAnAreaIntoAPlayableMovie)
{
    const QRect area(100, 80, 201, 151); // odd on purpose: the movie is made even
    // 20 pixels more on each side make the window 241 by 191, so the recorded area shows nothing
    // else.
    showChangingWindow(area.adjusted(-20, -20, 20, 20), kPalette);
    int starts = 0;
    // Added before the start, so that the notification for the first frame cannot be missed.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        SCContext::didStartRecordingNotification, [&starts](const Notification&) { ++starts; });
    const RecordResult result = startAreaRecording(area);
    ASSERT_TRUE(result.result()) << result.errorMessage().value_or(QString()).toStdString();
    spin(5000);
    const QString path = stopRecording();
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(path.endsWith(QStringLiteral(".mov")) && !path.endsWith(QStringLiteral(".mov.mov")));
    EXPECT_TRUE(path.startsWith(m_folder + QStringLiteral("/Kivra Recording ")));
    const ProbedMovie movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    const QJsonArray video = movie.streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(video[0].toObject().value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(video[0].toObject().value(QStringLiteral("width")).toInt(), 202);
    EXPECT_EQ(video[0].toObject().value(QStringLiteral("height")).toInt(), 152);
    EXPECT_NEAR(movie.duration, 5.0, 0.3);
    EXPECT_TRUE(moviePlays(path));

    QSet<quint32> seen;
    for (double t = 0.3; t < 4.8; t += 0.45) {
        const QImage frame = frameAt(path, t);
        ASSERT_FALSE(frame.isNull());
        const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        bool matched = false;
        for (quint32 colour : kPalette)
            if (near(centre, colour)) {
                seen.insert(colour);
                matched = true;
            }
        EXPECT_TRUE(matched) << "frame at " << t << " is " << centre.name().toStdString();
    }
    // A set keeps each colour once, so a frozen picture would give 1.
    EXPECT_EQ(seen.size(), 3);
}
