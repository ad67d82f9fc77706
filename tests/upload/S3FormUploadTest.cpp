// Form uploads to the local object store, as jobs: the stored object and the
// finalised drop, the storage's refusals and faults with their retries,
// cancellation, and the paths that must end with an error.
#include "platform/JobManager.h"
#include "platform/NotificationCenter.h"
#include "service/URLSession.h"
#include "support/ThreadNames.h"
#include "upload/MultipartUploadError.h"
#include "upload/S3UploadManager.h"
#include "upload/StorageLane.h"
#include "upload/StorageUploadFixture.h"
#include "upload/VSKS3Manager.h"

#include <QElapsedTimer>

namespace {
// What a completion (result, error) received.
struct FormOutcome
{
    // Lives behind a shared pointer, so copies of an outcome and the callbacks made from it see
    // the same values.
    struct State
    {
        QMutex lock;
        // Counts the calls instead of setting a flag, so a completion called twice shows up as 2.
        int calls = 0;
        QVariant result;
        std::optional<VSKError> error;
        bool mainThread = false;
        QList<QPair<qint64, qint64>> progress;
    };
    // A failed assertion can leave a test while its upload still runs. The callbacks hold their
    // own reference, so a late call writes into live memory.
    std::shared_ptr<State> state = std::make_shared<State>();

    std::function<void(QVariant, std::optional<VSKError>)> completion() const
    {
        return [state = state](QVariant result, std::optional<VSKError> error) {
            QMutexLocker locker(&state->lock);
            // The count rises before the other fields are set, but under the same lock. A reader
            // that sees it above zero therefore also finds the result and the error of that call.
            ++state->calls;
            state->result = result;
            state->error = error;
            // Recorded inside the callback, the only place where the calling thread can be seen.
            state->mainThread = QThread::currentThread() == qApp->thread();
        };
    }
    S3UploadJob::Progress progress() const
    {
        return [state = state](qint64 sent, qint64 total) {
            QMutexLocker locker(&state->lock);
            state->progress.append({sent, total});
        };
    }
    int calls() const
    {
        QMutexLocker locker(&state->lock);
        return state->calls;
    }
    // Waits for the first call only and returns false when the time runs out. qWaitFor keeps the
    // event loop running, without which a completion meant for the main thread could not arrive.
    bool wait(int timeoutMs = 30000) const
    {
        return QTest::qWaitFor([this] { return calls() > 0; }, timeoutMs);
    }
    QVariant result() const
    {
        QMutexLocker locker(&state->lock);
        return state->result;
    }
    std::optional<VSKError> error() const
    {
        QMutexLocker locker(&state->lock);
        return state->error;
    }
};
} // namespace

class S3FormUploadTest : public StorageUploadFixture
{
protected:
    void SetUp() override
    {
        StorageUploadFixture::SetUp();
        // A new counter for each test. The observer captures the pointer by value, so it does not
        // depend on the fixture object.
        m_failures = std::make_shared<std::atomic_int>(0);
        m_observer = NotificationCenter::defaultCenter().addObserver(
            VeskUpload::FailedNotification, [failures = m_failures](const Notification&) { ++*failures; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        // Jobs may still be running when a test ends early. They get up to ten seconds to finish
        // before the base class takes its environment down.
        S3UploadManager::shared().jobManager().waitForAll(std::chrono::seconds(10));
        StorageUploadFixture::TearDown();
    }

    // Goes through the manager, so the upload runs as a job with the manager's queue and retries.
    // The same map makes the drop and gives the form details, so an address changed by
    // throughProxy reaches both.
    void schedule(const QString& path, const QVariantMap& details, const FormOutcome& outcome,
                  bool finalize = true)
    {
        S3UploadManager::shared().uploadFileToS3WithFileURL(
            QUrl::fromLocalFile(path), QFileInfo(path).fileName(), {}, VSKDrop::initWithDictionary(details),
            details, finalize, outcome.progress(), outcome.completion());
    }
    // Counts runs as the store sees them: each attempt sends one POST, and requests of other
    // methods are left out.
    int posts(const StorageFaultProxy& proxy) const
    {
        int count = 0;
        for (const auto& request : proxy.requests())
            count += request.method == "POST" ? 1 : 0;
        return count;
    }
    QByteArray bytesOf(const QString& path) const
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Atomic, so that the count holds whichever thread posts the notification.
    std::shared_ptr<std::atomic_int> m_failures;
    NotificationCenter::Token m_observer = 0;
};

TEST_F(S3FormUploadTest, AFileIsStoredAndItsDropFinalised)
{
    // Created before the upload starts, so that no line about it is missed.
    LogCapture log;
    const QString path = makeFile("shot.png", 300 * 1024);
    const QVariantMap created = createDrop(path, "image/png");
    // Makes sure the service answered with form fields and not with an address for a PUT, so that
    // the form upload is what gets tested.
    ASSERT_FALSE(created.value("s3").toMap().contains("put_url"));
    FormOutcome outcome;
    schedule(path, created, outcome);
    ASSERT_TRUE(outcome.wait());
    ASSERT_FALSE(outcome.error()) << outcome.error()->localizedDescription().toStdString();
    EXPECT_TRUE(outcome.state->mainThread);
    // A finalised upload hands back the finished drop. One that is only stored gives the text
    // "success" instead, as the table of outcomes further down shows.
    ASSERT_TRUE(outcome.result().canConvert<VSKDropRef>());
    const VSKDropRef finished = outcome.result().value<VSKDropRef>();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->slug(), created.value("slug").toString());
    // The expected ETag is the MD5 of the file in hexadecimal, so it also proves that the store
    // received the same bytes.
    EXPECT_EQ(finished->etag(),
              QString::fromLatin1(QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Md5).toHex()));

