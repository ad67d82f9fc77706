// The player views on generated clips: the exact frame the previewer decodes,
// chase seeks that end on the newest time, and the media player view with its
// control bar (play, pause, stop, the slider, the end of play, the fading bar).
#include "foundation/ui/controls/VeskSlider.h"
#include "video/VeskFrameDecoder.h"
#include "video/VideoTestSupport.h"
#include "video/ui/VeskAVPlayer.h"
#include "video/ui/VeskPreviewerView.h"
#include "video/ui/VeskTerminalTimeline.h"
#include "video/ui/VeskVideoAudioPlayerView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class PlayerViewsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        s_clip = s_dir->filePath("clip.mp4");
        ASSERT_TRUE(VideoTest::makeClip(s_clip, 3, true));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // ffmpeg's own frame at the time, scaled as the decoder scales it.
    static QImage referenceFrame(double seconds)
    {
        const QString out = s_dir->filePath(QStringLiteral("ref-%1.png").arg(seconds));
        QProcess ffmpeg;
        ffmpeg.start("/usr/bin/ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", s_clip, "-ss",
                                         QString::number(seconds), "-frames:v", "1", out});
        ffmpeg.waitForFinished(30000);
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    }
    // Mean absolute difference of the two pictures' channels, 0 to 255.
    static double difference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size() || a.isNull())
            return 255;
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                       std::abs(qBlue(p) - qBlue(q));
            }
        return sum / (3.0 * a.width() * a.height());
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_clip;
};

} // namespace

TEST_F(PlayerViewsTest, TheDecoderGivesTheExactFrameAtATime)
{
    VeskFrameDecoder decoder;
    ASSERT_TRUE(decoder.open(s_clip));
    for (const double seconds : {0.0, 1.24, 2.96}) {
        const QImage frame = decoder.frameAt(qint64(seconds * 1000));
        const QImage reference = referenceFrame(seconds);
        EXPECT_LT(difference(frame, reference), 6.0) << seconds;
        // The neighbouring frame (40 ms away) is told apart.
        if (seconds > 0) {
            EXPECT_GT(difference(decoder.frameAt(qint64(seconds * 1000) - 40), reference), 0.5) << seconds;
        }
    }
    VeskFrameDecoder broken;
    const QString notMedia = s_dir->filePath("notes.mp4");
    QFile file(notMedia);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    file.close();
    EXPECT_FALSE(broken.open(notMedia));
    EXPECT_TRUE(broken.frameAt(0).isNull());
}

TEST_F(PlayerViewsTest, TheTimelineShowsTheClipsFramesFromStartToEndAndFollowsItsWidth)
{
    VeskTerminalTimeline timeline;
    timeline.resize(400, 36);
    timeline.show();
    QSignalSpy ready(&timeline, &VeskTerminalTimeline::framePicturesReady);
    timeline.setSource(s_clip, 3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() >= 1; }, 15000));
    const QList<QImage> frames = timeline.framePictures();
    // 64-pixel pictures for a 36-pixel strip: seven cover 400 pixels.
    ASSERT_EQ(frames.size(), 7);
    ASSERT_EQ(timeline.wantedFrameCount(), 7);
    // The first picture is the clip's frame near its start, the last near
    // its end, and they differ.
    const QImage first = frames.first().convertToFormat(QImage::Format_RGB32);
    const QImage last = frames.last().convertToFormat(QImage::Format_RGB32);
    // The first picture shows the middle of the first seventh of the clip.
    EXPECT_LT(difference(first, referenceFrame(0.5 * 3.0 / 7)
                                    .scaled(first.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
              12.0);
    EXPECT_GT(difference(first, last), 1.0);

    // Wider: more pictures, decoded again; a file no decoder reads: none.
    timeline.resize(800, 36);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeline.framePictures().size() == 13; }, 15000));
    const QString junk = s_dir->filePath("junk.mp4");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const int before = ready.count();
    timeline.setSource(junk, 3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() > before; }, 15000));
    EXPECT_TRUE(timeline.framePictures().isEmpty());
}

TEST_F(PlayerViewsTest, AFastRunOfPreviewTimesEndsOnTheNewest)
{
    VeskPreviewerView previewer;
    previewer.resize(320, 240);
    ASSERT_TRUE(previewer.setSource(s_clip));
    QList<qint64> shown;
    QObject::connect(&previewer, &VeskPreviewerView::frameShown, [&](qint64 time) { shown << time; });
    // As a quick drag gives them: each while the first decode still runs.
    for (const qint64 time : {200, 700, 1200, 1700, 2480})
        previewer.chase(time);
    EXPECT_TRUE(previewer.isSeekInProgress());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !previewer.isSeekInProgress(); }, 20000));
    EXPECT_EQ(shown.last(), 2480);
    EXPECT_EQ(previewer.shownTime(), 2480);
    EXPECT_LE(shown.size(), 5);
    EXPECT_EQ(previewer.chaseTime(), VeskAVPlayer::settledChaseTime);
    EXPECT_LT(difference(previewer.image(), referenceFrame(2.48)), 6.0);
}

