// The least ffmpeg job base: the argument list and the executable setting.

#include "JobError.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "VeskFFmpegArgs.h"
#include "VeskVideoConversionJob.h"

#include <gtest/gtest.h>

namespace {
class PlainFFmpegJob final : public VeskVideoConversionJob
{
public:
    void onRun(JobCallback callback) override { callback.succeed(); }
};
} // namespace

TEST(VeskFFmpegArgsTest, StartsQuietAndOverwritingAndSetsTheLogLevelOnce)
{
    VeskFFmpegArgs args;
    EXPECT_EQ(args.arr(), (QStringList{"-hide_banner", "-y"}));
    args.setLogLevel("error");
    args.setLogLevel("verbose"); // a second level is refused, the first stays
    args.append({"-i", "/tmp/a b.png"});
    EXPECT_EQ(args.arr(), (QStringList{"-hide_banner", "-y", "-loglevel", "error", "-i", "/tmp/a b.png"}));
    EXPECT_EQ(args.description(), "-hide_banner -y -loglevel error -i /tmp/a b.png");
}

class VeskVideoConversionJobTest : public KivraTest
{
};

TEST_F(VeskVideoConversionJobTest, TheExecutableComesFromTheSettingAndRetriesRunAtOnce)
{
    EXPECT_EQ(PlainFFmpegJob().ffmpegPath(), "/usr/bin/ffmpeg");
    UserDefaults::standard().setString("ffmpegPath", "/opt/ffmpeg/bin/ffmpeg");
    const PlainFFmpegJob job;
    EXPECT_EQ(job.ffmpegPath(), "/opt/ffmpeg/bin/ffmpeg");
    EXPECT_FALSE(job.errorTracked());
    const RetryAnswer answer = PlainFFmpegJob().onRetry(JobError("x", 1));
    EXPECT_FALSE(answer.isCancel());
    EXPECT_EQ(answer.delayBeforeRetry(3).count(), 0);
}
