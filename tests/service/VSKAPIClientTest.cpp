/*
 * Runs the upload client against the local service, with the transfers to storage replaced by a
 * pipeline that records them and ends them as the test chooses. An upload goes from the client to
 * the service, and the service's answer goes on to the pipeline, which reports the end in the
 * background; an Outcome collects it while waitFor keeps the event loop turning. The pipeline is
 * installed for the whole class of clients, so the fixture sets it before each test and removes it
 * afterwards. Tests set the pipeline's answers before they start the call that uses them.
 */
#include "service/VSKAPIClient.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "service/DropServiceFixture.h"
#include "service/InMemoryKeychain.h"
#include "service/VSKAPIClientServices.h"
#include "service/VeskPusherClient.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

namespace {

// The upload pipeline's side, recorded: which transfer ran with what, and an
// outcome the test chooses for it.
class RecordingPipeline final : public VSKAPIClientServices
{
public:
    // The arguments of one start call. A multipart start has no file name or MIME type to give, so
    // those two stay empty for it.
    struct Transfer
    {
        QString road; // "multipart" or "form"
        QUrl file;
        QString fileName;
        QString mimeType;
        VSKDropRef drop;
        QVariantMap answer;
        bool finalize = false;
    };

    // Names pass through unchanged, so the names a test compares are those the client itself
    // chose.
    QString addKivraBrandingIfNeeded(const QString& name) const override { return name; }
    // Matches either the uuid or the slug, and gives a null reference when the list holds neither.
    // Tests fill the list by hand; drops created through the client are not added to it.
    VSKDropRef dropForIdentifier(const QString& identifier) const override
    {
        QMutexLocker locker(&lock);
        for (const auto& drop : drops)
            if (drop->uuid() == identifier || drop->slug() == identifier)
                return drop;
        return {};
    }
    void saveRecoveryFile(const VSKDropRef& drop) override
    {
        QMutexLocker locker(&lock);
        recoveries << drop->slug();
    }
    void cacheThumbnail(const QUrl&, const VSKDropRef& drop) override
    {
        QMutexLocker locker(&lock);
        thumbnails << drop->slug();
    }
    void copyDropToCache(const VSKDropRef& drop, const QUrl&) override
    {
        QMutexLocker locker(&lock);
        cached << drop->slug();
    }
    // The opening is recorded whatever the answer, so a test can tell a refused opening from one
    // that was not asked for.
    bool openDropInBrowser(const VSKDropRef& drop) override
    {
        QMutexLocker locker(&lock);
        browserOpenings << drop->slug();
        return browserOpens;
    }
    void startMultipartUpload(const QUrl& file, const VSKDropRef& drop, const QVariantMap& answer,
                              Progress progress, TransferCompletion completion) override
    {
        // The multipart call carries no finalize flag; it is recorded as true so that both roads
        // fill the same record.
        finish({"multipart", file, {}, {}, drop, answer, true}, progress, completion);
    }
    void startFormUpload(const QUrl& file, const QString& fileName, const QString& mimeType,
                         const VSKDropRef& drop, const QVariantMap& answer, bool shouldFinalize,
                         Progress progress, TransferCompletion completion) override
    {
        finish({"form", file, fileName, mimeType, drop, answer, shouldFinalize}, progress, completion);
    }
    bool cancelFormUpload(const VSKDropRef& drop) override
    {
        QMutexLocker locker(&lock);
        // The prefix shows which transfer was asked and the list keeps the order. Forms are known
        // by slug, multipart uploads by uuid.
        cancels << "form:" + drop->slug();
        return cancelFormAnswer;
    }
    bool cancelMultipartUpload(const QString& uuid) override
    {
        QMutexLocker locker(&lock);
        cancels << "multipart:" + uuid;
        return cancelMultipartAnswer;
    }

