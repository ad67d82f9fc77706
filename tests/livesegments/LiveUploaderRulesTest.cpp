// The live uploader's own rules: playlist copies, missing segments, the single
// final playlist, the stream drop made without a file, one failure notice for
// a final playlist the store refuses, and the finish's bounded wait.

#include "livesegments/LiveUploadFixture.h"

#include "foundation/MainThreadMarks.h"

#include "platform/JobManager.h"
#include "service/VSKAPIClient.h"
#include "video/VeskConvertToMP4Manager.h"

#include <QJsonDocument>

// Adds file helpers and a way to route a stream's uploads through a fault proxy while the drop
// itself is really created by the local service.
class LiveUploaderRulesTest : public LiveUploadFixture
{
protected:
    // A missing file reads as empty, so comparing with expected content fails instead of crashing.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The bytes are on disk when this returns, because the file closes at the end of the scope. A
    // failed assertion ends only this helper, not the calling test.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A stream drop whose storage form goes through the proxy; the next drop
    // creation answers it.
    void answerNextCreationThrough(const StorageFaultProxy& proxy)
    {
        // The test creates the drop itself to get a genuine answer. The uploader's own creation
        // request is then met with that answer, so it works on a drop the service knows. The proxy
        // must be started before this call.
        const auto created = asUser("POST", "/api/v4/items",
                                    {{"name", "Screen Recording.m3u8"},
                                     {"file_size", 0},
                                     {"action_type", "vi"},
                                     {"uuid", QFileInfo(folder).fileName()},
                                     {"content_type", "application/x-mpegURL"}});
        ASSERT_EQ(created.status, 200) << created.body.constData();
        QJsonObject answer = created.json().object();
        // Only the address changes; the form's other fields stay as the service issued them.
        answer["url"] = proxy.rewrite(answer.value("url").toString());
        answerNext("/api/v4/items", 200, answer);
    }
};

TEST_F(LiveUploaderRulesTest, PlaylistCopiesGetOneEndMarkerWhenFinalized)
{
    struct Case
    {
        const char* name;
        QByteArray playlist;
        bool local;
        bool finalize;
        QByteArray copy;
    };
    // Line ends are CRLF and the last line has none, so the expected copies show exactly what
    // finalizing adds: a line feed, the marker and another line feed.
    const QByteArray open = "#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:0\r\n#EXTINF:4.0,\r\npart00000.ts";
    // A playlist that already has its marker must come back unchanged, without a second one.
    const QByteArray ended = open + "\r\n#EXT-X-ENDLIST";
    const Case cases[] = {
        {"upload copy, running", open, false, false, open},
        {"upload copy, finalized", open, false, true, open + "\n#EXT-X-ENDLIST\n"},
        {"local copy, finalized", open, true, true, open + "\n#EXT-X-ENDLIST\n"},
        {"already ended", ended, false, true, ended},
    };
    makeUploader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(playlistPath(), c.playlist);
        const QUrl copy = uploader->writePlaylistCopy(c.local, c.finalize);
        // The first argument picks only the file name; the second decides about the marker. The
        // two finalized copies of the open playlist have the same content.
        EXPECT_EQ(copy.fileName(), c.local ? HLSUploader::localM3U8() : QStringLiteral("upload.m3u8"));
        EXPECT_EQ(read(copy.toLocalFile()), c.copy);
        // The writer's own playlist must stay as it was, whichever copy is made.
        EXPECT_EQ(read(playlistPath()), c.playlist);
    }
    // A playlist that cannot be read: the writer's own file is the answer.
    ASSERT_TRUE(QFile::remove(playlistPath()));
    // Callers thus get an address even when no copy could be made, so they cannot take the result
    // as proof of a finalized copy.
    EXPECT_EQ(uploader->writePlaylistCopy(false, true), QUrl::fromLocalFile(playlistPath()));
}

TEST_F(LiveUploaderRulesTest, AMissingSegmentGivesUpLiveUploadAndLaterSegmentsOnlyCancel)
{
    makeUploader();
    // The file goes before the uploader is told about it, so the failure shows at once, without a
    // drop or a network request.
    ASSERT_TRUE(QFile::remove(segmentPath(0)));
    uploader->uploadFragment(segment(0));
    EXPECT_TRUE(uploader->isHLSCanceled());
    uploader->uploadFragment(segment(1));
    // Neither segment is counted: the first had no file, and the second came after the live upload
    // was given up. A count left over here would make a finish wait for uploads that do not exist.
    EXPECT_EQ(uploader->fragmentsCount(), 0);
    EXPECT_EQ(uploader->unfinishedFragments(), 0);
    EXPECT_EQ(uploader->queueManager().jobCount(), 0);
    // The files stay until a drop holds the recording.
    EXPECT_TRUE(QFile::exists(segmentPath(1)));
}

