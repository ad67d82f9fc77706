/*
 * Loads thumbnails from a local test service into labels and checks the picture shown, the entries
 * left in the shared image cache and the requests the service recorded. A test either stores a
 * real picture or queues a prepared answer for a fresh address, then starts the load and lets the
 * event loop run until the result arrives. Cache and failure records are reached through static
 * calls, so tests keep apart by using new addresses and, nearly throughout, new keys. Where
 * nothing is supposed to change, a test must first wait until the answer has been fully handled,
 * or its checks would pass too early.
 */
#include "foundation/ui/images/RemoteImageLoader.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/ui/images/ImageCache.h"
#include "support/LocalServiceTest.h"
#include "support/TestHttp.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QPixmap>
#include <QTest>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <memory>

// Thumbnails fetched from the local service over loopback into labels.
class RemoteImageLoaderTest : public LocalServiceTest
{
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        ASSERT_SERVICE_RUNNING();
        // Stored items name their owner by id, so a user has to exist before seedThumbnail can be
        // called.
        const auto user =
            TestHttp::postJson(at(QStringLiteral("/__test/users")), QJsonDocument(QJsonObject{}));
        ASSERT_EQ(user.status, 200);
        m_userId = user.json().object().value(QStringLiteral("id")).toInt();
    }

    static QUrl at(const QString& path) { return QUrl(serviceApiUrl().toString() + path); }
    // A key no other test uses: the shared cache outlives each test.
    static QString unique(const char* stem)
    {
        // Gives the stem, a hyphen and the first twelve hex digits of a random UUID, which is also
        // fit for use in an address path.
        return QStringLiteral("%1-%2").arg(QLatin1String(stem),
                                           QUuid::createUuid().toString(QUuid::Id128).left(12));
    }
    static QByteArray encoded(const QImage& image, const char* format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    // Red follows the column, green the row, and blue differs between the left and right half. A
    // crop that is shifted or scaled therefore compares unequal to the expected one. The blue step
    // also separates columns whose red value repeats: at width 300, columns 0 and 256 both have
    // red 0 but blue 40 and 200.
    static QImage bands(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, x < width / 2 ? 40 : 200));
        return image;
    }

    // Stores a PNG drop; its thumbnail address serves the file.
    QUrl seedThumbnail(const QImage& image)
    {
        const QString slug = unique("thumb");
        const auto answer = TestHttp::postJson(
            at(QStringLiteral("/__test/items")),
            QJsonDocument(QJsonObject{
                {QStringLiteral("user_id"), m_userId},
                {QStringLiteral("slug"), slug},
                {QStringLiteral("name"), slug + QStringLiteral(".png")},
                {QStringLiteral("content_base64"), QString::fromLatin1(encoded(image, "PNG").toBase64())}}));
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the address.
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return at(QStringLiteral("/thumbnails/") + slug);
    }
    // The next request to a fresh thumbnail address gets exactly this answer.
    static QUrl queueRawAnswer(QJsonObject answer)
    {
        const QString path = QStringLiteral("/thumbnails/") + unique("raw");
        // The answer is tied to this path, so it must be queued before the load starts; the
        // caller's object needs no path of its own.
        answer.insert(QStringLiteral("path"), path);
        const auto queued = TestHttp::postJson(at(QStringLiteral("/__test/raw-next")), QJsonDocument(answer));
        EXPECT_EQ(queued.status, 200) << queued.body.toStdString();
        return at(path);
    }
    // Asks the service for its own record of requests. This is how the tests tell a picture taken
    // from the cache from one downloaded again.
    static QJsonArray requestsTo(const QUrl& url)
    {
        const auto answer = TestHttp::get(at(QStringLiteral("/__test/requests?path=") + url.path()));
        return answer.json().object().value(QStringLiteral("requests")).toArray();
    }
    // Suits a label that starts without a pixmap; on one that already shows a picture it returns
    // at once and proves nothing about the new load.
    static bool waitForImage(const QLabel& label, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return !label.pixmap().isNull(); }, timeoutMs);
    }
    // Generous for a loaded machine: the waits end as soon as their condition holds.
    static constexpr int AnswerLimitMs = 30000;
    // Waits until the service has had the one request to the address and the
    // client is done with its answer: the reply gone, its decoding finished and
    // what that handed to the main thread run.
    static void waitForAnswered(const QUrl& url)
    {
        // The order of the four waits matters, since each stage is started by the one before.
        // Asking the thread pool first could find it idle simply because the reply had not arrived
        // yet. Exactly one request is expected, so this does not suit an address that has been
        // asked twice.
        EXPECT_TRUE(QTest::qWaitFor([&] { return requestsTo(url).size() == 1; }, AnswerLimitMs))
            << url.toString().toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The search covers descendants of the application object, so it relies on the
                // loader's replies living somewhere below it.
                const auto replies = QCoreApplication::instance()->findChildren<QNetworkReply*>();
                return std::none_of(replies.begin(), replies.end(),
                                    [&](const QNetworkReply* reply) { return reply->url() == url; });
            },
            AnswerLimitMs))
            << url.toString().toStdString();
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(AnswerLimitMs));
        // Decoding may have queued work for the main thread, so this comes after the pool is done.
        EXPECT_TRUE(MainThreadMarks::waitForQueued());
    }

    int m_userId = 0;
};

