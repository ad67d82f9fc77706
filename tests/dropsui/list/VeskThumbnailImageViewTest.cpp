/*
 * Loads thumbnails from a service running locally and checks what the square frame and the row
 * around it show while loading, after success and after bad answers. seedThumbnail() stores a real
 * picture and returns its address, queueRawAnswer() prepares a chosen reply for a new address, and
 * requestCount() tells how often an address was asked for. Loading is asynchronous, so the tests
 * poll with qWaitFor(), which keeps the event loop running. The image cache and the record of
 * failed addresses are shared by all views in the process, so addresses and keys are made unique
 * to keep the tests apart.
 */
#include "dropsui/list/VeskThumbnailImageView.h"
#include "dropsui/client/LocalThumbnailCache.h"
#include "dropsui/list/DropRowFixtures.h"
#include "dropsui/list/VeskCellThumbnailImageView.h"
#include "dropsui/list/VeskDropCellView.h"
#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/images/RemoteImageLoader.h"
#include "support/LocalServiceTest.h"
#include "support/TestHttp.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QUuid>

#include <thread>

// Thumbnails in their square frames, loaded from the local service.
class VeskThumbnailImageViewTest : public LocalServiceTest
{
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        ASSERT_SERVICE_RUNNING();
        const auto user =
            TestHttp::postJson(at(QStringLiteral("/__test/users")), QJsonDocument(QJsonObject{}));
        ASSERT_EQ(user.status, 200);
        // seedThumbnail() files its items under this user, so it can be used only after SetUp()
        // has succeeded.
        m_userId = user.json().object().value(QStringLiteral("id")).toInt();
    }
    static QUrl at(const QString& path) { return QUrl(serviceApiUrl().toString() + path); }
    // Appends 12 of the 32 hex digits of a random UUID to the stem, so that request counts and
    // cached pictures of one address never mix with those of another.
    static QString unique(const char* stem)
    {
        return QStringLiteral("%1-%2").arg(QLatin1String(stem),
                                           QUuid::createUuid().toString(QUuid::Id128).left(12));
    }
    static QImage picture(int width, int height, QColor colour = Qt::darkCyan)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    // Uploads the picture as base64 inside the JSON body. The slug is both the item's identifier
    // and the last part of the address returned.
    QUrl seedThumbnail(const QImage& image)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString slug = unique("thumb");
        const auto answer =
            TestHttp::postJson(at(QStringLiteral("/__test/items")),
                               QJsonDocument(QJsonObject{
                                   {QStringLiteral("user_id"), m_userId},
                                   {QStringLiteral("slug"), slug},
                                   {QStringLiteral("name"), slug + QStringLiteral(".png")},
                                   {QStringLiteral("content_base64"), QString::fromLatin1(png.toBase64())}}));
        // EXPECT rather than ASSERT, because ASSERT returns without a value, which does not
        // compile in a function that returns a QUrl.
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return at(QStringLiteral("/thumbnails/") + slug);
    }
    // Takes the answer by value: the path is added to a copy, and the caller's case table stays as
    // it was.
    static QUrl queueRawAnswer(QJsonObject answer)
    {
        const QString path = QStringLiteral("/thumbnails/") + unique("raw");
        answer.insert(QStringLiteral("path"), path);
        const auto queued = TestHttp::postJson(at(QStringLiteral("/__test/raw-next")), QJsonDocument(answer));
        EXPECT_EQ(queued.status, 200) << queued.body.toStdString();
        return at(path);
    }
    // Asks by path alone, so a query in the address plays no part in the count.
    static int requestCount(const QUrl& url)
    {
        const auto answer = TestHttp::get(at(QStringLiteral("/__test/requests?path=") + url.path()));
        return int(answer.json().object().value(QStringLiteral("requests")).toArray().size());
    }

    int m_userId = 0;
};

