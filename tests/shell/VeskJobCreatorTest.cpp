/*
 * Checks that a job creator turns a type name and a map of parameters into a job of the matching
 * class. The jobs are only built, not run, so the files named in the parameters need not exist.
 */
#include "shell/VeskJobCreator.h"
#include "drops/VSKDrop.h"
#include "service/VSKAPIJob.h"
#include "support/TestEnvironment.h"
#include "video/VeskConvertToMP4Job.h"
#include "video/VeskTimeRange.h"
#include "video/VeskVideoConversionJob.h"

#include <QUrl>

#include <gtest/gtest.h>

TEST(VeskJobCreatorTest, BuildsTheRequestJobFromItsName)
{
    VeskJobCreator creator;
    const auto job = creator.create(QStringLiteral("VeskAPIJob"), {});
    ASSERT_NE(job, nullptr);
    EXPECT_NE(dynamic_cast<VSKAPIJob*>(job.get()), nullptr);
}

TEST(VeskJobCreatorDeathTest, AnUnknownNameStopsTheProgram)
{
    // The threadsafe style starts the test program afresh for the child process instead of only
    // forking, which matters once other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VeskJobCreator creator;
    // Differs from the valid "VeskAPIJob" only in case, so names are matched exactly. The pattern
    // is looked for in the child's error output.
    EXPECT_DEATH(creator.create(QStringLiteral("veskapijob"), {}), "invalid job type");
}

TEST(VeskJobCreatorTest, BuildsTheVideoJobsFromTheirNames)
{
    const QVariantMap input = {{"inputVideo", QUrl::fromLocalFile("/tmp/clip.mp4")}};
    const QList<std::pair<QString, QVariantMap>> cases = {
        {"VeskTrimVideoJob",
         {{"inputVideo", QUrl::fromLocalFile("/tmp/clip.mp4")},
          {"fromTime", QVariant::fromValue(VeskTimeRange{0, 1000})},
          {"toTime", QVariant::fromValue(VeskTimeRange{2000, 1000})},
          {"isCut", true}}},
        {"VeskTempThumbnailGeneratorJob", input},
        {"VeskConvertMp4ToGifJob",
         {{"inputVideo", QUrl::fromLocalFile("/tmp/rec.mp4")},
          {"inputWidth", qint64(640)},
          {"outputVideo", QUrl::fromLocalFile("/tmp/rec.gif")},
          {"isFullscreen", false}}},
        {"VeskConvertM3U8ToMP4Job",
         {{"inputVideo", QUrl::fromLocalFile("/tmp/local.m3u8")}, {"mixAudio", false}}},
    };
    VeskJobCreator creator;
    for (const auto& [type, params] : cases) {
        const auto job = creator.create(type, params);
        EXPECT_NE(dynamic_cast<VeskVideoConversionJob*>(job.get()), nullptr) << type.toStdString();
    }
    // Takes the parameters of the last row, so the playlist case has to stay at the end of the
    // table.
    const auto playlist = creator.create("VeskConvertM3U8ToMP4Job", cases.last().second);
    // No output was given, so it is derived from the input: "/tmp/local.m3u8" becomes
    // "/tmp/local.mp4".
    EXPECT_EQ(dynamic_cast<VeskConvertToMP4Job*>(playlist.get())->outputVideo(),
              QUrl::fromLocalFile("/tmp/local.mp4"));
}