    // The finished drop's file is its copy in the drop cache.
    EXPECT_TRUE(finished->fileURL().isLocalFile());
    EXPECT_NE(finished->fileURL().toLocalFile(), path);
    EXPECT_EQ(bytesOf(finished->fileURL().toLocalFile()), bytesOf(path));

    const QString key = created.value("s3").toMap().value("key").toString();
    EXPECT_EQ(storedBytes(key), bytesOf(path));
    const QJsonArray completions =
        recorded("/api/v4/items/" + created.value("slug").toString() + "/upload_complete");
    // Exactly one completion request: a second one would mean the drop was finalised twice.
    ASSERT_EQ(completions.size(), 1);
    EXPECT_TRUE(completions.first()
                    .toObject()
                    .value("body")
                    .toObject()
                    .value("checksum")
                    .toString()
                    .contains(QString::fromLatin1(
                        QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Md5).toHex())));

    const auto progress = outcome.state->progress;
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().first, progress.last().second);
    // The total covers the whole form, with its fields and boundaries around the file, so it must
    // be above the file's own 307200 bytes.
    EXPECT_GT(progress.last().second, 300 * 1024);
    EXPECT_TRUE(log.waitFor("[s3] upload succeeded"));
    EXPECT_EQ(*m_failures, 0);
    // The signature is part of what permits the upload, so it must not end up in the log.
    EXPECT_FALSE(log.anyContains("X-Amz-Signature"));
}

// The storage client's network thread, and the HTTP thread of its access
// manager, run while there is an upload and end when it has been idle a while;
// the next upload starts them again, and an idle process is back to the
// threads it had before.
TEST_F(S3FormUploadTest, TheStorageThreadsEndWhenIdleAndStartAgainForTheNextUpload)
{
    // The idle time itself plus 20 seconds for the threads to wind down on a slow machine.
    const int limitMs = StorageLane::IdleEndMs + 20000;
    const auto laneEnded = [] { return threadsNamed(QStringLiteral("s3form")) == 0; };
    // Cases before this one may have left the thread running, so the test starts only once it is
    // gone.
    ASSERT_TRUE(QTest::qWaitFor(laneEnded, limitMs)) << "a lane of an earlier case is still running";
    // The session's own access manager makes its HTTP thread at its first
    // request and keeps it: one request first, so it is among those counted.
    std::atomic_bool answered = false;
    HttpRequest request;
    request.url = serviceApiUrl();
    // Takes any arguments, because only the fact of an answer matters here, not whether the
    // request succeeded.
    URLSession::shared().dataTask(request, [&answered](auto&&...) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 30000));
    // The name is cut to fifteen characters, the most that Linux keeps of a thread's name. This
    // count is the baseline for both rounds.
    const int managerThreads = threadsNamed(QStringLiteral("QNetworkAccessM"));
    // The first round shows that the threads end, the second that an upload still works after they
    // have ended.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const QString path = makeFile(QStringLiteral("shot%1.png").arg(round), 64 * 1024);
        const QVariantMap created = createDrop(path, "image/png");
        FormOutcome outcome;
        schedule(path, created, outcome);
        ASSERT_TRUE(outcome.wait());
        ASSERT_FALSE(outcome.error()) << outcome.error()->localizedDescription().toStdString();
        EXPECT_EQ(storedBytes(created.value("s3").toMap().value("key").toString()), bytesOf(path));
        EXPECT_TRUE(QTest::qWaitFor(laneEnded, limitMs)) << threadsNamed(QStringLiteral("s3form"));
        // At most the baseline, not exactly: a thread counted earlier may itself have ended in the
        // meantime.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return threadsNamed(QStringLiteral("QNetworkAccessM")) <= managerThreads; }, limitMs))
            << threadsNamed(QStringLiteral("QNetworkAccessM")) << " access manager threads, "
            << managerThreads << " before the upload";
    }
}