TEST_F(VeskThumbnailImageViewTest, SquarePicturesShowAsTheyAreOthersFillTheSquare)
{
    VeskThumbnailImageView view;
    view.resize(76, 76);
    const QImage square = picture(400, 400);
    view.setImage(square);
    EXPECT_EQ(view.currentImage(), square);
    EXPECT_FALSE(view.isShowingPlaceholder());

    const QImage wide = picture(400, 300, Qt::red);
    view.setImage(wide);
    EXPECT_EQ(view.currentImage(), wide);
    // A picture that is not square counts as a placeholder here, although currentImage() still
    // returns it whole and uncropped.
    EXPECT_TRUE(view.isShowingPlaceholder());
    // Filled: the square is covered by the picture's middle, no border band left.
    QImage drawn(76, 76, QImage::Format_ARGB32);
    // Starts transparent, so a spot the view does not paint cannot pass for red.
    drawn.fill(Qt::transparent);
    view.render(&drawn);
    // Fitted into 76 pixels, a 400x300 picture would be 57 high and leave bands of about 9 pixels
    // above and below. Rows 4 and 71 lie in those bands, so red there means the square was filled.
    EXPECT_EQ(drawn.pixelColor(38, 4), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(38, 71), QColor(Qt::red));

    // From another thread the picture lands on the main thread.
    const QImage late = picture(10, 10, Qt::blue);
    // join() only ends the thread that made the call; the picture itself arrives through the main
    // thread's event loop, hence the wait.
    std::thread([&] { view.setImage(late); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.currentImage() == late; }, 1000));
}

TEST_F(VeskThumbnailImageViewTest, SquareRenditionAddressFollowsTheScreen)
{
    struct Case
    {
        const char* address;
        qreal ratio;
        const char* expected;
    };
    // The side is 64 times the screen's ratio, so 2.0 gives 128. Both ways of writing a size are
    // replaced, "350x105" and "w350-h105", and in the fourth case a size in the query changes as
    // well. An address without a size comes back unchanged.
    const Case cases[] = {
        {"https://t.example.test/a/350x105/x.png", 2.0, "https://t.example.test/a/128x128/x.png"},
        {"https://t.example.test/a/350x105/x.png", 1.0, "https://t.example.test/a/64x64/x.png"},
        {"https://t.example.test/a=w350-h105", 2.0, "https://t.example.test/a=w128-h128"},
        {"https://t.example.test/a=w350-h105?b=350x105", 1.0, "https://t.example.test/a=w64-h64?b=64x64"},
        {"https://t.example.test/plain.png", 2.0, "https://t.example.test/plain.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            VeskThumbnailImageView::urlForSquareThumbnailFrom(QUrl(QString::fromUtf8(c.address)), c.ratio),
            QUrl(QString::fromUtf8(c.expected)))
            << c.address;
}

TEST_F(VeskThumbnailImageViewTest, RowLoadsItsThumbnailAndBadAnswersLeaveThePlaceholder)
{
    VeskDropCellView cell;
    VSKDropRef drop = DropRows::cachedDrop(QStringLiteral("a.png"));
    // The address has to be set before setupForDrop(), which starts the load.
    drop->setThumbnailURL(seedThumbnail(picture(50, 50, Qt::magenta)));
    cell.setupForDrop(drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cell.thumbnail()->currentImage().isNull(); }, 10000));
    EXPECT_EQ(cell.thumbnail()->currentImage().pixelColor(5, 5), QColor(Qt::magenta));
    // Kept under the drop's folder id for the next row that shows it.
    EXPECT_FALSE(ImageCache::shared().getImageForKey(drop->folderId()).isNull());

    struct Case
    {
        const char* name;
        QJsonObject answer;
    };
    // The second page comes with status 200, so the status alone cannot tell that there is no
    // picture.
    const Case cases[] = {
        {"404 page",
         {{"status", 404}, {"content_type", "text/html"}, {"text", "<html><body>Not found</body></html>"}}},
        {"HTML with 200",
         {{"status", 200}, {"content_type", "text/html"}, {"text", "<!DOCTYPE html><p>login</p>"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VSKDropRef bad = DropRows::cachedDrop(QStringLiteral("b.png"));
        bad->setThumbnailURL(queueRawAnswer(c.answer));
        // The cell is carried over from the previous drop, so finding no picture below also proves
        // that the magenta one was let go.
        cell.prepareForReuse();
        cell.setupForDrop(bad);
        ASSERT_TRUE(QTest::qWaitFor([&] { return requestCount(bad->thumbnailURL()) == 1; }, 10000));
        // The service has counted the request, but its answer may still be on the way; the pause
        // leaves time for a wrong picture to turn up.
        QTest::qWait(300);
        EXPECT_TRUE(cell.thumbnail()->currentImage().isNull());
        EXPECT_EQ(cell.drop(), bad);
        // The row still draws.
        QImage drawn(cell.size(), QImage::Format_ARGB32);
        // No pixel is compared; drawing just has to work without a picture.
        cell.render(&drawn);
    }
}

TEST_F(VeskThumbnailImageViewTest, SameAddressKeepsThePictureAnotherClearsItFirst)
{
    VeskThumbnailImageView view;
    const QUrl first = seedThumbnail(picture(20, 20, Qt::green));
    view.setImageWithURL(first, unique("key"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.currentImage().isNull(); }, 10000));
    // The key differs but the address is the same, and the address decides: the picture is still
    // there right after the call.
    view.setImageWithURL(first, unique("key"));
    EXPECT_FALSE(view.currentImage().isNull());
    view.setImageWithURL(seedThumbnail(picture(20, 20, Qt::yellow)), unique("key"));
    // Checked before any event is handled, so the old picture has to be cleared inside the call
    // and not when the new one arrives.
    EXPECT_TRUE(view.currentImage().isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.currentImage().isNull(); }, 10000));
    EXPECT_EQ(view.currentImage().pixelColor(2, 2), QColor(Qt::yellow));
    // No address: nothing changes.
    view.setImageWithURL(QUrl(), QStringLiteral("k"));
    EXPECT_FALSE(view.currentImage().isNull());
}

