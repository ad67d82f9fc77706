// How files are cut into parts, and how many part addresses a drop asks for.
#include "service/MultipartPartSizing.h"
#include "service/VSKAPIv5.h"

#include <gtest/gtest.h>

TEST(MultipartPartSizingTest, PartSizeCountAndAddressesAskedFor)
{
    constexpr qint64 MiB = 1024 * 1024;
    const struct
    {
        qint64 size;
        qint64 partSize;
        qint64 parts;
        qint64 addresses;
    } rows[] = {
        {0, 5 * MiB, 0, 0},
        {1, 5 * MiB, 1, 1},
        {5 * MiB, 5 * MiB, 1, 1},
        {5 * MiB + 1, 5 * MiB, 2, 10},
        {10 * MiB, 5 * MiB, 2, 10},
        {50 * MiB, 5 * MiB, 10, 10},
        {50 * MiB + 1, 5 * MiB, 11, 11},
        {55 * MiB, 5 * MiB, 11, 11},
        {5000 * MiB, 5 * MiB, 1000, 1000},
        // One byte past 1000 standard parts: the size over 1000, rounded up.
        {5000 * MiB + 1, 5 * MiB + 1, 1000, 1000},
        {10240 * MiB, 10737419, 1000, 1000},
        {qint64(1) << 50, 1125899906843, 1000, 1000},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MultipartPartSizing::partSize(row.size), row.partSize) << row.size;
        EXPECT_EQ(MultipartPartSizing::partCount(row.size), row.parts) << row.size;
        EXPECT_EQ(MultipartPartSizing::requestedAddressCount(row.size), row.addresses) << row.size;
        // The client's class operations give the same answers.
        EXPECT_EQ(VSKAPIv5::segmentsSizeFor(row.size), row.partSize) << row.size;
        EXPECT_EQ(VSKAPIv5::minSegmentsCountFor(row.size), row.parts) << row.size;
        EXPECT_EQ(VSKAPIv5::requestSegmentsCountFor(row.size), row.addresses) << row.size;
    }
}

TEST(MultipartPartSizingTest, PartsCoverTheFileAndNeverExceedAThousand)
{
    // Every size near the boundaries: the parts hold the whole file, the last
    // part is not empty, and there are at most 1000 of them.
    constexpr qint64 standard = MultipartPartSizing::StandardPartSize;
    for (const qint64 base : {standard, 2 * standard, 1000 * standard, 1001 * standard, 4096 * standard}) {
        for (qint64 size = base - 3; size <= base + 3; ++size) {
            const qint64 part = MultipartPartSizing::partSize(size);
            const qint64 parts = MultipartPartSizing::partCount(size);
            EXPECT_LE(parts, 1000) << size;
            EXPECT_GE(parts * part, size) << size;
            EXPECT_LT((parts - 1) * part, size) << size;
        }
    }
}