    // Mutable because the const lookup of drops takes it as well.
    mutable QMutex lock;
    QList<VSKDropRef> drops;
    QList<Transfer> transfers;
    QStringList recoveries, thumbnails, cached, cancels, browserOpenings;
    bool browserOpens = true;                   // whether the desktop opened the drop's page
    // Stays in force for later transfers until the test changes it; empty means success.
    std::optional<PlatformError> transferError; // how every transfer ends
    bool cancelFormAnswer = false;
    bool cancelMultipartAnswer = false;

private:
    // The common end of both roads: records the transfer, reports full progress once, then
    // completes with the chosen result.
    void finish(const Transfer& transfer, const Progress& progress, const TransferCompletion& completion)
    {
        {
            // The lock is released before the callbacks run. The mutex is not recursive, so a
            // progress callback that called back into the pipeline would otherwise block forever.
            QMutexLocker locker(&lock);
            transfers << transfer;
        }
        if (progress)
            progress(10, 10);
        // Copied now, so that a test choosing the next result does not change the end of a
        // transfer already started.
        const auto error = transferError;
        const VSKDropRef drop = transfer.drop;
        // The completion is handed to the background instead of being called inside the start
        // call, so the client has to cope with an answer that comes later. Everything is captured
        // by value because this call has returned by then.
        Dispatch::background([drop, error, completion] {
            completion(drop, error ? std::optional<VSKError>(VSKError::initWithError(*error)) : std::nullopt);
        });
    }
};

// What an upload reported and how often. The count is separate from the values so that a second
// completion can be noticed, which the last drop and error alone would hide.
struct Outcome
{
    VSKDropRef drop;
    std::optional<VSKError> error;
    std::shared_ptr<std::atomic_int> calls = std::make_shared<std::atomic_int>(0);
};

} // namespace

class VSKAPIClientTest : public DropServiceFixture
{
protected:
    // The services must be installed before the client is made, and the access token comes from
    // the base fixture, so its set-up runs first.
    void SetUp() override
    {
        DropServiceFixture::SetUp();
        pipeline = std::make_shared<RecordingPipeline>();
        VSKAPIClient::setServices(pipeline);
        uploader = std::make_unique<VSKAPIClient>();
        uploader->setAPIToken(accessToken);
        folder = std::make_unique<QTemporaryDir>(); // after the fixture made the temporary folders afresh
        ASSERT_TRUE(folder->isValid());
    }
    void TearDown() override
    {
        // The client goes first, while the services and the local service it works with are still
        // in place.
        uploader.reset();
        VSKAPIClient::setServices(nullptr);
        DropServiceFixture::TearDown();
    }

    // Makes a file of exactly the given size while writing 4096 bytes at most; resize() supplies
    // the rest. For 2048 bytes all of it is 'k'; for 12 MiB the first 4096 bytes are, which is
    // enough where only the size matters.
    QUrl makeFile(const QString& name, qint64 size)
    {
        QFile file(folder->filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(qMin<qint64>(size, 4096), 'k'));
        file.resize(size);
        return QUrl::fromLocalFile(file.fileName());
    }

    // Starts an upload and returns at once. The completion shares ownership of the outcome, so an
    // answer that comes after a failed test has let go of it still has somewhere to write. Slugs
    // passed to the created callback collect in createdSlugs over the whole test.
    std::shared_ptr<Outcome> create(const QUrl& file, qint64 type, const QString& name, const QString& mime,
                                    const QString& uuid = {})
    {
        auto outcome = std::make_shared<Outcome>();
        uploader->createDropWithFile(
            file, type, name, mime, uuid,
            [this](VSKDropRef drop, QVariantMap) { createdSlugs << drop->slug(); }, nullptr,
            [outcome](VSKDropRef drop, std::optional<VSKError> error) {
                outcome->drop = drop;
                outcome->error = error;
                // Counted last: whoever sees the count above zero also sees the drop and the error
                // written before it.
                ++*outcome->calls;
            });
        return outcome;
    }

    // True when the completion ran exactly once. After the first call it waits another 20 ms for a
    // surplus one; a count of 2 gives false, as does no call within 20 s.
    static bool waitFor(const std::shared_ptr<Outcome>& outcome)
    {
        const bool done = QTest::qWaitFor([outcome] { return outcome->calls->load() > 0; }, 20000);
        QTest::qWait(20);
        return done && outcome->calls->load() == 1;
    }

