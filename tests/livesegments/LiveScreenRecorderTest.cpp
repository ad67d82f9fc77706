// The live screen recorder's settings from the capture engine: the bit rate
// chosen by the quality setting, the video size it logs, and settings it
// cannot read leaving the encoder as it was.
#include "foundation/VeskPreferences.h"
#include "livesegments/KivraSCKHLSManager.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

namespace {
class LiveScreenRecorderTest : public KivraTest
{
};

TEST_F(LiveScreenRecorderTest, VideoSettingsTakeTheBitRateOfTheQualitySetting)
{
    // The recorder works inside this folder, which is deleted when the test ends. Rec.mov itself
    // is not created here.
    QTemporaryDir folder;
    const auto recorder =
        KivraSCKHLSManager::create(QUrl::fromLocalFile(folder.filePath(QStringLiteral("Rec.mov"))), nullptr);
    // The raw pointer behind this object is passed to the callbacks below, so a null one ends the
    // test here.
    ASSERT_TRUE(recorder->recordSCK());
    // The playlist lies next to the given file under a fixed name, not one derived from "Rec".
    EXPECT_EQ(recorder->playlistURL().toLocalFile(), folder.filePath(QStringLiteral("ScreenRecording.m3u8")));
    const QVariantMap settings{{QStringLiteral("AVVideoWidthKey"), 1920},
                               {QStringLiteral("AVVideoHeightKey"), 1080}};
    // The bit rates do not rise with the setting: 2 gives the lowest and 3 the highest. Values
    // outside 0 to 3, here 7 and -1, get the same 500000 as 2.
    const struct
    {
        int quality;
        qint64 bitRate;
    } cases[] = {{0, 2000000}, {1, 1000000}, {2, 500000}, {3, 3000000}, {7, 500000}, {-1, 500000}};
    for (const auto& c : cases) {
        // Each case has its own capture: 500000 is expected three times, and a line logged for an
        // earlier case must not satisfy a later one.
        LogCapture log;
        VeskPreferences::setRecordVideoQuality(c.quality);
        recorder->recordSCKDidReceiveVideoSettings(recorder->recordSCK().get(), settings);
        const auto video = recorder->mixer().videoUnit().settings();
        ASSERT_TRUE(video) << c.quality;
        EXPECT_EQ(video->averageBitRate, c.bitRate) << c.quality;
        EXPECT_EQ(video->width, 1920);
        EXPECT_EQ(video->height, 1080);
        EXPECT_DOUBLE_EQ(video->maxKeyFrameIntervalDuration, 2.0);
        EXPECT_FALSE(video->allowFrameReordering);
        EXPECT_TRUE(log.anyContains(
            QStringLiteral("[khls] video size = (1920.0, 1080.0) - bitrate = %1").arg(c.bitRate)))
            << c.quality;
    }

    // Without integer sizes the encoder keeps what it had.
    VeskPreferences::setRecordVideoQuality(3);
    // The last case left 500000, while quality 3 would give 3000000. A bit rate that is still
    // 500000 therefore shows that the whole update was skipped, not just the size. One map has its
    // width as text, the other has no height.
    for (const QVariantMap& unreadable :
         {QVariantMap{{QStringLiteral("AVVideoWidthKey"), QStringLiteral("1280")},
                      {QStringLiteral("AVVideoHeightKey"), 720}},
          QVariantMap{{QStringLiteral("AVVideoWidthKey"), 1280}}}) {
        recorder->recordSCKDidReceiveVideoSettings(recorder->recordSCK().get(), unreadable);
        EXPECT_EQ(recorder->mixer().videoUnit().settings()->width, 1920);
        EXPECT_EQ(recorder->mixer().videoUnit().settings()->averageBitRate, 500000);
    }
    recorder->recordSCKDidReceiveVideoSettings(recorder->recordSCK().get(), std::nullopt);
    EXPECT_EQ(recorder->mixer().videoUnit().settings()->width, 1920);
}

TEST_F(LiveScreenRecorderTest, SamplesBeforeTheStartAreDropped)
{
    QTemporaryDir folder;
    const auto recorder =
        KivraSCKHLSManager::create(QUrl::fromLocalFile(folder.filePath(QStringLiteral("Rec.mov"))), nullptr);
    // The frame is well formed, so only the missing start can be why it is dropped: 16 pixels of 4
    // bytes make the stride of 64, and 16 rows of 64 make 1024 bytes.
    SampleBuffer frame;
    frame.presentationTime = MediaTime::fromSeconds(3.0);
    frame.width = 16;
    frame.height = 16;
    frame.stride = 64;
    frame.pixels = std::make_shared<const QByteArray>(16 * 64, '\0');
    EXPECT_FALSE(recorder->isRecording());
    recorder->recordSCKDidReceiveVideoSampleBuffer(recorder->recordSCK().get(), frame);
    // The video unit has to be idle first, or the checks below could pass merely because they ran
    // too early.
    ASSERT_TRUE(recorder->mixer().videoUnit().waitUntilIdle(5000));
    // Nothing reached an encoder, so none was made.
    EXPECT_FALSE(recorder->mixer().isEncoding());
    EXPECT_EQ(recorder->segmentFileCount(), 0);
}
} // namespace