TEST_F(VeskThumbnailImageViewTest, RowThumbnailTellsAnUploadIsCompletingAndOffersItsHandOtherwise)
{
    VeskCellThumbnailImageView view;
    view.resize(76, 76);
    view.show();
    // Sent by hand through sendEvent(), so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));

    view.setIsInProgress(true);
    QApplication::sendEvent(&view, &enter);
    EXPECT_EQ(view.toolTip(), VeskCellThumbnailImageView::CompletingUploadTooltip);
    EXPECT_EQ(view.currentCursorShape(), Qt::ArrowCursor);

    // Leaving the upload state has to take effect on the next enter event, which must also remove
    // the tooltip set before.
    view.setIsInProgress(false);
    QApplication::sendEvent(&view, &enter);
    EXPECT_EQ(view.toolTip(), QString());
    EXPECT_EQ(view.currentCursorShape(), Qt::OpenHandCursor);
    QTest::mousePress(&view, Qt::LeftButton);
    EXPECT_TRUE(VeskCellThumbnailImageView::isMouseHeld());
    EXPECT_EQ(view.currentCursorShape(), Qt::ClosedHandCursor);
    // No release is sent, so leaving alone has to end the hold. The held state is static, shared
    // by all these views, and would otherwise last beyond this test.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(VeskCellThumbnailImageView::isMouseHeld());
}

// While its file uploads the service has no object to make a thumbnail of: the
// row shows the file's own picture at once and asks the service only once the
// upload completed (the first ask before the object was stored used to be the
// only one, and its placeholder stayed).
TEST_F(VeskThumbnailImageViewTest, AnUploadingRowShowsItsFilesPictureAndAsksTheServiceOnceUploaded)
{
    const QString file = QDir(qEnvironmentVariable("HOME")).filePath(unique("capture") + ".png");
    ASSERT_TRUE(picture(300, 200, Qt::darkYellow).save(file));
    // The service's picture is magenta and the file's is dark yellow, so the colour tells which of
    // the two the row shows.
    const QUrl thumbnail = seedThumbnail(picture(60, 60, Qt::magenta));

    VeskDropCellView cell;
    VSKDropRef drop = DropRows::makeDrop(QStringLiteral("capture.png"));
    drop->setUuid(unique("uuid"));
    drop->setThumbnailURL(thumbnail);
    drop->setUploading(true);
    // The row is set up before the file's picture is in the cache, so it has to pick the picture
    // up when it arrives.
    cell.setupForDrop(drop);
    // The upload's own step: the file's picture into the image cache.
    LocalThumbnailCache::cacheThumbnail(QUrl::fromLocalFile(file), drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cell.thumbnail()->currentImage().isNull(); }, 10000));
    // The 300x200 file is scaled to a width of 284: 200 * 284 / 300 = 189.3, so the height is 189
    // and the proportions are kept.
    EXPECT_EQ(cell.thumbnail()->currentImage().size(), QSize(284, 189)) << "fitted, not cropped";
    EXPECT_EQ(cell.thumbnail()->currentImage().pixelColor(5, 5), QColor(Qt::darkYellow));
    EXPECT_TRUE(cell.dropTypeIcon()->isHidden()) << "a picture shows, no icon";
    EXPECT_EQ(requestCount(thumbnail), 0) << "nothing asked while uploading";

    // Completed: the service's square rendition replaces it.
    drop->setUploading(false);
    cell.setupForDrop(drop);
    // Waits for the colour and not just for a picture, since the file's own one is already
    // showing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cell.thumbnail()->currentImage().pixelColor(5, 5) == QColor(Qt::magenta); }, 10000));
    EXPECT_EQ(requestCount(thumbnail), 1);
    QFile::remove(file);
}