    // Gathers the failures tracked since the test began, so a test with several uploads has to
    // compare running totals.
    QList<RecordingAnalytics::Event> uploadFailures() const
    {
        QList<RecordingAnalytics::Event> found;
        for (const auto& event : analytics->events())
            if (event.name == "upload_failed")
                found << event;
        return found;
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::shared_ptr<RecordingPipeline> pipeline;
    std::unique_ptr<VSKAPIClient> uploader;
    QStringList createdSlugs;
};

TEST_F(VSKAPIClientTest, TokenAndSocketIdBecomeHeaders)
{
    VSKAPIClient client;
    // Header names are matched without regard to case, and an absent header stays distinct from an
    // empty one.
    auto header = [&client](const QByteArray& name) -> std::optional<QByteArray> {
        for (const auto& [key, value] : client.headers())
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return std::nullopt;
    };
    EXPECT_TRUE(header("User-Agent").has_value());
    EXPECT_FALSE(header("Authorization").has_value());
    // Two minutes, in milliseconds.
    EXPECT_EQ(client.timeoutMs(), 120000);

    client.setAPIToken(QStringLiteral("abc123"));
    EXPECT_EQ(header("Authorization"), QByteArray("Token token=\"abc123\""));
    // A second token must replace the first, and setting none must take the header away rather
    // than leave it empty.
    client.setAPIToken(QStringLiteral("next"));
    EXPECT_EQ(header("Authorization"), QByteArray("Token token=\"next\""));
    EXPECT_EQ(client.APIToken(), QStringLiteral("next"));
    client.setAPIToken(std::nullopt);
    EXPECT_FALSE(header("Authorization").has_value());
    EXPECT_FALSE(client.APIToken().has_value());

    client.setSocketIdHeader(QStringLiteral("123.456"));
    client.setSocketIdHeader(QStringLiteral("789.012"));
    EXPECT_EQ(header("Socket-Id"), QByteArray("789.012"));
    // The lookup above stops at its first match, so a leftover duplicate could go unseen; counting
    // the entries rules that out.
    int socketHeaders = 0;
    for (const auto& entry : client.headers())
        socketHeaders += entry.first == "Socket-Id";
    EXPECT_EQ(socketHeaders, 1);
}

TEST_F(VSKAPIClientTest, SmallFileCreatesItsDropAndGoesUpAsAFinalisedForm)
{
    const QUrl file = makeFile("shot.png", 2048);
    const QString uuid = VSKAPIv5::generateUUID();
    // The name is left empty, so the client has to take "shot.png" from the file itself; both the
    // request and the transfer are checked for it.
    const auto outcome = create(file, 1, "", "image/png", uuid);
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_FALSE(outcome->error.has_value()) << outcome->error->description().toStdString();
    ASSERT_TRUE(outcome->drop);

    // The service's own record shows what was really sent, and that a single request created the
    // drop.
    const auto posted = recorded("/api/v4/items", "POST");
    ASSERT_EQ(posted.size(), 1);
    const QJsonObject body = posted.first().toObject().value("body").toObject();
    EXPECT_EQ(body.value("name").toString(), "shot.png");
    EXPECT_EQ(body.value("file_size").toInt(), 2048);
    EXPECT_EQ(body.value("uuid").toString(), uuid);
    EXPECT_EQ(body.value("content_type").toString(), "image/png");

    ASSERT_EQ(pipeline->transfers.size(), 1);
    const auto& transfer = pipeline->transfers.first();
    EXPECT_EQ(transfer.road, "form");
    // For a form the client asks the transfer to finalise the drop as well; callback_url in the
    // answer passed along is the address a completion goes to.
    EXPECT_TRUE(transfer.finalize);
    EXPECT_EQ(transfer.mimeType, "image/png");
    EXPECT_EQ(transfer.fileName, "shot.png");
    EXPECT_EQ(transfer.file, file);
    EXPECT_TRUE(transfer.answer.contains("callback_url"));
    const QString slug = outcome->drop->slug();
    // One drop passes through every stage: the created callback, the thumbnail and the cache copy
    // must all name the slug that the completion delivers.
    EXPECT_EQ(createdSlugs, QStringList{slug});
    EXPECT_EQ(pipeline->thumbnails, QStringList{slug});
    EXPECT_EQ(pipeline->cached, QStringList{slug});
    EXPECT_TRUE(pipeline->recoveries.isEmpty()); // not a video
    EXPECT_FALSE(outcome->drop->uploading());
    EXPECT_TRUE(uploadFailures().isEmpty());
}

// A new screenshot opens in the browser when the settings say so; the log says
// it opened only when the desktop did open it.
TEST_F(VSKAPIClientTest, NewDropOpensInTheBrowserAndTheLogSaysWhetherItDid)
{
    // The preference outlives this test, so its value is kept and put back at the end.
    const int screenshotAction = VeskPreferences::screenshotAction();
    VeskPreferences::setScreenshotAction(0);
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "the browser opens" : "the browser does not open");
        // Each round starts with an empty list, or the opening recorded in the first would satisfy
        // the wait in the second.
        pipeline->browserOpenings.clear();
        pipeline->browserOpens = opens;
        LogCapture log;
        const auto outcome = create(makeFile("shot.png", 2048), 1, "", "image/png");
        ASSERT_TRUE(waitFor(outcome));
        ASSERT_TRUE(outcome->drop);
        // The completion may arrive before the browser is asked, so the opening gets a wait of its
        // own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pipeline->browserOpenings.isEmpty(); }, 10000));
        EXPECT_EQ(pipeline->browserOpenings, QStringList{outcome->drop->slug()});
        const QString opening = QStringLiteral("[drop management] Opening uploaded drop in browser");
        const QString failed = QStringLiteral("[drop management] Could not open uploaded drop in browser");
        // Waits for the line this round expects before checking that the other is absent; checked
        // too early, the absence would prove nothing.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !log.startingWith(opens ? opening : failed).isEmpty(); }, 10000));
        EXPECT_TRUE(log.startingWith(opens ? failed : opening).isEmpty());
    }
    VeskPreferences::setScreenshotAction(screenshotAction);
}