TEST_F(LiveUploaderRulesTest, OnlyTheFirstFinalPlaylistRequestCounts)
{
    makeUploader();
    uploader->uploadManifest(true);
    // Were this running request honoured, it would replace upload.m3u8 with a copy that has no end
    // marker; the last check would catch that.
    uploader->uploadManifest(false);
    uploader->uploadManifest(true);
    EXPECT_TRUE(uploader->hasFinalized());
    // The delegate hears of the final playlist once, although it was requested twice.
    EXPECT_EQ(delegate.finalized.load(), 1);
    // Without a drop nothing was scheduled, yet the copy was written.
    EXPECT_EQ(uploader->queueManager().jobCount(), 0);
    EXPECT_TRUE(read(QDir(folder).filePath("upload.m3u8")).endsWith("\n#EXT-X-ENDLIST\n"));
}

TEST_F(LiveUploaderRulesTest, OnlyAStreamDropIsCreatedWithoutAFile)
{
    struct Case
    {
        qint64 uploadType;
        const char* mimeType;
        bool stream;
    };
    // Type 9 and the playlist MIME type are both needed. Each of the other two cases changes just
    // one of them, so neither is enough alone.
    const Case cases[] = {
        {9, "application/x-mpegURL", true}, {9, "video/mp4", false}, {4, "application/x-mpegURL", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uploadType) + " " + c.mimeType);
        std::atomic_int createdCalls{0};
        QVariantMap answer;
        // Set last in the completion callback, so once it reads true the drop and the error are in
        // place. The callbacks refer to locals of this loop pass, so the pass must not end before
        // they have run.
        std::atomic_bool done{false};
        VSKDropRef completed;
        std::optional<VSKError> error;
        // The empty address stands for "no file", which only a stream drop may have.
        VSKAPIClient::sharedClient().createDropWithFile(
            QUrl(), c.uploadType, QStringLiteral("Live.m3u8"), QString::fromLatin1(c.mimeType),
            QUuid::createUuid().toString(QUuid::WithoutBraces),
            [&](VSKDropRef, QVariantMap fields) {
                ++createdCalls;
                answer = fields;
            },
            {},
            [&](VSKDropRef drop, std::optional<VSKError> failure) {
                completed = drop;
                error = failure;
                done = true;
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 15000));
        if (c.stream) {
            EXPECT_EQ(createdCalls.load(), 1);
            ASSERT_TRUE(completed);
            EXPECT_FALSE(error.has_value());
            EXPECT_TRUE(answer.value("url").toString().contains("/api/v4/streams/"));
            // The placeholder at the end of the key is what streamPrefix cuts off to find the
            // stored files.
            EXPECT_TRUE(answer.value("s3").toMap().value("key").toString().endsWith("/${filename}"));
            EXPECT_FALSE(answer.value("callback_url").toString().isEmpty());
            EXPECT_EQ(answer.value("slug").toString(), completed->slug());
        } else {
            // A refused creation skips the first callback and goes straight to completion with an
            // error.
            EXPECT_EQ(createdCalls.load(), 0);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->localizedDescription(), "Unable to read the file to upload.");
        }
    }
}

TEST_F(LiveUploaderRulesTest, AFinalPlaylistTheStoreRefusesPostsOneFailureNotice)
{
    StorageFaultProxy proxy(api());
    ASSERT_TRUE(proxy.start());
    // Only posts to the stream's storage fail. Everything else passes, so the failure can be put
    // down to the upload of the playlist.
    proxy.setRule([](int, const QByteArray& method, const QByteArray& target) {
        return method == "POST" && target.contains("/streams/") ? StorageFaultProxy::Fault::Status500
                                                                : StorageFaultProxy::Fault::None;
    });
    answerNextCreationThrough(proxy);
    makeUploader();
    uploader->initDrop();
    // The storage details must be there first; without a drop the final playlist is only written
    // to disk and no job is scheduled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !uploader->s3Details().isEmpty(); }, 15000));
    uploader->uploadManifest(true);
    // Eleven attempts a second apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploader->queueManager().jobCount() == 0; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failedPosts.load() > 0; }, 10000));
    // Lets notices already queued for the main thread arrive, so a second one would be counted
    // before the check for exactly one.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    // All attempts belong to one upload: 11 requests, but a single failure notice.
    EXPECT_EQ(proxy.requests().size(), 11);
    EXPECT_EQ(failedPosts.load(), 1);
    EXPECT_EQ(completedPosts.load(), 0);
}

