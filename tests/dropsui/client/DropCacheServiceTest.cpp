/*
 * Runs the caching of drop files against a local test service: a drop is seeded with known bytes,
 * caching is asked for, and the file on disk, the notifications and the requests the service
 * recorded are compared with what is expected. Where an ending is expected, a test waits for it
 * and then checks the whole sequence heard, such as "Started Finished". The cases cover a cache
 * file that is still right, one that was altered, failures, drops with nothing to fetch, and the
 * checksum of a multipart upload. Validation and caching go on in the background, so teardown
 * waits for both before it removes the observers.
 */
#include "dropsui/client/VeskFileMD5.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "service/DropServiceFixture.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QUuid>

namespace {
// A fixed seed gives the same bytes on every run, so a failure can be repeated. The tests use
// different seeds to keep their contents, and with them the checksums, apart.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    // Left uninitialised because the loop below sets every byte.
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(generator.generate() & 0xff);
    return data;
}

QString md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}
} // namespace

// The drop's file cached from the local service: validation, downloads and the
// caching notifications.
class DropCacheServiceTest : public DropServiceFixture
{
protected:
    // One notification as it was received; the thread is noted inside the handler, since it cannot
    // be found out later.
    struct Heard
    {
        QString name;
        VSKDropRef drop;
        bool onMainThread;
    };

    void SetUp() override
    {
        DropServiceFixture::SetUp();
        VeskSaveToDiskController::sharedController();
        // One handler listens to all three names and appends to one list, which keeps the order
        // between the different notifications.
        for (const QString& name : {VeskSaveToDiskController::VeskCachingStartedNotification,
                                    VeskSaveToDiskController::VeskCachingFinishedNotification,
                                    VeskSaveToDiskController::VeskCachingFinishedWithErrorNotification})
            m_tokens << NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                heard.push_back({n.name, n.object.value<VSKDropRef>(), Dispatch::isMainThread()});
            });
    }
    void TearDown() override
    {
        // The order matters. Validation can lead on to a download, so it is waited for before the
        // caching. processEvents() then delivers what is still queued for the main thread while
        // the handlers are registered. They write into this fixture, so they have to be gone
        // before it is.
        EXPECT_TRUE(VSKDrop::waitForCacheValidations(20000));
        EXPECT_TRUE(VeskSaveToDiskController::sharedController().waitForCaching(20000));
        QCoreApplication::processEvents();
        for (auto token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        DropServiceFixture::TearDown();
    }

    // A drop of the signed-in user holding these bytes, as the client reads it.
    VSKDropRef seedDropWith(const QByteArray& bytes, const QString& name = QStringLiteral("clip one.mp4"))
    {
        // JSON cannot carry raw bytes, so the content travels as base64.
        const QJsonArray items =
            seedDrops({{"name", name}, {"content_base64", QString::fromLatin1(bytes.toBase64())}});
        return items.isEmpty() ? nullptr
                               : VSKDrop::initWithDictionary(items.first().toObject().toVariantMap());
    }
    static QString contentPath(const VSKDropRef& drop)
    {
        // Keeps the percent-encoding, the form in which a request reaches the service. The same
        // text is used to count requests and to choose which one should fail.
        return drop->downloadURL().path(QUrl::FullyEncoded);
    }
    int downloads(const VSKDropRef& drop)
    {
        return int(recorded(contentPath(drop), QStringLiteral("GET")).size());
    }

    // "Started Finished" and the like.
    std::string namesHeard() const
    {
        QStringList names;
        // Cuts "Notification" (12 characters) off the end and skips "VeskCaching" (11 characters)
        // at the front, so VeskCachingStartedNotification becomes "Started".
        for (const Heard& h : heard)
            names << h.name.chopped(QStringLiteral("Notification").size())
                         .mid(QStringLiteral("VeskCaching").size());
        return names.join(u' ').toStdString();
    }
    // Counts whatever is not a start, so success and failure both end the wait and namesHeard()
    // tells them apart. The count covers the whole list, which is why a test clears heard before
    // it waits a second time.
    bool waitForEnd(int count = 1)
    {
        return QTest::qWaitFor(
            [&] {
                return std::count_if(heard.begin(), heard.end(), [](const Heard& h) {
                           return h.name != VeskSaveToDiskController::VeskCachingStartedNotification;
                       }) >= count;
            },
            20000);
    }

    std::vector<Heard> heard;

private:
    QList<NotificationCenter::Token> m_tokens;
};

