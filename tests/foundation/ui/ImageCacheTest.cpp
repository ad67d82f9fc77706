/*
 * Tests the centred square crop and an image cache limited by the bytes it holds. The crop tests
 * use pictures whose colours encode coordinates, so a wrong origin shows in the pixels. The cache
 * tests use plain squares of known size, which makes it possible to work out beforehand which
 * entries fit and which must leave. The last test has several threads share one cache.
 */
#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/images/ImageCropping.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Every pixel tells where it came from: red = x, green = y.
QImage coordinateImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 0));
    return image;
}

// ARGB32 takes four bytes a pixel, so a picture costs side × side × 4 bytes in the cache.
QImage solid(int side, QColor colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(ImageCroppingTest, KeepsTheCentredSquareWithTheExcessHalvedDownwards)
{
    struct Case
    {
        const char* name;
        QSize size;
        QPoint origin;
        int side;
    };
    // The origin is half the excess, rounded down: 5 × 2 has an excess of 3 and starts at 1, and
    // 120 × 221 has an excess of 101 and starts at 50.
    const Case cases[] = {
        {"wide", {300, 200}, {50, 0}, 200},     {"tall", {200, 300}, {0, 50}, 200},
        {"odd excess wide", {5, 2}, {1, 0}, 2}, {"odd excess tall", {120, 221}, {0, 50}, 120},
        {"one pixel high", {7, 1}, {3, 0}, 1},
    };
    for (const Case& c : cases) {
        const QImage source = coordinateImage(c.size.width(), c.size.height());
        const QImage square = squareCropped(source);
        ASSERT_EQ(square.size(), QSize(c.side, c.side)) << c.name;
        EXPECT_EQ(square, source.copy(QRect(c.origin, QSize(c.side, c.side)))) << c.name;
    }
}

TEST(ImageCroppingTest, ASquareOrNullImageIsReturnedItselfAndACropIsSizedInPixels)
{
    const QImage square = coordinateImage(64, 64);
    // Equal cache keys mean shared pixel data, a stronger check than equal pixels, which a copy
    // would pass too.
    EXPECT_EQ(squareCropped(square).cacheKey(), square.cacheKey());
    EXPECT_TRUE(squareCropped(QImage()).isNull());

    // A high-density picture's crop is as many points wide as pixels.
    QImage retina = coordinateImage(40, 20);
    retina.setDevicePixelRatio(2.0);
    const QImage cropped = squareCropped(retina);
    EXPECT_EQ(cropped.size(), QSize(20, 20));
    EXPECT_EQ(cropped.devicePixelRatio(), 1.0);
    // The excess of 40 - 20 = 20 pixels is halved to 10, so the crop's first pixel carries red 10.
    EXPECT_EQ(cropped.pixel(0, 0), qRgb(10, 0, 0));
}

TEST(ImageCacheTest, StoresByKeyReplacesAndIgnoresNullImagesAndNullKeys)
{
    ImageCache cache;
    const QImage red = solid(4, Qt::red);
    const QImage blue = solid(4, Qt::blue);

    cache.setImage(red, QStringLiteral("a"));
    cache.setImage(blue, QStringLiteral(""));
    EXPECT_EQ(cache.getImageForKey(QStringLiteral("a")), red);
    EXPECT_EQ(cache.getImageForKey(QStringLiteral("")), blue) << "the empty key is a key";
    EXPECT_TRUE(cache.getImageForKey(QStringLiteral("b")).isNull());

    cache.setImage(QImage(), QStringLiteral("a"));
    // QString() compares equal to "" in Qt, so isNull() is needed to tell them apart. Without that
    // distinction red would replace the blue image under the empty key.
    cache.setImage(red, QString());
    EXPECT_EQ(cache.getImageForKey(QStringLiteral("a")), red) << "a null image leaves the entry";
    EXPECT_EQ(cache.getImageForKey(QStringLiteral("")), blue) << "a null key is no key";

    cache.setImage(blue, QStringLiteral("a"));
    EXPECT_EQ(cache.getImageForKey(QStringLiteral("a")), blue);
    // Two entries of 4 × 4 × 4 = 64 bytes remain, 128 in all, although "a" was stored twice.
    EXPECT_EQ(cache.totalCost(), 2 * blue.sizeInBytes()) << "a replaced entry no longer counts";
}

TEST(ImageCacheTest, PastTheCostLimitTheLeastRecentlyUsedLeaveFirst)
{
    const QImage picture = solid(100, Qt::green); // 40,000 bytes
    ImageCache cache(3 * picture.sizeInBytes());
    for (const char* key : {"one", "two", "three"})
        cache.setImage(picture, QString::fromLatin1(key));
    // Reading counts as use. The order from oldest to newest changes from one, two, three to two,
    // three, one, so "two" is the entry that "four" pushes out.
    ASSERT_FALSE(cache.getImageForKey(QStringLiteral("one")).isNull()); // now the most recently used

    cache.setImage(picture, QStringLiteral("four"));
    EXPECT_TRUE(cache.getImageForKey(QStringLiteral("two")).isNull());
    for (const char* key : {"one", "three", "four"})
        EXPECT_FALSE(cache.getImageForKey(QString::fromLatin1(key)).isNull()) << key;
    EXPECT_LE(cache.totalCost(), cache.costLimit());

    // One image bigger than the whole limit is not kept, and pushes nothing out.
    cache.setImage(solid(200, Qt::green), QStringLiteral("huge"));
    // 200 × 200 × 4 is 160,000 bytes against a limit of 120,000.
    EXPECT_TRUE(cache.getImageForKey(QStringLiteral("huge")).isNull());
    EXPECT_FALSE(cache.getImageForKey(QStringLiteral("four")).isNull());

    EXPECT_EQ(ImageCache::shared().costLimit(), 64 * 1024 * 1024);
    EXPECT_EQ(&ImageCache::shared(), &ImageCache::shared());
}

TEST(ImageCacheTest, ManyThreadsStoreAndReadAtOnceWithinTheLimit)
{
    const QImage picture = solid(32, Qt::cyan); // 4,096 bytes
    // Room for 50 pictures while the threads use 200 keys, so entries keep being pushed out during
    // the run.
    ImageCache cache(50 * picture.sizeInBytes());
    std::vector<std::thread> threads;
    std::atomic<int> wrongImages = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                // The factor shifts each thread's starting key: thread 0 begins at 0 and thread 1
                // at 7919 % 200 = 119, so the threads store under different keys at the same time.
                const QString key = QString::number((t * 7919 + i) % 200);
                cache.setImage(picture, key);
                const QImage got = cache.getImageForKey(QString::number(i % 200));
                // A null image is no error, since another thread may have pushed the key out. All
                // keys hold the same picture, so any other result must equal it.
                if (!got.isNull() && got != picture)
                    ++wrongImages;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Read after the joins, when no thread can still change the count or the cache.
    EXPECT_EQ(wrongImages, 0);
    EXPECT_LE(cache.totalCost(), cache.costLimit());
}
