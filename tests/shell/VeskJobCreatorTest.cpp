#include "TestEnvironment.h"
#include "VSKAPIJob.h"
#include "VeskJobCreator.h"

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
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VeskJobCreator creator;
    EXPECT_DEATH(creator.create(QStringLiteral("veskapijob"), {}), "invalid job type");
}
