// An image file read in the background while the caller does other work.

#include "capture/PendingImageRead.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

class PendingImageReadTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        frame = QImage(640, 200, QImage::Format_RGB32);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
        path = TestEnvironment::root() + QStringLiteral("/frame.png");
        ASSERT_TRUE(frame.save(path));
    }

    QImage frame;
    QString path;
};

TEST_F(PendingImageReadTest, HandsOverTheFileOnce)
{
    PendingImageRead read(path);
    EXPECT_EQ(read.take(), frame);
    EXPECT_TRUE(read.take().isNull());

    PendingImageRead missing(TestEnvironment::root() + QStringLiteral("/none.png"));
    EXPECT_TRUE(missing.take().isNull());

    // One that is never taken reads nothing more once dropped.
    {
        PendingImageRead dropped(path);
    }
}

TEST_F(PendingImageReadTest, ReadsOnTheCallersThreadWhenThePoolIsBusy)
{
    // Every thread of the pool held until the image is taken: take() must
    // neither wait for a thread nor time out.
    QThreadPool* const pool = QThreadPool::globalInstance();
    QSemaphore started;
    QSemaphore release;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            started.release();
            release.tryAcquire(1, 30000);
        });
    ASSERT_TRUE(started.tryAcquire(threads, 30000));
    PendingImageRead read(path);
    const QImage image = read.take();
    release.release(threads);
    EXPECT_EQ(image, frame);
    EXPECT_TRUE(pool->waitForDone(30000));
}