TEST_F(RemoteImageLoaderTest, AThumbnailShowsItsCentreSquareIsCachedTwiceAndIsFetchedOnce)
{
    const QImage source = bands(300, 200);
    const QUrl url = seedThumbnail(source);
    // The centre square of 300 × 200 is 200 wide and starts at (300 − 200) / 2 = 50.
    const QImage centre = source.copy(50, 0, 200, 200);
    const QString key = unique("folder");

    QLabel first;
    RemoteImageLoader::loadImageFrom(&first, url, key);
    ASSERT_TRUE(waitForImage(first));
    // QImage equality also compares the format, and a pixmap may hand back another one, hence the
    // conversion.
    EXPECT_EQ(first.pixmap().toImage().convertToFormat(QImage::Format_RGB32), centre);
    EXPECT_EQ(ImageCache::shared().getImageForKey(url.toString()), centre);
    EXPECT_EQ(ImageCache::shared().getImageForKey(key), centre);

    // From the cache: later on the main thread, with no second request and no
    // entry for the new key.
    const QString otherKey = unique("folder");
    QLabel second;
    RemoteImageLoader::loadImageFrom(&second, url, otherKey);
    EXPECT_TRUE(second.pixmap().isNull()) << "a cached image is set asynchronously";
    ASSERT_TRUE(waitForImage(second));
    EXPECT_EQ(second.pixmap().toImage().convertToFormat(QImage::Format_RGB32), centre);
    EXPECT_TRUE(ImageCache::shared().getImageForKey(otherKey).isNull());
    // Still one request after two loads, so the second label was filled from the cache.
    const QJsonArray requests = requestsTo(url);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests.first()
                     .toObject()
                     .value(QStringLiteral("headers"))
                     .toObject()
                     .contains(QStringLiteral("authorization")))
        << "thumbnails go without the account's token";
}

TEST_F(RemoteImageLoaderTest, OnlyTheAddressIsLookedUpSoAFolderIdEntryStillDownloads)
{
    const QImage source = bands(64, 80);
    const QUrl url = seedThumbnail(source);
    const QString key = unique("folder");
    // Differs from the download in size and colour, so it is plain which of the two a label or
    // cache entry holds.
    QImage local(16, 16, QImage::Format_RGB32);
    local.fill(Qt::magenta);
    ImageCache::shared().setImage(local, key);

    QLabel label;
    RemoteImageLoader::loadImageFrom(&label, url, key);
    ASSERT_TRUE(waitForImage(label));
    EXPECT_EQ(requestsTo(url).size(), 1);
    // Here the height is the longer side: (80 − 64) / 2 = 8 rows are dropped at the top and at the
    // bottom.
    const QImage centre = source.copy(0, 8, 64, 64);
    EXPECT_EQ(ImageCache::shared().getImageForKey(url.toString()), centre);
    // The download has replaced the picture planted under the key.
    EXPECT_EQ(ImageCache::shared().getImageForKey(key), centre);
}