// Only the newest uploads' own pictures stay in memory: an older one leaves
// the image cache, unless something else stored a picture under its key since.
TEST_F(VeskThumbnailImageViewTest, OnlyTheNewestUploadsPicturesAreKept)
{
    // Two more than are kept, so uploads 0 and 1 are pushed out. If 3 were kept, 5 would be made
    // and 2 to 4 would stay.
    const int made = LocalThumbnailCache::MaxKept + 2;
    QStringList folders;
    for (int i = 0; i < made; ++i) {
        const QString file = QDir(qEnvironmentVariable("HOME")).filePath(unique("kept") + ".png");
        ASSERT_TRUE(picture(300, 200, Qt::darkYellow).save(file));
        VSKDropRef drop = DropRows::makeDrop(QStringLiteral("kept.png"));
        drop->setUuid(unique("uuid"));
        folders << drop->folderId();
        LocalThumbnailCache::cacheThumbnail(QUrl::fromLocalFile(file), drop);
        // Waiting for each picture before the next upload fixes the order in which they are
        // stored, and with it which ones count as oldest. It also means the file can be removed
        // afterwards.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !ImageCache::shared().getImageForKey(drop->folderId()).isNull(); }, 10000));
        if (i == 1) // the pasteboard's picture of the drop takes its place
            ImageCache::shared().setImage(picture(30, 20, Qt::red), drop->folderId());
        QFile::remove(file);
    }
    EXPECT_TRUE(ImageCache::shared().getImageForKey(folders.at(0)).isNull()) << "the oldest left";
    // Upload 1 is pushed out as well, but its key now holds the 30x20 picture, which the clean-up
    // must recognise as not its own.
    EXPECT_EQ(ImageCache::shared().getImageForKey(folders.at(1)).size(), QSize(30, 20))
        << "a picture stored since under its key stays";
    for (int i = made - LocalThumbnailCache::MaxKept; i < made; ++i)
        EXPECT_EQ(ImageCache::shared().getImageForKey(folders.at(i)).size(), QSize(284, 189)) << i;
}

