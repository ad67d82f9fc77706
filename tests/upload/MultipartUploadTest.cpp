// Multipart uploads to the local object store: parts, their concurrency and
// retries, the completion body, faults of the store survived, cancellation,
// pause and the paths that must end with an error.
#include "upload/KivraMultipartUploader.h"
#include "upload/MultipartCompletion.h"
#include "upload/MultipartUploadError.h"
#include "upload/MultipartUploadManager.h"
#include "upload/StorageTransfers.h"
#include "upload/StorageUploadFixture.h"

#include <QUrlQuery>

namespace {
// What the manager handed the caller's callbacks.
struct ManagerOutcome
{
    // Held through a shared pointer and guarded by a mutex, so the callbacks may run on another
    // thread, or after the test's own object is gone, without touching freed memory.
    struct State
    {
        QMutex lock;
        // A count instead of a flag, so that a completion reported twice is noticed.
        int calls = 0;
        VSKDropRef drop;
        std::optional<VSKError> error;
        QList<QPair<qint64, qint64>> progress;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    MultipartUploadManager::Progress progress() const
    {
        // The lambda takes its own copy of the pointer, not of this. A Started can therefore be
        // returned by value while its callbacks still write to the same state.
        return [state = state](qint64 written, qint64 total) {
            QMutexLocker locker(&state->lock);
            state->progress.append({written, total});
        };
    }
    MultipartUploadManager::Completion completion() const
    {
        return [state = state](VSKDropRef drop, std::optional<VSKError> error) {
            QMutexLocker locker(&state->lock);
            ++state->calls;
            state->drop = drop;
            state->error = error;
        };
    }
    int calls() const
    {
        QMutexLocker locker(&state->lock);
        return state->calls;
    }
    // Runs the event loop until the first completion, whether success or failure, and returns
    // false on a time-out. Callers check error() afterwards to tell the two outcomes apart.
    bool wait(int timeoutMs = 60000) const
    {
        return QTest::qWaitFor([this] { return calls() > 0; }, timeoutMs);
    }
    std::optional<VSKError> error() const
    {
        QMutexLocker locker(&state->lock);
        return state->error;
    }
    VSKDropRef drop() const
    {
        QMutexLocker locker(&state->lock);
        return state->drop;
    }
    QList<QPair<qint64, qint64>> progressCalls() const
    {
        QMutexLocker locker(&state->lock);
        return state->progress;
    }
};
} // namespace

class MultipartUploadTest : public StorageUploadFixture
{
protected:
    void TearDown() override
    {
        // Uploads left by a test that stopped early are cancelled before the pause is lifted, so
        // that resuming does not set them going again.
        MultipartUploadManager::shared().cancelAllUploads();
        // The pause belongs to the shared manager. A test that failed while paused would otherwise
        // keep the next one from sending anything.
        MultipartUploadManager::shared().resumeAllUploads();
        // The completion time limit is also shared between tests, and the completion test shortens
        // it.
        VSKAPIv5::setCompletionTimeoutForTesting(0);
        StorageUploadFixture::TearDown();
    }