TEST_F(S3FormUploadTest, RefusalsAndFaultsOfTheStoreAreRetriedOnTheirSchedule)
{
    using Fault = StorageFaultProxy::Fault;
    const struct
    {
        const char* name;
        QList<Fault> faults; // of the first POSTs; later ones pass
        int posts;
        int status; // of the error; 0: the upload succeeds
    } rows[] = {
        {"refused with 403: no retry", {Fault::Status403}, 1, 403},
        {"500 twice, then stored", {Fault::Status500, Fault::Status500}, 3, 0},
        {"connection reset in the middle of the file", {Fault::ResetMidBody}, 2, 0},
        {"store stalls past the time-out", {Fault::Stall}, 2, 0},
        {"500 every time: eleven runs", QList<Fault>(11, Fault::Status500), 11, 500},
        {"201 naming no object: not finalised, no retry", {Fault::Empty201}, 1, 201},
    };
    for (const auto& row : rows) {
        LogCapture log;
        *m_failures = 0;
        // Every row gets its own proxy, so request numbers and the count of POSTs start afresh.
        auto proxy = startProxy();
        const QList<Fault> faults = row.faults;
        stallsTimeOutSoon(faults.contains(Fault::Stall));
        proxy->setRule([faults](int number, const QByteArray&, const QByteArray&) {
            // Requests are numbered from 1. With two faults, requests 1 and 2 read entries 0 and
            // 1, while request 3 is past the end, gets None and is stored: three POSTs.
            return faults.value(number - 1, Fault::None);
        });
        // The row's name is part of the file name because uploads of files with the same name wait
        // for each other.
        const QString path = makeFile(QStringLiteral("refused %1.png").arg(row.name), 64 * 1024);
        const QVariantMap created = createDrop(path, "image/png");
        FormOutcome outcome;
        schedule(path, throughProxy(created, *proxy), outcome);
        ASSERT_TRUE(outcome.wait()) << row.name;
        // The completion can arrive before the job has quite ended. Waiting for the jobs makes the
        // counts of posts and log lines below final.
        EXPECT_TRUE(S3UploadManager::shared().jobManager().waitForAll(std::chrono::seconds(10))) << row.name;
        EXPECT_EQ(posts(*proxy), row.posts) << row.name;
        // Once for the whole job, however many runs it took: failed runs that are retried do not
        // reach the caller.
        EXPECT_EQ(outcome.calls(), 1) << row.name;
        if (row.status == 0) {
            EXPECT_FALSE(outcome.error()) << row.name;
            EXPECT_EQ(storedBytes(created.value("s3").toMap().value("key").toString()), bytesOf(path))
                << row.name;
            EXPECT_EQ(*m_failures, 0) << row.name;
            continue;
        }
        ASSERT_TRUE(outcome.error()) << row.name;
        EXPECT_EQ(outcome.error()->statusCode(), row.status) << row.name;
        EXPECT_FALSE(outcome.result().isValid()) << row.name;
        // Announced once, when the job gives up, and the file is untouched.
        EXPECT_EQ(*m_failures, 1) << row.name;
        EXPECT_EQ(log.startingWith("[s3] upload error ").size(), 1) << row.name;
        const bool declined = row.status == 403 || row.status == 201;
        EXPECT_EQ(log.startingWith("[s3] upload retry canceled").size(), declined ? 1 : 0) << row.name;
        // Asked after every failed run but the last; a 403 or an answer that
        // names no object is asked once and declined.
        EXPECT_EQ(log.startingWith("[s3] upload retry").size(), declined ? 2 : row.posts - 1) << row.name;
        EXPECT_TRUE(log.startingWith("[s3] upload succeeded").isEmpty()) << row.name;
        // An empty object is what the lookup gives when nothing is stored under the key.
        EXPECT_EQ(storedObject(created.value("s3").toMap().value("key").toString()), QJsonObject())
            << row.name;
    }
}