// Answers that bring no picture (an error page, an empty body, a placeholder of
// a pixel) leave the kind's icon in the square; the address is asked again
// after the back-off, never sooner, and at once when the upload completes.
TEST_F(VeskThumbnailImageViewTest, BadAnswersShowTheKindsIconAndAreAskedAgainNoFasterThanTheBackoff)
{
    QByteArray pixel;
    QBuffer buffer(&pixel);
    buffer.open(QIODevice::WriteOnly);
    picture(1, 1, Qt::gray).save(&buffer, "PNG");
    QByteArray notFound;
    QBuffer notFoundBuffer(&notFound);
    notFoundBuffer.open(QIODevice::WriteOnly);
    // A valid picture of normal size, sent with status 404: only the status says that it must not
    // be shown.
    picture(40, 40, Qt::red).save(&notFoundBuffer, "PNG");
    struct Case
    {
        const char* name;
        QJsonObject answer;
    };
    // Each case is bad for a different reason: the status, the content type, the missing bytes, or
    // the size of one pixel.
    const Case cases[] = {
        {"404 with an image",
         {{"status", 404},
          {"content_type", "image/png"},
          {"base64", QString::fromLatin1(notFound.toBase64())}}},
        {"HTML page",
         {{"status", 200}, {"content_type", "text/html"}, {"text", "<!DOCTYPE html><p>wait</p>"}}},
        {"empty", {{"status", 200}, {"content_type", "image/png"}, {"text", ""}}},
        {"placeholder pixel",
         {{"status", 200}, {"content_type", "image/png"}, {"base64", QString::fromLatin1(pixel.toBase64())}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl address = queueRawAnswer(c.answer);
        VeskDropCellView cell;
        VSKDropRef drop = DropRows::makeDrop(QStringLiteral("shot.png"));
        drop->setThumbnailURL(address);
        cell.setupForDrop(drop);
        // Turns true once the answer has been handled, so the checks below need no fixed pause.
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell.thumbnail()->isRemoteImageMissing(); }, 10000));
        EXPECT_TRUE(cell.thumbnail()->currentImage().isNull());
        EXPECT_FALSE(cell.dropTypeIcon()->isHidden()) << "the kind's icon stands in";
        EXPECT_FALSE(cell.dropTypeIcon()->pixmap().isNull());
        // Nothing may be stored for a bad answer, or later rows would take it from the cache as a
        // picture.
        EXPECT_TRUE(ImageCache::shared().getImageForKey(address.toString()).isNull());
        EXPECT_EQ(requestCount(address), 1);

        // Showing the row again within the back-off asks nothing.
        cell.prepareForReuse();
        cell.setupForDrop(drop);
        // Time enough for a wrong second request to reach the service. The check of the remaining
        // time below confirms that the back-off was still running during the pause.
        QTest::qWait(300);
        EXPECT_EQ(requestCount(address), 1);
        EXPECT_GT(RemoteImageLoader::backoffRemainingMs(address), 0);
    }

    // After the back-off the row asks again by itself and the picture comes.
    const QUrl address =
        queueRawAnswer({{"status", 404}, {"content_type", "text/html"}, {"text", "<p>no</p>"}});
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    picture(40, 40, Qt::blue).save(&out, "PNG");
    VeskDropCellView cell;
    VSKDropRef drop = DropRows::makeDrop(QStringLiteral("later.png"));
    drop->setThumbnailURL(address);
    QElapsedTimer clock;
    // Started before the first request, so the measured time covers the failed load as well as the
    // whole back-off.
    clock.start();
    cell.setupForDrop(drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell.thumbnail()->isRemoteImageMissing(); }, 10000));
    // Posted directly instead of through queueRawAnswer(), which would make up a new path; the
    // good answer has to wait at the address that has just failed.
    const QJsonObject later{{"path", address.path()},
                            {"status", 200},
                            {"content_type", "image/png"},
                            {"base64", QString::fromLatin1(png.toBase64())}};
    ASSERT_EQ(TestHttp::postJson(at(QStringLiteral("/__test/raw-next")), QJsonDocument(later)).status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cell.thumbnail()->currentImage().isNull(); }, 20000));
    // A lower bound only: a retry before the first back-off is over would bring the picture too
    // early.
    EXPECT_GE(clock.elapsed(), RemoteImageLoader::FirstBackoffMs);
    // The failed request and one retry, with nothing asked in between.
    EXPECT_EQ(requestCount(address), 2);
    EXPECT_TRUE(cell.dropTypeIcon()->isHidden());

    // A failed address is asked at once when the drop's upload completes.
    const QUrl completed = queueRawAnswer({{"status", 200}, {"content_type", "image/png"}, {"text", ""}});
    VSKDropRef uploaded = DropRows::makeDrop(QStringLiteral("done.png"));
    uploaded->setThumbnailURL(completed);
    cell.prepareForReuse();
    cell.setupForDrop(uploaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell.thumbnail()->isRemoteImageMissing(); }, 10000));
    // Drops the remembered failure. Without this call the set-up below would fall within the
    // back-off and ask nothing, as the repeated set-up in the loop above shows.
    VeskThumbnailImageView::forgetFailedLoads(completed);
    cell.setupForDrop(uploaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestCount(completed) == 2; }, 10000));
}