TEST_F(DropCacheServiceTest, DownloadsOnceThenTrustsTheVerifiedCache)
{
    const QByteArray bytes = randomBytes(300000, 1);
    const VSKDropRef drop = seedDropWith(bytes);
    ASSERT_TRUE(drop);
    // For a file uploaded in one piece the service's ETag is the plain MD5 of the content, so the
    // local file can be checked against it.
    ASSERT_EQ(drop->etag(), md5Hex(bytes));

    // Two requests in a row: one download, two "started".
    VeskSaveToDiskController::sharedController().saveDropToCache(drop);
    VeskSaveToDiskController::sharedController().saveDropToCache(drop);
    ASSERT_TRUE(waitForEnd());
    // The second request announces a start of its own but shares the download already under way,
    // so a single ending follows the two starts.
    EXPECT_EQ(namesHeard(), "Started Started Finished");
    for (const Heard& h : heard) {
        EXPECT_EQ(h.drop, drop);
        EXPECT_TRUE(h.onMainThread);
    }
    EXPECT_EQ(downloads(drop), 1);
    EXPECT_FALSE(drop->isDownloading());
    EXPECT_EQ(drop->localURL(), drop->prepareCacheURL());
    EXPECT_EQ(TestFiles::read(drop->localURL().toLocalFile()), bytes);

    // Asked again: the cache is valid, nothing is downloaded, and the checksum
    // is remembered on the file.
    heard.clear();
    drop->downloadToCache();
    ASSERT_TRUE(waitForEnd());
    // With a valid cache no download begins, so the ending comes without a start, and the download
    // count stays at the 1 from before.
    EXPECT_EQ(namesHeard(), "Finished");
    EXPECT_EQ(downloads(drop), 1);
    EXPECT_TRUE(VeskFileMD5::hasVerifiedEtag(drop->etag(), drop->localURL()));
}

TEST_F(DropCacheServiceTest, ACacheFileThatNoLongerMatchesIsDownloadedAgain)
{
    const QByteArray bytes = randomBytes(200000, 2);
    const VSKDropRef drop = seedDropWith(bytes);
    drop->downloadToCache();
    ASSERT_TRUE(waitForEnd());
    const QString path = drop->prepareCacheURL().toLocalFile();

    QFile corrupt(path);
    // ReadWrite does not truncate, so seven bytes at the front change while the size stays at
    // 200000. The damage can be seen in the content but not in the length, and a checksum
    // remembered from the first download must not vouch for the file.
    ASSERT_TRUE(corrupt.open(QIODevice::ReadWrite));
    corrupt.write("garbage");
    corrupt.close();
    heard.clear();
    LogCapture log;
    drop->downloadToCache();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(namesHeard(), "Started Finished");
    EXPECT_TRUE(log.has(QStringLiteral("MD5 doesn't match: clip one.mp4"), spdlog::level::info));
    EXPECT_EQ(downloads(drop), 2);
    EXPECT_EQ(TestFiles::read(path), bytes);
}

TEST_F(DropCacheServiceTest, FailuresEndInTheErrorNotificationAndLeaveNothingBehind)
{
    enum class Fault
    {
        ServerError,
        ConnectionDropped,
        CacheFolderIsAFile,
        NoAccount
    };
    const std::pair<Fault, const char*> faults[] = {
        {Fault::ServerError, "server answers 500"},
        {Fault::ConnectionDropped, "connection dropped"},
        {Fault::CacheFolderIsAFile, "cache folder is a file"},
        {Fault::NoAccount, "no signed-in account"},
    };
    for (const auto& [fault, label] : faults) {
        SCOPED_TRACE(label);
        // Every fault starts with empty folders and an empty list, so neither a file nor a
        // notification of the previous one can decide the result.
        TestEnvironment::wipeFolders();
        heard.clear();
        const VSKDropRef drop = seedDropWith(randomBytes(50000, 3));
        const QString cache = VeskPath::draggingCacheDirectory();
        switch (fault) {
        case Fault::ServerError:
            // Only the request for the drop's content is made to fail; the seeding above has
            // already gone through.
            failNext(contentPath(drop), 500);
            break;
        case Fault::ConnectionDropped:
            // The HTTP stack tries again on a connection closed before any
            // answer; every attempt is cut.
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ(TestHttp::postJson(hook("/__test/drop-next"),
                                             QJsonDocument(QJsonObject{{"path", contentPath(drop)}}))
                              .status,
                          200);
            break;
        case Fault::CacheFolderIsAFile: {
            // Puts a plain file where the cache folder should be, so that no folder for the drop
            // can be made inside it. The parent is created first because it may be gone after the
            // wipe.
            QDir(cache).removeRecursively();
            QDir().mkpath(QFileInfo(cache).path());
            QFile file(cache);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a folder");
            break;
        }
        case Fault::NoAccount:
            VeskAccountController::sharedController().setAccount(nullptr);
            break;
        }
        LogCapture log;
        // Points at a file that does not exist. Without it the check for an empty local URL would
        // pass even if a failure cleared nothing.
        drop->setLocalURL(QUrl::fromLocalFile(cache + QStringLiteral("/stale")));
        drop->downloadToCache();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(namesHeard(), "Started FinishedWithError");
        EXPECT_TRUE(drop->localURL().isEmpty());
        EXPECT_FALSE(drop->isDownloading());
        EXPECT_FALSE(drop->isCached());
        EXPECT_TRUE(
            log.has(QStringLiteral("[Cache] Cannot download clip one.mp4. Error: "), spdlog::level::err));
        if (fault == Fault::CacheFolderIsAFile) {
            // Here the file in the way has to survive as it was; there is no folder to search.
            EXPECT_EQ(TestFiles::read(cache), "not a folder");
        } else if (QFileInfo(cache).isDir()) {
            // Hidden files and subfolders are searched too, so a partial download under a
            // temporary name would be found. Empty folders may remain.
            QDirIterator left(cache, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            EXPECT_FALSE(left.hasNext()) << "left behind: " << left.next().toStdString();
        }
        // Removes faults that were not used up, such as connection cuts left over when there were
        // fewer than five attempts, before they can hit a later request.
        TestHttp::send("DELETE", hook("/__test/faults"));
        // The account is shared by the whole process, so it is put back before the next case.
        if (fault == Fault::NoAccount)
            VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
                userId, QStringLiteral("x@example.test"), accessToken, refreshToken));
    }
}