TEST_F(VSKAPIClientTest, LargeVideoGoesUpInPartsWithARecoveryCopy)
{
    // 12 MiB, or 12,582,912 bytes, is large enough for the service to answer with part addresses,
    // where the 2048-byte picture got a form.
    const QUrl file = makeFile("clip.mp4", 12 * 1024 * 1024);
    const auto outcome = create(file, 3, "", "video/mp4");
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_FALSE(outcome->error.has_value()) << outcome->error->description().toStdString();
    ASSERT_EQ(pipeline->transfers.size(), 1);
    EXPECT_EQ(pipeline->transfers.first().road, "multipart");
    // The put_url entry holds the part addresses, so the multipart road was taken on an answer
    // that supports it.
    EXPECT_TRUE(pipeline->transfers.first().answer.value("s3").toMap().contains("put_url"));
    EXPECT_EQ(pipeline->recoveries, QStringList{outcome->drop->slug()});
}

TEST_F(VSKAPIClientTest, AnswersThatEndBeforeAnyTransfer)
{
    // A drop the user has finished already, under the same uuid.
    const QString uuid = VSKAPIv5::generateUUID();
    const QString slug = seedDrop({{"name", "done.png"}, {"uuid", uuid}});
    ASSERT_FALSE(slug.isEmpty());
    const QUrl file = makeFile("done.png", 100);

    // The service knows the uuid as finished, so there is nothing to upload and the client looks
    // the drop up through its services. The list is still empty, which turns a good answer into a
    // "no_drop" error.
    auto outcome = create(file, 1, "", "image/png", uuid);
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome->error.has_value()); // the list does not hold it
    EXPECT_EQ(outcome->error->veskErrorType(), "vesk.error.no_drop");
    EXPECT_FALSE(outcome->drop);

    VSKDropRef listed = VSKDrop::create();
    listed->setSlug(slug);
    listed->setUuid(uuid);
    // With the drop in the list the same request succeeds and must deliver that listed drop.
    pipeline->drops << listed;
    outcome = create(file, 1, "", "image/png", uuid);
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_FALSE(outcome->error.has_value());
    EXPECT_EQ(outcome->drop, listed);

    // The file went away before the answer came.
    outcome = create(QUrl::fromLocalFile(folder->filePath("gone.png")), 1, "gone.png", "image/png");
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome->error.has_value());
    // A VSKError may come without an underlying platform error, so its presence is checked before
    // its domain, code and text are read.
    ASSERT_TRUE(outcome->error->error().has_value());
    EXPECT_EQ(outcome->error->error()->domain, "vesk.error.upload");
    EXPECT_EQ(outcome->error->error()->code, 4);
    EXPECT_EQ(outcome->error->error()->description, "Unable to read the file to upload.");

    // The service refuses the drop.
    failNext("/api/v4/items", 500);
    outcome = create(file, 1, "again.png", "image/png");
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_TRUE(outcome->error.has_value());
    // Covers all four attempts above: none may reach the pipeline or run the created callback,
    // whether it ended in success or in an error.
    EXPECT_TRUE(pipeline->transfers.isEmpty());
    EXPECT_TRUE(createdSlugs.isEmpty());
}