TEST_F(RemoteImageLoaderTest, AnswersThatBringNoWholeImageChangeNeitherViewNorCache)
{
    const QByteArray jpeg = encoded(bands(256, 256), "JPEG");
    const int cut = jpeg.size() / 2;
    // A cut JPEG still decodes (grey below the cut), so only the failed
    // transfer tells it apart.
    ASSERT_FALSE(QImage::fromData(jpeg.left(cut)).isNull());

    struct Case
    {
        const char* name;
        QJsonObject answer;
    };
    const Case cases[] = {
        {"404 with an HTML page",
         {{"status", 404},
          {"content_type", "text/html; charset=utf-8"},
          {"text", "<!DOCTYPE html><html><body><h1>Not found</h1></body></html>"}}},
        {"an image cut midway",
         {{"status", 200},
          {"content_type", "image/jpeg"},
          {"base64", QString::fromLatin1(jpeg.toBase64())},
          {"cut_after", cut}}},
        {"an empty answer", {{"status", 200}, {"content_type", "image/png"}, {"text", ""}}},
        {"a body that is no image",
         {{"status", 200}, {"content_type", "image/png"}, {"text", "GIF89a but not really"}}},
    };
    // A recognisable picture put in the label beforehand: both clearing it and replacing it would
    // show up.
    QPixmap before(8, 8);
    before.fill(Qt::yellow);
    for (const Case& c : cases) {
        const QUrl url = queueRawAnswer(c.answer);
        const QString key = unique("folder");
        QLabel label;
        label.setPixmap(before);
        RemoteImageLoader::loadImageFrom(&label, url, key);
        // These loads pass no failure callback, so there is no signal to wait for except the
        // service's record and the client going quiet.
        waitForAnswered(url);
        EXPECT_EQ(label.pixmap().toImage(), before.toImage()) << c.name;
        EXPECT_TRUE(ImageCache::shared().getImageForKey(url.toString()).isNull()) << c.name;
        EXPECT_TRUE(ImageCache::shared().getImageForKey(key).isNull()) << c.name;
    }

    // An error status is no thumbnail, even with an image as its body, and
    // neither is a placeholder of a pixel or two.
    const QUrl notFound =
        queueRawAnswer({{"status", 404},
                        {"content_type", "image/png"},
                        {"base64", QString::fromLatin1(encoded(bands(30, 10), "PNG").toBase64())}});
    const QUrl placeholder =
        queueRawAnswer({{"status", 200},
                        {"content_type", "image/png"},
                        {"base64", QString::fromLatin1(encoded(bands(1, 1), "PNG").toBase64())}});
    for (const QUrl& url : {notFound, placeholder}) {
        QLabel label;
        label.setPixmap(before);
        // Starts below zero so that any reported wait, even 0, ends the loop below.
        int retryAfter = -1;
        // This form hands the picture to a setter and the failure to a second callback with the
        // milliseconds to wait. The setter would change the label, so an unchanged label shows it
        // was not called.
        RemoteImageLoader::loadImageFrom(
            &label, url, unique("folder"),
            [&](const QImage& image) { label.setPixmap(QPixmap::fromImage(image)); },
            [&](int ms) { retryAfter = ms; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return retryAfter >= 0; }, 10000)) << url.toString().toStdString();
        EXPECT_EQ(retryAfter, RemoteImageLoader::FirstBackoffMs);
        EXPECT_EQ(label.pixmap().toImage(), before.toImage());
        EXPECT_TRUE(ImageCache::shared().getImageForKey(url.toString()).isNull());
    }
}