TEST_F(DropCacheServiceTest, NoDownloadIsAskedForWhereThereIsNothingToFetch)
{
    const VSKDropRef seeded = seedDropWith("bytes");
    struct Case
    {
        const char* label;
        std::function<void(const VSKDropRef&)> change;
    };
    const Case cases[] = {
        {"failed upload", [](const VSKDropRef& d) { d->setIsFailedUpload(true); }},
        {"still uploading", [](const VSKDropRef& d) { d->setUploading(true); }},
        {"playlist download link",
         [](const VSKDropRef& d) {
             d->setDownloadURL(QUrl(d->downloadURL().toString() + QStringLiteral(".m3u8")));
         }},
        {"no direct link", [](const VSKDropRef& d) { d->setDirectURL(QUrl()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const VSKDropRef drop =
            VSKDrop::initWithDictionary(seedDrops({{"content", "bytes"}}).first().toObject().toVariantMap());
        // Each case takes a new drop that could be downloaded and changes one thing, so that
        // change alone accounts for the missing request.
        c.change(drop);
        drop->downloadToCache();
        // The decision may be made in the background, so it is waited for. The extra 50 ms let
        // queued notifications arrive before the list is expected to be empty.
        ASSERT_TRUE(VSKDrop::waitForCacheValidations(10000));
        QTest::qWait(50);
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(downloads(drop), 0);
    }
    Q_UNUSED(seeded);
}

TEST_F(DropCacheServiceTest, MultipartChecksumAgreesWithObjectStorage)
{
    // A 12 MiB file uploaded in three parts; the service answers the object's
    // multipart ETag, made by its own code.
    const QByteArray bytes = randomBytes(12 * 1024 * 1024, 4);
    const auto created = asUser(QStringLiteral("POST"), QStringLiteral("/api/v4/items"),
                                {{"name", "long clip.mp4"},
                                 {"file_size", bytes.size()},
                                 {"action_type", "vi"},
                                 {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {"content_type", "video/mp4"}});
    ASSERT_EQ(created.status, 200) << created.body.constData();
    const QJsonObject answer = created.json().object();
    const QJsonObject storage = answer.value("s3").toObject();
    const QJsonArray addresses = storage.value("put_url").toArray();
    // The service may offer more addresses than needed; the first three are used.
    ASSERT_GE(addresses.size(), 3);
    QJsonArray etags;
    // Parts of 5 MiB split the 12 MiB into 5, 5 and 2: for the last one mid() stops at the end of
    // the data.
    const qint64 part = 5 * 1024 * 1024;
    for (int i = 0; i < 3; ++i) {
        const QByteArray piece = bytes.mid(i * part, part);
        const auto put = TestHttp::send(QStringLiteral("PUT"),
                                        QUrl(addresses.at(i).toObject().value("url").toString()), piece);
        ASSERT_EQ(put.status, 200);
        // The digests are listed in the order of the parts, with quotes around them as HTTP writes
        // an ETag.
        etags.append(QLatin1Char('"') + md5Hex(piece) + QLatin1Char('"'));
    }
    // Reports the upload as complete, naming the object by its key and multipart id and listing
    // the ETags of the parts. The answer describes the finished drop, and the drop below is built
    // from it.
    const auto done = TestHttp::send(
        QStringLiteral("PUT"), QUrl(answer.value("callback_url").toString()),
        QJsonDocument(
            QJsonObject{{"key", storage.value("key")},
                        {"checksum", QJsonValue::Null},
                        {"multipart", QJsonObject{{"id", storage.value("multipart_id")}, {"parts", etags}}}})
            .toJson(),
        accessToken.toUtf8());
    ASSERT_EQ(done.status, 200) << done.body.constData();
    const VSKDropRef drop = VSKDrop::initWithDictionary(done.json().object().toVariantMap());
    // The suffix is the number of parts. Such an ETag is the MD5 of the parts' binary digests
    // joined together, not of the file, so a plain MD5 of the cached file would not match it.
    ASSERT_TRUE(drop->etag().endsWith(QStringLiteral("-3"))) << drop->etag().toStdString();

    drop->downloadToCache();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(namesHeard(), "Started Finished");
    // The ETag is passed in because the file does not show how it was split. The "-3" tells that a
    // checksum over parts is called for, and the result has to be the same text, suffix included.
    EXPECT_EQ(VeskFileMD5::computeFileMD5(drop->localURL(), drop->etag()), drop->etag());
    EXPECT_TRUE(drop->isValidCache());
}