TEST_F(VSKAPIClientTest, FailedTransfersAreTrackedUnlessTheUserCancelled)
{
    // Whether a failure counts as the user's cancelling depends on the error's domain and code.
    // The third row says "request canceled" in its text but is a failed part, so it must be
    // tracked.
    const struct
    {
        const char* name;
        PlatformError error;
        bool tracked;
    } cases[] = {
        {"transport cancelled", {PlatformError::UrlDomain, PlatformError::UrlCancelled, {}, {}}, false},
        {"multipart cancelled", {"Kivra.MultipartUploadError.cancelled", 5, {}, {}}, false},
        {"wording alone", {"Kivra.MultipartUploadError.partFailed", 2, {}, "request canceled"}, true},
        {"storage refused", {"Kivra.S3Error", 3, {}, "storage answered 403"}, true},
    };
    const QUrl file = makeFile("report.pdf", 1000);
    int tracked = 0;
    for (const auto& c : cases) {
        pipeline->transferError = c.error;
        LogCapture log;
        const auto outcome = create(file, 0, "", "application/pdf");
        ASSERT_TRUE(waitFor(outcome)) << c.name;
        ASSERT_TRUE(outcome->error.has_value()) << c.name;
        EXPECT_TRUE(outcome->drop) << c.name; // the drop comes with its error
        EXPECT_FALSE(outcome->drop->uploading()) << c.name;
        // Failures add up across the rows, so the expected totals are 0, 0, 1 and 2.
        tracked += c.tracked;
        EXPECT_EQ(uploadFailures().size(), tracked) << c.name;
        // The reverse of tracking: a cancelled upload leaves one line in the log, a tracked
        // failure leaves none.
        EXPECT_EQ(log.startingWith("[drop management] Upload of report.pdf was canceled by the user").size(),
                  c.tracked ? 0 : 1)
            << c.name;
    }
    // The cache copy belongs to a successful upload, and all four of these failed.
    EXPECT_TRUE(pipeline->cached.isEmpty());
    // Two failures have been tracked by now, so last() has an element: the event of the "storage
    // refused" row. Its properties are expected as text, the size as "1000" and the flag as
    // "false".
    const QVariantMap properties = uploadFailures().last().properties;
    EXPECT_EQ(properties.value("mimeType"), "unknown");
    EXPECT_EQ(properties.value("hls"), "false");
    EXPECT_EQ(properties.value("fileSize"), "1000");
    EXPECT_EQ(properties.value("fileExtension"), "pdf");
    EXPECT_FALSE(properties.value("date").toString().isEmpty());
    EXPECT_FALSE(properties.value("error").toString().isEmpty());
}