TEST_F(PlayerViewsTest, ThePlayersChaseSeekEndsOnTheNewestTime)
{
    VeskAVPlayer player;
    EXPECT_EQ(player.chaseTime(), VeskAVPlayer::initialChaseTime);
    player.chase(500); // not ready: nothing runs
    EXPECT_FALSE(player.isSeekInProgress());
    player.setSource(QUrl::fromLocalFile(s_clip));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isReadyToPlay(); }, 20000));
    player.chase(1000);
    player.chase(2000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isSeekInProgress(); }, 20000));
    EXPECT_EQ(player.position(), 2000);
    EXPECT_EQ(player.chaseTime(), VeskAVPlayer::settledChaseTime);
}

TEST_F(PlayerViewsTest, TheMediaPlayerViewPlaysPausesStopsAndFollowsTheSlider)
{
    VeskVideoAudioPlayerView view(QUrl::fromLocalFile(s_clip));
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    VeskPlayBackControlsControl* bar = view.controlsView();
    QMediaPlayer* player = view.player();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->duration() > 0; }, 20000));
    EXPECT_EQ(bar->remainingTimeTextField()->text(), "00:00:03");
    EXPECT_EQ(bar->currentTimeTextField()->text(), "00:00:00");

    bar->playPauseButton()->click();
    EXPECT_TRUE(bar->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() > 300; }, 20000));
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_NEAR(bar->slider()->value(), player->position(), 200);
    bar->playPauseButton()->click();
    EXPECT_FALSE(bar->isPlaying());
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);

    // A slider drag while playing pauses during the drag and plays on release.
    bar->playPauseButton()->click();
    ASSERT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    VeskSlider* slider = bar->slider();
    slider->setSliderDown(true);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);
    slider->setSliderPosition(2000);
    EXPECT_EQ(player->position(), 2000);
    EXPECT_EQ(bar->currentTimeTextField()->text(), "00:00:02");
    EXPECT_EQ(bar->remainingTimeTextField()->text(), "00:00:01");
    slider->setSliderDown(false);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(bar->playPauseButton()->isChecked());

    // Stop: back to the start with the full remaining time.
    bar->stopButton()->click();
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() == 0; }, 20000));
    EXPECT_FALSE(bar->playPauseButton()->isChecked());
    EXPECT_FALSE(bar->isPlaying());
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(bar->currentTimeTextField()->text(), "00:00:00");
    EXPECT_EQ(bar->remainingTimeTextField()->text(), "00:00:03");

    // While paused, a drag leaves it paused.
    slider->setSliderDown(true);
    slider->setSliderPosition(1000);
    slider->setSliderDown(false);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);

    // Playing to the end looks like a stop, once: the player rests at the
    // start instead of playing to the end again and again.
    int ends = 0;
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &view, [&](QMediaPlayer::MediaStatus status) {
        ends += status == QMediaPlayer::EndOfMedia ? 1 : 0;
    });
    bar->playPauseButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isPlaying(); }, 20000));
    EXPECT_FALSE(bar->playPauseButton()->isChecked());
    const auto resting = [&] {
        return player->position() == 0 && player->playbackState() == QMediaPlayer::PausedState;
    };
    ASSERT_TRUE(QTest::qWaitFor(resting, 20000));
    QTest::qWait(1000); // no new play to the end may come in this time
    EXPECT_TRUE(resting()) << "position " << player->position() << ", state " << player->playbackState();
    // A late report of the same end may come once more, on a busy machine.
    EXPECT_LE(ends, 2);
    EXPECT_EQ(bar->currentTimeTextField()->text(), "00:00:00");
    EXPECT_EQ(bar->remainingTimeTextField()->text(), "00:00:03");
}

TEST_F(PlayerViewsTest, TheBarFadesWhenThePointerIsStillAndStaysWhileItRestsOnIt)
{
    VeskVideoAudioPlayerView view(QUrl::fromLocalFile(s_clip));
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    VeskPlayBackControlsControl* bar = view.controlsView();
    EXPECT_EQ(VeskPlayBackControlsControl::timeToString(3725000), "01:02:05");

    QTest::mouseMove(&view, QPoint(40, 40));
    ASSERT_TRUE(view.isTimerRunning());
    QElapsedTimer still;
    still.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isHidden(); }, 20000));
    // Two ticks of a second, then a fade of one second.
    EXPECT_GE(still.elapsed(), 2900);
    EXPECT_FALSE(view.isTimerRunning());

    QTest::mouseMove(&view, QPoint(60, 50));
    EXPECT_FALSE(bar->isHidden());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect());
            return effect && effect->opacity() == 1.0;
        },
        20000));

    // Resting on the bar: it stays.
    QTest::mouseMove(&view, bar->geometry().center());
    EXPECT_FALSE(view.isTimerRunning());
    QTest::qWait(3500);
    EXPECT_FALSE(bar->isHidden());
}