    struct Started
    {
        QString path;
        QVariantMap created;
        VeskUploadRef upload;
        ManagerOutcome outcome;
    };
    // Makes the file, has the service create its drop and hands both to the manager. With a proxy,
    // only the details given to the manager are rerouted; created keeps the service's own answer
    // for later lookups of slug, key and multipart id.
    Started start(const QString& name, qint64 size, StorageFaultProxy* proxy = nullptr)
    {
        Started started;
        started.path = makeFile(name, size);
        started.created = createDrop(started.path);
        // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns one.
        EXPECT_TRUE(started.created.value("s3").toMap().contains("put_url")) << name.toStdString();
        const QVariantMap details = proxy ? throughProxy(started.created, *proxy) : started.created;
        started.upload = recordFor(started.created, started.path);
        MultipartUploadManager::shared().uploadFile(QUrl::fromLocalFile(started.path), started.upload,
                                                    details, started.outcome.progress(),
                                                    started.outcome.completion());
        return started;
    }
    QString slugOf(const Started& started) const { return started.created.value("slug").toString(); }
    QString keyOf(const Started& started) const
    {
        return started.created.value("s3").toMap().value("key").toString();
    }
    // Asks the service to hold the next request to this path for ms milliseconds, either in its
    // work or in its answer, as stage says. A failed ASSERT leaves only this helper, not the
    // calling test.
    void holdNext(const QString& path, int ms, const char* stage)
    {
        const QJsonObject hold{{"path", path}, {"ms", ms}, {"stage", stage}};
        ASSERT_EQ(TestHttp::postJson(hook("/__test/hold-next"), QJsonDocument(hold)).status, 200);
    }
    // Reads what the service recorded, so completions that the client gave up waiting for are
    // counted as well.
    QJsonArray completions(const Started& started)
    {
        return recorded("/api/v4/items/" + slugOf(started) + "/upload_complete", "PUT");
    }
};

TEST_F(MultipartUploadTest, TwelveMiBGoUpInThreePartsAndAreCompletedWithTheirETags)
{
    LogCapture log;
    auto proxy = startProxy();
    // With parts of 5 MiB, 12 MiB makes three: 5, 5 and 2.
    const qint64 size = 12 * MiB;
    Started up = start("twelve.bin", size, proxy.get());
    ASSERT_TRUE(up.outcome.wait());
    ASSERT_FALSE(up.outcome.error()) << up.outcome.error()->localizedDescription().toStdString();
    EXPECT_EQ(up.outcome.calls(), 1);
    // The completion hands back the very drop of the record, not a second one made from the
    // answer.
    EXPECT_EQ(up.outcome.drop(), up.upload->drop());
    EXPECT_FALSE(up.upload->drop()->uploading());

    // Three PUTs, one per part, and the completion with the parts' ETags in order.
    EXPECT_EQ(putsByPart(*proxy), (QMap<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    const QJsonArray sent = completions(up);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().toObject().value("body").toObject();
    const QJsonObject multipart = body.value("multipart").toObject();
    // The key must be present with an explicit null: a missing key reads as Undefined, which does
    // not equal Null.
    EXPECT_EQ(body.value("checksum"), QJsonValue::Null);
    EXPECT_EQ(multipart.value("id").toString(),
              up.created.value("s3").toMap().value("multipart_id").toString());
    // Each expected ETag is the MD5 of one part's range in quotes. The quotes are part of the
    // value and must be sent along.
    const QJsonArray expectedParts{"\"" + QString::fromLatin1(md5Of(up.path, 0, 5 * MiB)) + "\"",
                                   "\"" + QString::fromLatin1(md5Of(up.path, 5 * MiB, 5 * MiB)) + "\"",
                                   "\"" + QString::fromLatin1(md5Of(up.path, 10 * MiB, 2 * MiB)) + "\""};
    EXPECT_EQ(multipart.value("parts").toArray(), expectedParts);

    // The stored object is the file, byte for byte.
    EXPECT_EQ(storedBytes(keyOf(up)), [&] {
        QFile file(up.path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());

    // Progress: 0, then 98 % of what is stored until the service has the
    // completion, then the whole file.
    const auto progress = up.outcome.progressCalls();
    // For 12582912 bytes, 98 % is 12331253.76, cut to 12331253. That must be the last report
    // before the first whole one, so that the bar does not look finished while the completion is
    // still pending.
    const QPair<qint64, qint64> whole{size, size};
    const qsizetype firstWhole = progress.indexOf(whole);
    // At least four reports come before the whole one, which leaves room for the zero at the start
    // and one for each part. It also rules out -1, the answer when the whole was never reported,
    // before the index is used.
    ASSERT_GE(firstWhole, 4);
    EXPECT_EQ(progress.first(), (QPair<qint64, qint64>{0, size}));
    EXPECT_EQ(progress.at(firstWhole - 1), (QPair<qint64, qint64>{qint64(size * 0.98), size}));
    EXPECT_EQ(progress.last(), whole);

    // Presigned addresses never reach the log with their signature.
    EXPECT_FALSE(log.anyContains("X-Amz-Signature"));
    EXPECT_FALSE(log.anyContains("uploadId="));
}

TEST_F(MultipartUploadTest, TenPartsAreInFlightAndNeverMore)
{
    auto proxy = startProxy();
    // Eleven parts; the proxy holds requests until ten are open together (the
    // time limit only ends a test that never gets there).
    proxy->holdUntilConcurrent(10, 50000);
    // Ten full parts and one of 1 MiB, so one part more than may be in flight has to wait for a
    // free place.
    Started up = start("eleven.bin", 10 * 5 * MiB + MiB, proxy.get());
    ASSERT_TRUE(up.outcome.wait(90000));
    ASSERT_FALSE(up.outcome.error()) << up.outcome.error()->localizedDescription().toStdString();
    // Exactly ten: a higher number means the limit is broken, a lower one that the hold ran out
    // before ten were open.
    EXPECT_EQ(proxy->maxConcurrent(), 10);
    EXPECT_EQ(putsByPart(*proxy).size(), 11);
    EXPECT_EQ(storedObject(keyOf(up)).value("sha256").toString().toLatin1(), sha256Of(up.path));
}

TEST_F(MultipartUploadTest, FaultsOfTheStoreAreRetriedUntilTheObjectIsWhole)
{
    using Fault = StorageFaultProxy::Fault;
    const struct
    {
        const char* name;
        QMap<int, QList<Fault>> faults; // by part number: the faults of its first attempts
    } rows[] = {
        {"500 to two parts", {{2, {Fault::Status500}}, {3, {Fault::Status500, Fault::Status500}}}},
        {"connection reset in the middle of a part",
         {{1, {Fault::ResetMidBody}}, {3, {Fault::ResetMidBody}}}},
        {"store stalls past the time-out", {{2, {Fault::Stall}}}},
        {"all at once on one part", {{1, {Fault::Status500, Fault::ResetMidBody, Fault::Stall}}}},
    };
    for (const auto& row : rows) {
        auto proxy = startProxy();
        // The rule is copied when it is stored, so the count of attempts sits behind a shared
        // pointer that all copies use.
        auto attempts = std::make_shared<QMap<int, int>>();
        const auto faults = row.faults;
        bool stalls = false;
        for (const auto& partFaults : faults)
            stalls = stalls || partFaults.contains(Fault::Stall);
        // Called in every row, with false too, so that a short time-out chosen for a stalling row
        // does not stay on for the next.
        stallsTimeOutSoon(stalls);
        proxy->setRule([attempts, faults](int, const QByteArray& method, const QByteArray& target) {
            if (method != "PUT")
                return Fault::None;
            const int part = QUrlQuery(QUrl(QString::fromUtf8(target))).queryItemValue("partNumber").toInt();
            // The count is read before it goes up. For part 3 with two Status500 entries, attempts
            // 0 and 1 fail, and attempt 2 lies past the end of the list and gets None.
            const int attempt = (*attempts)[part]++;
            return faults.value(part).value(attempt, Fault::None);
        });
        Started up = start(QStringLiteral("faults %1.bin").arg(row.name), 12 * MiB, proxy.get());
        ASSERT_TRUE(up.outcome.wait()) << row.name;
        ASSERT_FALSE(up.outcome.error())
            << row.name << ": " << up.outcome.error()->localizedDescription().toStdString();
        // Each faulty part needs one PUT per fault and one that succeeds: three for part 3 in the
        // first row, four for part 1 in the last.
        for (auto it = faults.cbegin(); it != faults.cend(); ++it)
            EXPECT_EQ(putsByPart(*proxy).value(it.key()), it.value().size() + 1)
                << row.name << " part " << it.key();
        EXPECT_EQ(storedObject(keyOf(up)).value("sha256").toString().toLatin1(), sha256Of(up.path))
            << row.name;
    }
}

TEST_F(MultipartUploadTest, APartThatAlwaysFailsIsTriedElevenTimesOnTheScheduleThenTheUploadFails)
{
    LogCapture log;
    auto proxy = startProxy();
    // The ampersand ends the number, so part 2 is matched but part 20 would not be. Parts 1 and 3
    // go through untouched, and one part alone brings the upload down.
    proxy->setRule([](int, const QByteArray& method, const QByteArray& target) {
        return method == "PUT" && target.contains("partNumber=2&") ? StorageFaultProxy::Fault::Status500
                                                                   : StorageFaultProxy::Fault::None;
    });
    Started up = start("always failing.bin", 12 * MiB, proxy.get());
    const QByteArray before = sha256Of(up.path);
    ASSERT_TRUE(up.outcome.wait());
    ASSERT_TRUE(up.outcome.error());
    EXPECT_TRUE(MultipartUploadErrors::is(*up.outcome.error(), MultipartUploadError::uploadFailed));
    EXPECT_FALSE(MultipartUploadErrors::isUserCancellation(*up.outcome.error()));
    EXPECT_EQ(up.outcome.calls(), 1);
    // One first attempt and ten retries.
    EXPECT_EQ(putsByPart(*proxy).value(2), 11);

    // Waits of 4 × 2^n seconds for n = 0 … 9 (run here a thousand times faster).
    QStringList waits;
    // The log counts segments from 0, so segment 1 is part 2. The section call keeps the text
    // behind "after ", which is the wait.
    for (const auto& line : log.startingWith("[multipart] Retrying segment 1 "))
        waits << line.message.section("after ", 1);
    // The wait doubles each time, from 4 × 1 = 4 seconds to 4 × 512 = 2048 seconds. The log gives
    // the unscaled values, though the test runs faster.
    EXPECT_EQ(waits, (QStringList{"4.0 seconds", "8.0 seconds", "16.0 seconds", "32.0 seconds",
                                  "64.0 seconds", "128.0 seconds", "256.0 seconds", "512.0 seconds",
                                  "1024.0 seconds", "2048.0 seconds"}));
    EXPECT_TRUE(log.has("[multipart] segment 1 failed after 10 retry attempts", spdlog::level::err));
    // A completion without all its parts must not be sent.
    EXPECT_TRUE(completions(up).isEmpty());
    EXPECT_EQ(sha256Of(up.path), before);
    // Once the upload has failed, transfers of its other parts must end as well and not stay open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return proxy->open() == 0; }, 10000));
}

TEST_F(MultipartUploadTest, CancellingStopsThePartsAndIsReportedBeforeTheCallReturns)
{
    LogCapture log;
    auto proxy = startProxy();
    // Every request stalls, so no part can finish and the upload is certain to be in flight when
    // it is cancelled.
    proxy->setRule([](int, const QByteArray&, const QByteArray&) { return StorageFaultProxy::Fault::Stall; });
    Started up = start("cancelled.bin", 30 * MiB, proxy.get());
    // 30 MiB makes six parts, and all of them are open before the cancellation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy->open() >= 6; }, 60000));

    EXPECT_TRUE(MultipartUploadManager::shared().cancelUpload(up.upload->uuid()));
    EXPECT_EQ(up.outcome.calls(), 1); // reported before cancelUpload returned
    ASSERT_TRUE(up.outcome.error());
    EXPECT_TRUE(MultipartUploadErrors::is(*up.outcome.error(), MultipartUploadError::cancelled));
    EXPECT_TRUE(MultipartUploadErrors::isUserCancellation(*up.outcome.error()));
    // The drop is handed over with the error too, so the caller can still deal with the item on
    // the service.
    EXPECT_EQ(up.outcome.drop(), up.upload->drop());

    // The transfers end; nothing more goes out, nothing is retried.
    EXPECT_TRUE(QTest::qWaitFor([&] { return proxy->open() == 0; }, 30000));
    // The number of requests is noted once all are closed and compared after half a second, which
    // would show a stopped part being retried.
    const auto sent = proxy->requests().size();
    QTest::qWait(500);
    EXPECT_EQ(proxy->requests().size(), sent);
    EXPECT_EQ(MultipartUploadManager::shared().multipartSession().activeCount(), 0);
    EXPECT_EQ(up.outcome.calls(), 1);

    // The first call removed the uploader, so a second one finds nothing, returns false and logs
    // it. The caller is not told twice.
    EXPECT_FALSE(MultipartUploadManager::shared().cancelUpload(up.upload->uuid()));
    EXPECT_TRUE(
        log.has("[multipart_manager] No uploader found for UUID: " + up.upload->uuid(), spdlog::level::err));
}

TEST_F(MultipartUploadTest, AnUploadStartedWhilePausedSendsNothingUntilResumed)
{
    auto proxy = startProxy();
    // The pause comes before the upload exists, so it must hold for uploads added later and not
    // only for those already running.
    MultipartUploadManager::shared().pauseAllUploads();
    Started up = start("paused.bin", 12 * MiB, proxy.get());
    QTest::qWait(500);
    EXPECT_TRUE(proxy->requests().isEmpty());
    // Waiting under a pause is neither an error nor an end, so the callback stays silent.
    EXPECT_EQ(up.outcome.calls(), 0);

    MultipartUploadManager::shared().resumeAllUploads();
    ASSERT_TRUE(up.outcome.wait());
    EXPECT_FALSE(up.outcome.error());
    EXPECT_EQ(storedObject(keyOf(up)).value("sha256").toString().toLatin1(), sha256Of(up.path));
}

TEST_F(MultipartUploadTest, PausingMidTransferSendsTheStoppedPartsAgainOnResume)
{
    auto proxy = startProxy();
    // The first requests are held, unanswered, until the pause has stopped them.
    proxy->holdUntilConcurrent(100, 50000);
    Started up = start("paused midway.bin", 12 * MiB, proxy.get());
    // Three parts can never reach the hundred that the proxy waits for, so all of them stay open
    // and unanswered until the pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy->open() == 3; }, 30000));
    MultipartUploadManager::shared().pauseAllUploads();
    // The hold is lifted before resuming, or the parts sent again would be kept waiting as well.
    proxy->holdUntilConcurrent(0, 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return proxy->open() == 0; }, 30000)); // the stopped transfers were closed
    QTest::qWait(300);
    // Stopping a transfer for a pause must not be taken for a failed part or a cancellation.
    EXPECT_EQ(up.outcome.calls(), 0);
    EXPECT_EQ(proxy->open(), 0);

    MultipartUploadManager::shared().resumeAllUploads();
    ASSERT_TRUE(up.outcome.wait());
    ASSERT_FALSE(up.outcome.error()) << up.outcome.error()->localizedDescription().toStdString();
    // Two PUTs for each part: the one that the pause stopped and the one sent after resuming.
    EXPECT_EQ(putsByPart(*proxy), (QMap<int, int>{{1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(storedObject(keyOf(up)).value("sha256").toString().toLatin1(), sha256Of(up.path));
}

TEST_F(MultipartUploadTest, PathsThatCannotFinishEndWithAnErrorAndSendNoPart)
{
    auto proxy = startProxy();
    const QString big = makeFile("big.bin", 12 * MiB);
    // One drop serves all rows. Each row works on its own copies of path and details and gets a
    // new record, so a change made in one does not reach the next.
    const QVariantMap created = throughProxy(createDrop(big), *proxy);
    const struct
    {
        const char* name;
        // Spoils exactly one of the three inputs, so the error can be traced to that input alone.
        std::function<void(QString& path, QVariantMap& details, VeskUploadRef& upload)> change;
        QString domain;
        qint64 code;
    } rows[] = {
        {"an empty file",
         [this](QString& path, QVariantMap&, VeskUploadRef&) { path = makeFile("empty.bin", 0); },
         "Kivra.MultipartUploadError.segmentError", 9},
        {"a missing file", [](QString& path, QVariantMap&, VeskUploadRef&) { path += ".gone"; },
         "Kivra.MultipartUploadError.fileNotFound", 0},
        {"fewer part addresses than parts",
         [](QString&, QVariantMap& details, VeskUploadRef&) {
             // The nested map comes out as a copy, so after the change it has to be put back into
             // details.
             QVariantMap s3 = details.value("s3").toMap();
             // Leaves two addresses for a file of three parts. The upload must be refused at the
             // start instead of failing at the third part.
             s3["put_url"] = s3.value("put_url").toList().mid(0, 2);
             details["s3"] = s3;
         },
         "Kivra.MultipartUploadError.noS3Details", 2},
        {"no part addresses at all",
         [](QString&, QVariantMap& details, VeskUploadRef&) {
             QVariantMap s3 = details.value("s3").toMap();
             s3.remove("put_url");
             details["s3"] = s3;
         },
         "Kivra.MultipartUploadError.noS3Details", 2},
        {"an upload record without uuid",
         [](QString&, QVariantMap&, VeskUploadRef& upload) { upload->setUuid({}); }, "MultipartUploadManager",
         -1},
    };
    for (const auto& row : rows) {
        QString path = big;
        QVariantMap details = created;
        VeskUploadRef upload = recordFor(created, big);
        row.change(path, details, upload);
        ManagerOutcome outcome;
        MultipartUploadManager::shared().uploadFile(QUrl::fromLocalFile(path), upload, details,
                                                    outcome.progress(), outcome.completion());
        // The time limit is short because these errors are found before any transfer, with no
        // retries to wait for.
        ASSERT_TRUE(outcome.wait(5000)) << row.name;
        ASSERT_TRUE(outcome.error()) << row.name;
        EXPECT_EQ(outcome.error()->domain(), row.domain) << row.name;
        EXPECT_EQ(outcome.error()->code(), row.code) << row.name;
        EXPECT_TRUE(proxy->requests().isEmpty()) << row.name;
        // An upload that was refused must not stay registered with the manager, where its uuid
        // would still count as active.
        EXPECT_TRUE(MultipartUploadManager::shared().uploadUUIDs().isEmpty()) << row.name;
    }
}

TEST_F(MultipartUploadTest, AnswerWithoutCompletionAddressFailsAfterThePartsWithoutCallingTheService)
{
    auto proxy = startProxy();
    // Two parts, of 5 MiB and 1 MiB.
    const QString path = makeFile("no callback.bin", 6 * MiB);
    QVariantMap details = throughProxy(createDrop(path), *proxy);
    // Taken from the details for the lookup at the end, since this test does not go through
    // start().
    const QString slug = details.value("slug").toString();
    details.remove("callback_url");
    ManagerOutcome outcome;
    MultipartUploadManager::shared().uploadFile(QUrl::fromLocalFile(path), recordFor(details, path), details,
                                                outcome.progress(), outcome.completion());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.error());
    EXPECT_TRUE(MultipartUploadErrors::is(*outcome.error(), MultipartUploadError::noCallbackURL));
    // The missing address is noticed only when it is needed, so both parts are already stored by
    // then.
    EXPECT_EQ(putsByPart(*proxy).size(), 2);
    // No method is given here, so the check is not limited to PUT requests.
    EXPECT_TRUE(recorded("/api/v4/items/" + slug + "/upload_complete").isEmpty());
}

// The completion outlives the client's time limit on a loaded service, and the
// request frame sends it again while the service may still be assembling the
// first. The service holds the completion (its work, or its answer) far longer
// than the shortened time limit; what the item holds on the service decides.
TEST_F(MultipartUploadTest, ACompletionSentAgainAfterItsTimeLimitEndsAsTheItemOnTheServiceIs)
{
    constexpr int kCompletionTimeoutMs = 2000;
    // Four times the client's limit, so the first completion times out for certain and is sent
    // again while the service still holds it.
    constexpr int kHeldMs = 8000;
    // Two refusals that share status 409 and differ only in their text: one asks for patience, the
    // other says there is nothing left to complete.
    const QJsonObject running{{"error", "a completion of this upload is already running"}};
    const QJsonObject notOpen{{"error", "no upload is open for this item"}};
    const struct
    {
        const char* name;
        // Scales the waits between attempts. The last row uses a tiny value because it goes
        // through every wait.
        double retryScale;
        // Faults of the completion address, queued in this order.
        std::function<void(const QString& path)> faults;
        bool succeeds;
        // Bounds instead of an exact number, as the first row depends on timing: the completion
        // that timed out, the one told it is still running, and then between one and
        // MaxRunningWaits further requests.
        int minCompletions;
        int maxCompletions;
        const char* logged;
    } rows[] = {
        {"the first still assembles when the second comes: asked again until it ends", 0.25,
         [&](const QString& path) { holdNext(path, kHeldMs, "work"); }, true, 3,
         2 + MultipartCompletion::MaxRunningWaits,
         "[multipart] A completion of this upload is still running"},
        {"the first finished but its answer was lost, the second is told no upload is open", 0.25,
         [&](const QString& path) {
             // The order of the two faults matters. The first completion does its work but its
             // answer is held back, and the second then meets the 409. It still counts as a
             // success because the item holds the checksum of these parts.
             holdNext(path, kHeldMs, "answer");
             failNext(path, 409, notOpen);
         },
         true, 2, 2, "but the item holds these parts"},
        {"a refusal of an upload that is not complete", 0.25,
         [&](const QString& path) { failNext(path, 409, notOpen); }, false, 1, 1,
         "[multipart] Finalization request failed"},
        {"still running after the last wait", 0.001,
         [&](const QString& path) {
             // One more refusal than there are waits, so the request after the last wait is
             // refused too and the upload has to give up.
             for (int i = 0; i <= MultipartCompletion::MaxRunningWaits; ++i)
                 failNext(path, 409, running);
         },
         false, 1 + MultipartCompletion::MaxRunningWaits, 1 + MultipartCompletion::MaxRunningWaits,
         "[multipart] A completion of this upload is still running"},
    };
    VSKAPIv5::setCompletionTimeoutForTesting(kCompletionTimeoutMs);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        StorageTiming::setForTesting(row.retryScale, kRequestTimeoutMs);
        // The pointer difference is the row's index and gives each row a file of its own.
        const QString path = makeFile(QStringLiteral("completed again %1.bin").arg(&row - rows), 6 * MiB);
        // The steps of start() are written out here because the faults must be queued after the
        // drop has its slug and before the upload begins.
        Started up;
        up.path = path;
        up.created = createDrop(path);
        const QString completion = "/api/v4/items/" + slugOf(up) + "/upload_complete";
        row.faults(completion);
        up.upload = recordFor(up.created, path);
        MultipartUploadManager::shared().uploadFile(QUrl::fromLocalFile(path), up.upload, up.created,
                                                    up.outcome.progress(), up.outcome.completion());
        ASSERT_TRUE(up.outcome.wait(90000));
        EXPECT_EQ(up.outcome.calls(), 1);
        EXPECT_TRUE(log.anyContains(row.logged));
        const qsizetype sent = completions(up).size();
        EXPECT_GE(sent, row.minCompletions);
        EXPECT_LE(sent, row.maxCompletions);

        // What the stored object's checksum must be, worked out from the quoted MD5 of the two
        // parts, 5 MiB and 1 MiB, in their order.
        const QString assembled = MultipartCompletion::assembledChecksum(
            {"\"" + QString::fromLatin1(md5Of(path, 0, 5 * MiB)) + "\"",
             "\"" + QString::fromLatin1(md5Of(path, 5 * MiB, 1 * MiB)) + "\""});
        // The service is asked directly, so the outcome is compared with what the item really
        // holds and not only with what the client reports.
        const QJsonObject item = asUser("GET", "/api/v4/items/" + slugOf(up)).json().object();
        if (row.succeeds) {
            ASSERT_FALSE(up.outcome.error()) << up.outcome.error()->localizedDescription().toStdString();
            EXPECT_EQ(up.outcome.drop(), up.upload->drop());
            // The drop must carry the checksum even when the answer that would have delivered it
            // was lost.
            EXPECT_EQ(up.upload->drop()->etag(), assembled);
            EXPECT_EQ(item.value("checksum").toString(), assembled);
            EXPECT_EQ(storedObject(keyOf(up)).value("size").toInteger(), 6 * MiB);
            EXPECT_EQ(up.outcome.progressCalls().last(), (QPair<qint64, qint64>{6 * MiB, 6 * MiB}));
        } else {
            ASSERT_TRUE(up.outcome.error());
            // The reported error must agree with the service: the item really is not uploaded.
            EXPECT_FALSE(item.value("uploaded").toBool());
        }
        // Faults that were not used up would otherwise stay on the service after the row that
        // queued them.
        TestHttp::send(QStringLiteral("DELETE"), hook("/__test/faults"), {}, {}, kRequestTimeoutMs);
    }
}

TEST(MultipartUploadErrorsTest, CasesDomainsAndWhatCountsAsTheUsersCancellation)
{
    // The numbers 0 to 9 are all in use without a gap, and each case has its own domain ending in
    // its name. The numbers just outside, -1 and 10, give no case.
    for (qint64 number = 0; number <= 9; ++number) {
        const auto which = MultipartUploadErrors::fromNumber(number);
        ASSERT_TRUE(which);
        const PlatformError error = MultipartUploadErrors::errorFromMultipartUploadError(*which);
        EXPECT_EQ(error.code, number);
        EXPECT_EQ(error.domain, "Kivra.MultipartUploadError." + MultipartUploadErrors::caseName(*which));
        EXPECT_TRUE(error.userInfo.isEmpty());
    }
    EXPECT_FALSE(MultipartUploadErrors::fromNumber(10));
    EXPECT_FALSE(MultipartUploadErrors::fromNumber(-1));
    EXPECT_EQ(MultipartUploadErrors::domainForMultipartUploadErrorWithMultipartUploadError(
                  MultipartUploadError::cancelled),
              "Kivra.MultipartUploadError.cancelled");

    // A cancellation is recognised by domain and code together. The cancelled domain with code 4
    // is not one, and neither is a time-out whose message reads "canceled".
    const struct
    {
        PlatformError error;
        bool cancellation;
    } rows[] = {
        {MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::cancelled), true},
        {PlatformError{PlatformError::UrlDomain, PlatformError::UrlCancelled, {}, {}}, true},
        // The wording of a message never decides.
        {PlatformError{PlatformError::UrlDomain, PlatformError::UrlTimedOut, {}, "canceled"}, false},
        {PlatformError{"Kivra.MultipartUploadError.cancelled", 4, {}, {}}, false},
        {PlatformError{"Kivra.JobQueue", 1, {}, "The job was canceled"}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MultipartUploadErrors::isUserCancellation(row.error), row.cancellation)
            << row.error.debugDescription().toStdString();
        // Wrapping the error in a VSKError must not change the verdict, since the upload callbacks
        // hand errors over in that form.
        EXPECT_EQ(MultipartUploadErrors::isUserCancellation(VSKError::initWithError(row.error)),
                  row.cancellation)
            << row.error.debugDescription().toStdString();
    }
}