// The slug decides the request: a drop that has one is replaced with PUT at its address, and a
// drop without one is created with POST.
TEST_F(VSKAPIClientTest, NewFileForADropReplacesItOrCreatesItUnderItsUuid)
{
    const QString slug = seedDrop({{"name", "old.png"}});
    const QUrl file = makeFile("new.png", 500);
    VSKDropRef existing = VSKDrop::create();
    existing->setSlug(slug);
    existing->setName("old.png");
    auto outcome = std::make_shared<Outcome>();
    // Builds a completion bound to the outcome it is given, so that reassigning the variable for
    // the second upload leaves the first one's callback writing to its own outcome.
    auto done = [](std::shared_ptr<Outcome> o) {
        return [o](VSKDropRef drop, std::optional<VSKError> error) {
            o->drop = drop;
            o->error = error;
            ++*o->calls;
        };
    };
    uploader->updateDropWithFile(file, "new.png", existing, nullptr, nullptr, done(outcome));
    // Checked before the event loop runs again: the drop must show the update and its new file as
    // soon as the call returns.
    EXPECT_TRUE(existing->updating());
    EXPECT_EQ(existing->fileURL(), file);
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_FALSE(outcome->error.has_value()) << outcome->error->description().toStdString();
    const auto put = recorded("/api/v4/items/" + slug, "PUT");
    ASSERT_EQ(put.size(), 1);
    // The overwrite flag asks the service to put the new file in place of the old one under the
    // same slug.
    EXPECT_EQ(put.first().toObject().value("body").toObject().value("overwrite").toInt(), 1);

    // Never reached the service: created anew under its own uuid.
    VSKDropRef unsent = VSKDrop::create();
    unsent->setUuid(VSKAPIv5::generateUUID());
    unsent->setName("draft.png");
    outcome = std::make_shared<Outcome>();
    uploader->updateDropWithFile(file, "new.png", unsent, nullptr, nullptr, done(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_FALSE(outcome->error.has_value());
    const auto posted = recorded("/api/v4/items", "POST");
    ASSERT_EQ(posted.size(), 1);
    const QJsonObject body = posted.first().toObject().value("body").toObject();
    // The drop's own identity wins over the arguments: its uuid is kept, and the name sent is
    // "draft.png", not the "new.png" passed in. No MIME type or drop type is passed either, so the
    // client has to work out both.
    EXPECT_EQ(body.value("uuid").toString(), unsent->uuid());
    EXPECT_EQ(body.value("name").toString(), "draft.png");
    EXPECT_EQ(body.value("action_type").toString(), "as"); // an image drop
    EXPECT_EQ(body.value("content_type").toString(), "image/png");
}

TEST_F(VSKAPIClientTest, DeletingByAddressCarriesTheClientHeadersAndReadsCollectionJSON)
{
    const QString id =
        asUser("POST", "/api/v4/collections", {{"name", "Trip"}}).json().object().value("id").toString();
    ASSERT_FALSE(id.isEmpty());
    uploader->setSocketIdHeader("42.7");

    // Deletes by full address and returns the error, if there was one. The pair starts with no
    // error and a count of 0, and the count tells a success from an answer that has not come yet.
    auto run = [this](const QUrl& url) {
        auto result = std::make_shared<std::pair<std::optional<VSKError>, int>>();
        uploader->deleteCollectionForURL(
            url, std::nullopt, [result](std::optional<VSKJSONCollection>, std::optional<VSKError> error) {
                result->first = error;
                ++result->second;
            });
        EXPECT_TRUE(QTest::qWaitFor([result] { return result->second > 0; }, 20000));
        return result->first;
    };
    const QUrl address(api().toString() + "/api/v4/collections/" + id);
    EXPECT_FALSE(run(address).has_value());
    const auto deletes = recorded("/api/v4/collections/" + id, "DELETE");
    ASSERT_EQ(deletes.size(), 1);
    const QJsonObject sent = deletes.first().toObject();
    // The service records a token as the first 12 hex digits of its SHA-256, so the same
    // shortening is applied to the token here before comparing.
    const QString tokenHash = QString::fromLatin1(
        QCryptographicHash::hash(accessToken.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    EXPECT_EQ(sent.value("authorization").toObject().value("sha256").toString(), tokenHash);
    EXPECT_EQ(sent.value("authorization").toObject().value("scheme").toString(), "Token");
    EXPECT_EQ(sent.value("headers").toObject().value("socket-id").toString(), "42.7");
    EXPECT_FALSE(sent.value("headers").toObject().value("user-agent").toString().isEmpty());

    // Capturing starts after the successful deletion, so the single line expected below comes from
    // the failing one.
    LogCapture log;
    const auto failure = run(address); // gone now: 404
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->veskErrorType(), "vesk.error.network");
    EXPECT_EQ(log.startingWith("[api error] DELETE collection for path: " + address.toString()).size(), 1);
}

TEST_F(VSKAPIClientTest, DeleteDropGoesBySlugOrByAddress)
{
    const QString slug = seedDrop({{"name", "bin.png"}});
    VSKDropRef drop = VSKDrop::create();
    drop->setSlug(slug);
    // Each deletion appends its result, success included as an empty optional, so the length of
    // the list tells how many have answered.
    auto errors = std::make_shared<QList<std::optional<PlatformError>>>();
    uploader->deleteDrop(drop, [errors](std::optional<PlatformError> error) { errors->append(error); });
    ASSERT_TRUE(QTest::qWaitFor([errors] { return errors->size() == 1; }, 20000));
    EXPECT_FALSE(errors->first().has_value());
    ASSERT_EQ(recorded("/api/v4/items/" + slug, "DELETE").size(), 1);

    const QString other = seedDrop({{"name", "byaddress.png"}});
    // Without a slug the drop's full address is used instead; the service must see the same kind
    // of request as for the first drop.
    VSKDropRef slugless = VSKDrop::create();
    slugless->setHref(QUrl(api().toString() + "/api/v4/items/" + other));
    uploader->deleteDrop(slugless, [errors](std::optional<PlatformError> error) { errors->append(error); });
    ASSERT_TRUE(QTest::qWaitFor([errors] { return errors->size() == 2; }, 20000));
    EXPECT_FALSE(errors->last().has_value());
    EXPECT_EQ(recorded("/api/v4/items/" + other, "DELETE").size(), 1);

    // With neither to go by, the failure still has to arrive through the completion, or the caller
    // would wait for nothing.
    VSKDropRef nowhere = VSKDrop::create(); // no slug, no address
    uploader->deleteDrop(nowhere, [errors](std::optional<PlatformError> error) { errors->append(error); });
    ASSERT_TRUE(QTest::qWaitFor([errors] { return errors->size() == 3; }, 20000));
    EXPECT_TRUE(errors->last().has_value());
}

TEST_F(VSKAPIClientTest, CancellingAnUploadAsksBothTransfers)
{
    VSKDropRef drop = VSKDrop::create();
    drop->setSlug("s1");
    drop->setUuid("u1");
    // The expected answer is true if either transfer had something to cancel. The rows where the
    // form says yes matter most: the multipart side must be asked even then, so the two calls may
    // not be cut short by the first success.
    const struct
    {
        bool form, multipart, answer;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& c : cases) {
        pipeline->cancels.clear();
        pipeline->cancelFormAnswer = c.form;
        pipeline->cancelMultipartAnswer = c.multipart;
        EXPECT_EQ(uploader->cancelUploadForDrop(drop), c.answer);
        // The identifiers differ on purpose: a mix-up of slug and uuid would show here.
        EXPECT_EQ(pipeline->cancels, (QStringList{"form:s1", "multipart:u1"}));
    }
}

TEST_F(VSKAPIClientTest, SignedInAccountAndPushChannelHandTheSharedClientItsHeaders)
{
    // Accounts are kept in memory for this test. The keychain is installed before the controller
    // is reset, so that a controller made afterwards finds it in place.
    auto keychain = std::make_shared<InMemoryKeychain>();
    Keychain::install(keychain);
    VeskAccountController::resetShared();
    auto& shared = VSKAPIClient::sharedClient();
    // The shared client outlives single tests, and a token left from an earlier one could pass for
    // the one expected below.
    shared.setAPIToken(std::nullopt);
    // An absent header reads as an empty string, which lets the wait below poll until the push
    // channel has delivered an id.
    auto socketHeader = [&shared]() {
        for (const auto& [name, value] : shared.headers())
            if (name == "Socket-Id")
                return QString::fromUtf8(value);
        return QString();
    };

    auto& controller = VeskAccountController::sharedController();
    auto account = std::make_shared<VSKAccount>(userId, "a@example.test", accessToken, refreshToken);
    // Sign-in is announced by notification, as the rest of the application would see it; the
    // controller picks the account up from there.
    NotificationCenter::defaultCenter().post(KivraNotificationNames::AccountDidAuthenticate,
                                             QVariant::fromValue(account));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.account() != nullptr; }, 5000));
    // No further wait: once the controller shows the account, the shared client must already have
    // its token.
    EXPECT_EQ(shared.APIToken(), accessToken);
    ASSERT_NE(controller.pusher(), nullptr);
    // The socket id exists only once the push connection is up, so it is waited for separately and
    // then compared with the pusher's own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !socketHeader().isEmpty(); }, 15000));
    EXPECT_EQ(socketHeader(), controller.pusher()->socketId());

    VeskAccountController::signOutOfCurrentAccount();
    // Checked directly after the call: signing out must take the token from the shared client
    // before it returns.
    EXPECT_FALSE(shared.APIToken().has_value());

    // Undone in reverse: the controller is reset while the keychain is still installed, and the
    // keychain is removed last.
    VeskAccountController::resetShared();
    Keychain::install(nullptr);
}