TEST_F(S3FormUploadTest, ACancelledUploadEndsWithTheCancellationAndFreesItsQueue)
{
    auto proxy = startProxy();
    // Only the first request hangs. The second upload goes through the same proxy and has to pass.
    proxy->setRule([](int number, const QByteArray&, const QByteArray&) {
        return number == 1 ? StorageFaultProxy::Fault::Stall : StorageFaultProxy::Fault::None;
    });
    StorageTiming::setForTesting(0.001, 60000); // the stall outlasts the test unless cancelled
    const QString path = makeFile("same name.png", 64 * 1024);
    const QVariantMap first = createDrop(path, "image/png");
    FormOutcome cancelled;
    // Made here and not in schedule(), because the cancellation below needs the drop that was
    // handed over.
    const VSKDropRef drop = VSKDrop::initWithDictionary(first);
    S3UploadManager::shared().uploadFileToS3WithFileURL(QUrl::fromLocalFile(path), "same name.png", {}, drop,
                                                        throughProxy(first, *proxy), true, {},
                                                        cancelled.completion());
    // Waits until the request hangs at the proxy, so the cancellation meets a transfer under way
    // and not a job still waiting to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy->open() == 1; }, 10000));

    // A second upload of a file of that name waits for the first job.
    const QVariantMap second = createDrop(path, "image/png");
    FormOutcome after;
    schedule(path, throughProxy(second, *proxy), after);
    // Leaves time for a second POST to show up, if the queue wrongly let it through.
    QTest::qWait(300);
    EXPECT_EQ(posts(*proxy), 1);

    EXPECT_FALSE(VSKS3Manager::sharedClient().cancelUploadForDrop(VSKDrop::create())); // no slug: nothing
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(VSKS3Manager::sharedClient().cancelUploadForDrop(drop));
    ASSERT_TRUE(cancelled.wait(5000));
    // Far below the 60 second time-out, so it was the cancellation that ended the upload and not
    // the stall running out.
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_TRUE(cancelled.error());
    EXPECT_TRUE(MultipartUploadErrors::isUserCancellation(*cancelled.error()));
    // The upload is no longer known once it has ended, so cancelling it again finds nothing and
    // says so.
    EXPECT_FALSE(VSKS3Manager::sharedClient().cancelUploadForDrop(drop));

    ASSERT_TRUE(after.wait());
    EXPECT_FALSE(after.error());
    EXPECT_EQ(posts(*proxy), 2); // the cancelled one was not retried
    // A cancellation is reported to the caller as an error, but it is not announced as a failed
    // upload.
    EXPECT_EQ(*m_failures, 0);
    EXPECT_EQ(storedBytes(second.value("s3").toMap().value("key").toString()), bytesOf(path));
}

TEST_F(S3FormUploadTest, TheStorageClientsOutcomesForWhatItIsGiven)
{
    const QString path = makeFile("outcomes.png", 32 * 1024);
    const struct
    {
        const char* name;
        // Works on the row's own copies of the address and the details, taking away or moving the
        // one thing the row is about.
        std::function<void(QUrl& file, QVariantMap& details)> change;
        bool finalize;
        // An empty initialiser stands for an invalid QVariant, which means that the completion got
        // no result at all.
        QVariant result;
        QString domain; // empty: no error
    } rows[] = {
        {"no file",
         [](QUrl& file, QVariantMap&) { file = QUrl(); },
         true,
         {},
         VSKS3Manager::FileNotFoundDomain},
        {"no form fields", [](QUrl&, QVariantMap& details) { details.remove("s3"); }, true, "failed",
         VSKS3Manager::FileNotFoundDomain},
        {"no storage address",
         [](QUrl&, QVariantMap& details) { details.remove("url"); },
         true,
         {},
         PlatformError::UrlDomain},
        {"stored without finalising, fields under ts_s3",
         [](QUrl&, QVariantMap& details) { details["ts_s3"] = details.take("s3"); },
         false,
         "success",
         {}},
        {"stored, but no completion address",
         [](QUrl&, QVariantMap& details) { details.remove("callback_url"); },
         true,
         {},
         "Kivra.APIError.invalidURL"},
    };
    for (const auto& row : rows) {
        // Each row needs a new drop, since the rows alter the details and some of them store an
        // object.
        QVariantMap details = createDrop(path, "image/png");
        QUrl file = QUrl::fromLocalFile(path);
        row.change(file, details);
        FormOutcome outcome;
        // Calls the client directly, past the manager and its job queue, so this is the client's
        // own answer to its input.
        VSKS3Manager::sharedClient().uploadFile(file, "outcomes.png", {},
                                                VSKDrop::initWithDictionary(details), details, row.finalize,
                                                {}, outcome.completion());
        ASSERT_TRUE(outcome.wait(10000)) << row.name;
        EXPECT_TRUE(outcome.state->mainThread) << row.name;
        EXPECT_EQ(outcome.result(), row.result) << row.name;
        // Without an error the domain is an empty string, which matches the rows that name none.
        EXPECT_EQ(outcome.error() ? outcome.error()->domain() : QString(), row.domain) << row.name;
    }
}