// A failed address is not asked again within its back-off, which doubles with
// every failure up to its longest; forgetting the failures asks at once.
TEST_F(RemoteImageLoaderTest, AFailedAddressWaitsOutItsBackoff)
{
    // The status is a success, yet a body that is no picture still counts as a failure and starts
    // the back-off.
    const QUrl url =
        queueRawAnswer({{"status", 200}, {"content_type", "text/html"}, {"text", "<p>later</p>"}});
    QLabel label;
    QList<int> reported;
    const auto load = [&] {
        RemoteImageLoader::loadImageFrom(
            &label, url, unique("folder"),
            [&](const QImage& image) { label.setPixmap(QPixmap::fromImage(image)); },
            [&](int ms) { reported << ms; });
    };
    load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.size() == 1; }, 10000));
    EXPECT_EQ(reported.first(), RemoteImageLoader::FirstBackoffMs);
    // Within the back-off: the failure is told at once, nothing is asked.
    load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.size() == 2; }, 10000));
    // Some of the back-off has usually passed by now, so the value told is what remains: above 0
    // and at most the first back-off.
    EXPECT_GT(reported.last(), 0);
    EXPECT_LE(reported.last(), RemoteImageLoader::FirstBackoffMs);
    // The second load was answered from the recorded failure, without reaching the service.
    EXPECT_EQ(requestsTo(url).size(), 1);

    // Forgotten: asked at once; the next failure counts from the start again.
    RemoteImageLoader::forgetFailures(url);
    EXPECT_EQ(RemoteImageLoader::backoffRemainingMs(url), 0);
    // A queued answer serves one request and the first load used it up, so the same path needs
    // another before it is asked again.
    ASSERT_EQ(
        TestHttp::postJson(at(QStringLiteral("/__test/raw-next")),
                           QJsonDocument(QJsonObject{{"path", url.path()}, {"status", 500}, {"text", ""}}))
            .status,
        200);
    load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.size() == 3; }, 10000));
    EXPECT_EQ(requestsTo(url).size(), 2);
    // Without the forgetting, a second failure in a row would have reported the doubled wait.
    EXPECT_EQ(reported.last(), RemoteImageLoader::FirstBackoffMs);
}

// The slow picture is requested first but held back 1500 ms, so the label turns blue and then red.
// A later request does not cancel an earlier one for the same label.
TEST_F(RemoteImageLoaderTest, IntoOneViewTheDownloadThatCompletesLastWins)
{
    QImage slowPicture(20, 20, QImage::Format_RGB32);
    slowPicture.fill(Qt::red);
    QImage fastPicture(20, 20, QImage::Format_RGB32);
    fastPicture.fill(Qt::blue);
    const QUrl slow =
        queueRawAnswer({{"status", 200},
                        {"content_type", "image/png"},
                        {"delay_ms", 1500},
                        {"base64", QString::fromLatin1(encoded(slowPicture, "PNG").toBase64())}});
    const QUrl fast =
        queueRawAnswer({{"status", 200},
                        {"content_type", "image/png"},
                        {"base64", QString::fromLatin1(encoded(fastPicture, "PNG").toBase64())}});

    QLabel label;
    RemoteImageLoader::loadImageFrom(&label, slow, unique("folder"));
    RemoteImageLoader::loadImageFrom(&label, fast, unique("folder"));
    ASSERT_TRUE(waitForImage(label));
    // This check relies on the delay: the fast picture has to be read before the slow one arrives.
    EXPECT_EQ(label.pixmap().toImage().convertToFormat(QImage::Format_RGB32), fastPicture);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return label.pixmap().toImage().convertToFormat(QImage::Format_RGB32) == slowPicture; },
        10000));
}

TEST_F(RemoteImageLoaderTest, TheEmptyKeyIsAKeyAndAViewThatWentAwayGetsNothing)
{
    const QImage picture = bands(40, 40);
    const QUrl withoutKey = seedThumbnail(picture);
    // The sizes 40 and 50 tell the two downloads apart in the label.
    const QUrl withEmptyKey = seedThumbnail(bands(50, 50));

    // A null key stores under the address only; "" is stored under.
    QLabel label;
    RemoteImageLoader::loadImageFrom(&label, withoutKey, QString());
    ASSERT_TRUE(waitForImage(label));
    RemoteImageLoader::loadImageFrom(&label, withEmptyKey, QStringLiteral(""));
    // The label already shows the first picture, so the wait looks for the new width instead of
    // for any pixmap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.pixmap().width() == 50; }, 10000));
    EXPECT_EQ(ImageCache::shared().getImageForKey(QStringLiteral("")), bands(50, 50));

    // A view that went away before its download completed gets nothing.
    const QUrl orphan = seedThumbnail(picture);
    auto gone = std::make_unique<QLabel>();
    int setterCalls = 0;
    RemoteImageLoader::loadImageFrom(gone.get(), orphan, unique("folder"),
                                     [&](const QImage&) { ++setterCalls; });
    // The label is destroyed before the event loop runs again, so the download cannot have been
    // delivered yet. The counter is a local captured by reference and has to outlive any late
    // call.
    gone.reset();
    waitForAnswered(orphan);
    EXPECT_EQ(setterCalls, 0);
}