TEST_F(LiveUploaderRulesTest, TheFinishWaitsForStalledSegmentsOnlySoLongThenFallsBack)
{
    StorageFaultProxy proxy(api());
    ASSERT_TRUE(proxy.start());
    // A stalled request gives neither success nor failure, so the retry limit does not end the
    // wait as it does for a refused one. Only the uploader's own wait limit can.
    proxy.setRule([](int, const QByteArray& method, const QByteArray& target) {
        return method == "POST" && target.contains("/streams/") ? StorageFaultProxy::Fault::Stall
                                                                : StorageFaultProxy::Fault::None;
    });
    answerNextCreationThrough(proxy);
    makeUploader();
    // Must be set before the finish, which is what waits. Three seconds keeps the test short.
    uploader->setWaitLimit(std::chrono::seconds(3));
    uploader->initDrop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !uploader->s3Details().isEmpty(); }, 15000));
    uploader->uploadFragment(segment(0));

    QElapsedTimer clock;
    clock.start();
    // The timeout of 60 seconds is longer than the 40 allowed below, so a slow answer is told
    // apart from none at all.
    const auto finalized = finish(60000);
    ASSERT_TRUE(finalized.has_value());
    EXPECT_FALSE(*finalized);
    EXPECT_LT(clock.elapsed(), 40000);
    EXPECT_TRUE(uploader->isHLSCanceled());
    EXPECT_EQ(analyticsEvents("hls_to_mp4_fallback"), QStringList{"fragments_upload_failed"});
    // The slug is read once and looked up again later: the MP4 has to replace the file of this
    // same drop, not make a new one.
    const QString slug = uploader->drop()->slug();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedDrop(slug).value("content_type").toString() == "video/mp4"; }, 90000));
}

TEST_F(LiveUploaderRulesTest, BadCreationAnswersEndInTheMP4Fallback)
{
    struct Case
    {
        const char* name;
        bool keepDrop; // a drop answer without its storage form
        QByteArray garbage;
        const char* source;
    };
    // The source shows how far the creation got. An unreadable answer leaves no drop, while an
    // answer without "url" and "s3" leaves a drop whose segments have nowhere to go.
    const Case cases[] = {
        {"garbage", false, "<<<not json", "drop_is_nil"},
        {"no storage form", true, {}, "fragments_upload_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would also find the event of the first, and the list would
        // have two entries.
        freshAnalytics();
        if (c.keepDrop) {
            const auto created = asUser("POST", "/api/v4/items",
                                        {{"name", "Screen Recording.m3u8"},
                                         {"file_size", 0},
                                         {"action_type", "vi"},
                                         {"content_type", "application/x-mpegURL"}});
            QJsonObject answer = created.json().object();
            answer.remove("url");
            answer.remove("s3");
            answerNext("/api/v4/items", 200, answer);
        } else {
            rawNext("/api/v4/items", 200, c.garbage);
        }
        // Taken after the test's own creation above and any from the previous case, so the wait
        // below ends only on the uploader's request.
        const qsizetype creations = recorded("/api/v4/items", "POST").size();
        makeUploader();
        uploader->initDrop();
        // The creation asked, answered and handled.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return recorded("/api/v4/items", "POST").size() > creations &&
                       client().manager().jobCount() == 0;
            },
            10000));
        // An ended request does not mean its answer was handled; that may still be queued for the
        // main thread. The segment must come after it.
        ASSERT_TRUE(MainThreadMarks::waitForQueued());
        uploader->uploadFragment(segment(0));
        const auto finalized = finish();
        ASSERT_TRUE(finalized.has_value());
        EXPECT_FALSE(*finalized);
        EXPECT_EQ(analyticsEvents("hls_to_mp4_fallback"), QStringList{c.source});
        EXPECT_EQ(uploader->queueManager().jobCount(), 0);
        // The recording's files stay for the fallback's upload.
        EXPECT_TRUE(QFile::exists(segmentPath(0)));
        // The fallback's conversion ends before the uploader goes: on a loaded
        // machine it can outlast the uploader's shutdown wait, and its thread
        // would then outlive the test.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return uploader->convertManager().manager().jobCount() == 0; }, 120000));
        // The same order as in TearDown, which then finds no uploader after the last case.
        uploader->setDelegate(nullptr);
        uploader.reset();
        // The fallback's MP4 goes up through the shared controller and can outlast the uploader.
        // If it still ran, its requests could mix with those of the next case, which counts
        // creations and sets the next answer.
        ASSERT_TRUE(
            QTest::qWaitFor([] { return !VeskUploadController::sharedController().isUploading(); }, 60000));
    }
}