TEST_F(S3FormUploadTest, ARefusedLiveSegmentIsReportedAsFailedToAnalytics)
{
    auto proxy = startProxy();
    proxy->setRule(
        [](int, const QByteArray&, const QByteArray&) { return StorageFaultProxy::Fault::Status403; });
    const QString path = makeFile("segment.ts", 16 * 1024);
    const QVariantMap details = throughProxy(createDrop(path), *proxy);
    const VSKDropRef drop = VSKDrop::initWithDictionary(details);
    // Set on the drop and not in the details: the event below must carry this value as its video
    // length.
    drop->setVideoDuration(12);
    FormOutcome outcome;
    // The false means that nothing is finalised, which is how a live segment is uploaded.
    VSKS3Manager::sharedClient().uploadFile(QUrl::fromLocalFile(path), "segment.ts", {}, drop, details, false,
                                            {}, outcome.completion());
    ASSERT_TRUE(outcome.wait());
    // The text "failed" comes as the result along with the error, so a caller can meet both at
    // once.
    EXPECT_EQ(outcome.result(), QVariant("failed"));
    ASSERT_TRUE(outcome.error());
    EXPECT_EQ(outcome.error()->statusCode(), 403);
    QList<RecordingAnalytics::Event> failed;
    // Other events may have been recorded as well, so only the failures are picked out before
    // counting.
    for (const auto& event : analytics->events())
        if (event.name == "upload_failed")
            failed << event;
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().properties.value("hls").toString(), "true");
    EXPECT_EQ(failed.first().properties.value("hls_method").toString(), "6.5");
    EXPECT_EQ(failed.first().properties.value("action_type").toString(), "vi");
    EXPECT_EQ(failed.first().properties.value("video_length").toDouble(), 12.0);
}

TEST_F(S3FormUploadTest, AnEmpty201StoresALiveSegmentButNeverFinishesADrop)
{
    auto proxy = startProxy();
    proxy->setRule(
        [](int, const QByteArray&, const QByteArray&) { return StorageFaultProxy::Fault::Empty201; });
    // Both rounds get the same answer from the store. Only the finalise flag differs, and it alone
    // decides between success and error.
    for (const bool finalize : {false, true}) {
        SCOPED_TRACE(finalize ? "finalising" : "a live segment");
        // A new capture for each round, so the single log line expected when finalising cannot
        // come from the round before.
        LogCapture log;
        const QString path = makeFile(finalize ? "drop.png" : "segment.ts", 16 * 1024);
        const QVariantMap details = throughProxy(createDrop(path), *proxy);
        FormOutcome outcome;
        VSKS3Manager::sharedClient().uploadFile(QUrl::fromLocalFile(path), QFileInfo(path).fileName(), {},
                                                VSKDrop::initWithDictionary(details), details, finalize, {},
                                                outcome.completion());
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.calls(), 1);
        if (!finalize) {
            // Stored, as far as a segment's upload can tell.
            EXPECT_FALSE(outcome.error());
            EXPECT_TRUE(log.startingWith("[s3] storage answer without object key or ETag").isEmpty());
            continue;
        }
        EXPECT_FALSE(outcome.result().isValid());
        ASSERT_TRUE(outcome.error());
        // The request itself succeeded, so the error carries a success status: what is missing is
        // the name of the stored object.
        EXPECT_EQ(outcome.error()->statusCode(), 201);
        EXPECT_EQ(log.startingWith("[s3] storage answer without object key or ETag").size(), 1);
        // The service was never told the drop is finished.
        EXPECT_TRUE(log.startingWith("Drop marked as finished").isEmpty());
    }
}

// Needs neither a fixture nor a store, as the lookup is a static function of the extension alone.
TEST(VSKS3ManagerTest, MimeTypesOfExtensions)
{
    // Extensions are given without their dot. An unknown one and an empty one both fall back to
    // the general binary type, so a file without an extension still gets a type.
    const QList<QPair<QString, QString>> rows = {
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"mp4", "video/mp4"},
        {"txt", "text/plain"},
        {"zip", "application/zip"},
        {"qqqunknown", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [extension, type] : rows)
        EXPECT_EQ(VSKS3Manager::determineMimeType(extension), type) << extension.toStdString();
}
