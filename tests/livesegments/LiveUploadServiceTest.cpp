// A live upload against the local service and its object store: segments
// stored while the recording runs, the finalized stream, and the MP4
// fallbacks (a refusing store, a failed drop creation, a failed conversion).

#include "livesegments/LiveUploadFixture.h"

#include "foundation/MainThreadMarks.h"

#include "foundation/ui/windows/KivraAlert.h"
#include "platform/JobManager.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QTimer>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class LiveUploadServiceTest : public LiveUploadFixture
{
};

TEST_F(LiveUploadServiceTest, SegmentsAreStoredWhileRecordingAndTheFinishFinalizesTheStream)
{
    makeUploader();
    // The first segment closes before the drop exists: it is held back.
    ASSERT_TRUE(QFile::exists(segmentPath(0))) << segmentPath(0).toStdString();
    uploader->uploadFragment(segment(0));
    ASSERT_FALSE(uploader->isHLSCanceled());
    EXPECT_EQ(uploader->queuedFragmentsCount(), 1);
    uploader->initDrop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploader->drop() != nullptr; }, 15000));
    for (int i = 1; i < SegmentCount; ++i)
        uploader->uploadFragment(segment(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploader->completedFragments() == SegmentCount; }, 60000))
        << uploader->completedFragments();
    EXPECT_EQ(uploader->fragmentsCount(), SegmentCount);
    EXPECT_EQ(uploader->queuedFragmentsCount(), 0);
    EXPECT_EQ(uploader->unfinishedFragments(), 0);

    const QString prefix = streamPrefix();
    ASSERT_FALSE(prefix.isEmpty());
    for (int i = 0; i < SegmentCount; ++i)
        EXPECT_EQ(storedBytes(prefix + QFileInfo(segmentPath(i)).fileName()), fileBytes(segmentPath(i))) << i;
    // A playlist went up after the third and the sixth stored segment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !storedBytes(prefix + "upload.m3u8").isEmpty(); }, 15000));
    EXPECT_FALSE(storedBytes(prefix + "upload.m3u8").contains("#EXT-X-ENDLIST"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.isEmpty() && progress.last() == 1.0; }, 10000));
    EXPECT_EQ(delegate.finalized.load(), 0);

    const auto finalized = finish();
    ASSERT_TRUE(finalized.has_value());
    EXPECT_TRUE(*finalized);
    EXPECT_TRUE(uploader->hasStopped());
    EXPECT_TRUE(uploader->hasFinalized());
    EXPECT_EQ(delegate.finalized.load(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completedPosts.load() == 1; }, 30000));
    EXPECT_EQ(failedPosts.load(), 0);

    // The drop is a stream of the final playlist: the writer's text, one end
    // marker, and the line feed the upload adds.
    const QJsonObject stored = storedDrop(uploader->drop()->slug());
    EXPECT_EQ(stored.value("content_type").toString(), "application/x-mpegURL");
    EXPECT_EQ(stored.value("object_key").toString(), prefix + "upload.m3u8");
    const QByteArray finalPlaylist = storedBytes(prefix + "upload.m3u8");
    EXPECT_EQ(finalPlaylist, fileBytes(playlistPath()) + "\n#EXT-X-ENDLIST\n\n");
    EXPECT_EQ(finalPlaylist.count("#EXT-X-ENDLIST"), 1);
    EXPECT_FALSE(uploader->drop()->streaming());
    EXPECT_TRUE(analyticsEvents("hls_to_mp4_fallback").isEmpty());

    // Nothing is scheduled after the final playlist.
    uploader->uploadManifest(false);
    uploader->uploadFragment(segment(0));
    EXPECT_EQ(uploader->queueManager().jobCount(), 0);
    EXPECT_EQ(delegate.finalized.load(), 1);
}

TEST_F(LiveUploadServiceTest, SegmentsTheStoreRefusesEndInTheMP4OfTheExistingDrop)
{
    // The stream's form goes through a proxy that refuses every segment.
    StorageFaultProxy proxy(api());
    ASSERT_TRUE(proxy.start());
    proxy.setRule([](int, const QByteArray& method, const QByteArray& target) {
        return method == "POST" && target.contains("/streams/") ? StorageFaultProxy::Fault::Status500
                                                                : StorageFaultProxy::Fault::None;
    });
    const auto created = asUser("POST", "/api/v4/items",
                                {{"name", "Screen Recording.m3u8"},
                                 {"file_size", 0},
                                 {"action_type", "vi"},
                                 {"uuid", QFileInfo(folder).fileName()},
                                 {"content_type", "application/x-mpegURL"}});
    ASSERT_EQ(created.status, 200) << created.body.constData();
    QJsonObject answer = created.json().object();
    answer["url"] = proxy.rewrite(answer.value("url").toString());
    answerNext("/api/v4/items", 200, answer);

    makeUploader();
    uploader->initDrop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploader->drop() != nullptr; }, 15000));
    for (int i = 0; i < 2; ++i)
        uploader->uploadFragment(segment(i));
    // Eleven attempts a second apart, then the live upload is given up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploader->isHLSCanceled(); }, 60000));
    EXPECT_EQ(uploader->completedFragments(), 0);
    // A later segment only cancels.
    uploader->uploadFragment(segment(2));
    EXPECT_EQ(uploader->fragmentsCount(), 2);
    // The drop's cache cannot take the MP4 (a folder holds its place): the
    // converted file itself goes up.
    const QString cache = uploader->drop()->prepareCacheURL().toLocalFile();
    ASSERT_FALSE(cache.isEmpty());
    const QString blocked = QFileInfo(cache).dir().filePath(QFileInfo(cache).completeBaseName() + ".mp4");
    ASSERT_TRUE(QDir().mkpath(blocked + "/taken"));

    const auto finalized = finish();
    ASSERT_TRUE(finalized.has_value());
    EXPECT_FALSE(*finalized);
    EXPECT_EQ(analyticsEvents("hls_to_mp4_fallback"), QStringList{"fragments_upload_failed"});
    EXPECT_TRUE(uploader->drop()->name().endsWith(".mp4")) << uploader->drop()->name().toStdString();

    // The MP4 replaces the drop's file (action type 4).
    const QString slug = uploader->drop()->slug();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedDrop(slug).value("content_type").toString() == "video/mp4"; }, 90000))
        << QJsonDocument(storedDrop(slug)).toJson().constData();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return storedDrop(slug).value("name").toString().endsWith(".mp4"); }, 30000));
    const QByteArray mp4 = storedBytesOf(slug);
    EXPECT_EQ(mp4.mid(4, 4), "ftyp");
    // The first segment to run out made 11 attempts; the other is cancelled
    // with it, after at most as many.
    EXPECT_GE(proxy.requests().size(), 11);
    EXPECT_LE(proxy.requests().size(), 22);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    QDir(blocked).removeRecursively();
}

TEST_F(LiveUploadServiceTest, AFailedDropCreationMakesANewMP4Drop)
{
    rawNext("/api/v4/items", 500, R"({"message": "down"})");
    makeUploader();
    uploader->initDrop();
    for (int i = 0; i < SegmentCount; ++i)
        uploader->uploadFragment(segment(i));
    // The creation asked, answered and handled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !recorded("/api/v4/items", "POST").isEmpty() && client().manager().jobCount() == 0; },
        10000));
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(uploader->drop(), nullptr);
    EXPECT_EQ(uploader->queuedFragmentsCount(), SegmentCount);

    const auto finalized = finish();
    ASSERT_TRUE(finalized.has_value());
    EXPECT_FALSE(*finalized);
    EXPECT_EQ(analyticsEvents("hls_to_mp4_fallback"), QStringList{"drop_is_nil"});
    // The MP4 is named after the recording and its drop carries the folder's name.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !storedDrop(QFileInfo(folder).fileName(), "uuid").isEmpty(); }, 90000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !storedDrop(QFileInfo(folder).fileName(), "uuid").value("object_key").toString().isEmpty();
        },
        60000));
    const QJsonObject stored = storedDrop(QFileInfo(folder).fileName(), "uuid");
    EXPECT_TRUE(stored.value("name").toString().endsWith("Recording.mp4"))
        << stored.value("name").toString().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("Screen Recording.mp4")));
    EXPECT_EQ(delegate.cancels.load(), 0);
}

TEST_F(LiveUploadServiceTest, AConversionWithoutResultShowsTheAlertAndCancelsTheRecording)
{
    // Segments that are no video: ffmpeg makes nothing of them.
    for (int i = 0; i < SegmentCount; ++i) {
        QFile file(segmentPath(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    }
    rawNext("/api/v4/items", 500, R"({"message": "down"})");
    makeUploader();
    uploader->initDrop();
    uploader->uploadFragment(segment(0));

    // The alert waits in a nested loop: it is read and answered from inside it.
    QString message;
    QString informative;
    QStringList titles;
    int style = -1;
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        KivraAlert* alert = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<KivraAlert*>(widget); shown && shown->isVisible())
                alert = shown;
        if (!alert)
            return;
        message = alert->messageText();
        informative = alert->informativeText();
        for (const auto* button : alert->alertButtons())
            titles << button->text();
        style = alert->alertStyle();
        answerer.stop();
        alert->alertButtons().last()->click();
    });
    answerer.start();

    const auto finalized = finish();
    ASSERT_TRUE(finalized.has_value());
    EXPECT_FALSE(*finalized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message.isEmpty(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !KivraAlert::isShown(); }, 10000));
    EXPECT_EQ(message, "Conversion has failed");
    EXPECT_TRUE(informative.contains(QStringLiteral("some parts didn\u2019t record.")))
        << informative.toStdString();
    EXPECT_EQ(titles, (QStringList{"Visit our help center", "Send Logs to Support", "OK"}));
    EXPECT_EQ(style, int(KivraAlert::Critical));
    EXPECT_EQ(analyticsEvents("mp4_conversion_failed").size(), 1);
    EXPECT_EQ(delegate.cancels.load(), 1);
    EXPECT_FALSE(delegate.lastCancelJustCreated.load());
}

TEST_F(LiveUploadServiceTest, GivenUpWithEverySegmentStoredTheMP4ReplacesTheFinalizedStream)
{
    makeUploader();
    uploader->initDrop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !uploader->s3Details().isEmpty(); }, 15000));
    for (int i = 0; i < SegmentCount - 1; ++i)
        uploader->uploadFragment(segment(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploader->completedFragments() == SegmentCount - 1; }, 60000));
    // The last segment is gone before its upload: live upload is given up
    // with every scheduled segment stored.
    ASSERT_TRUE(QFile::rename(segmentPath(SegmentCount - 1), segmentPath(SegmentCount - 1) + ".away"));
    uploader->uploadFragment(segment(SegmentCount - 1));
    ASSERT_TRUE(uploader->isHLSCanceled());
    ASSERT_TRUE(QFile::rename(segmentPath(SegmentCount - 1) + ".away", segmentPath(SegmentCount - 1)));

    const auto finalized = finish();
    ASSERT_TRUE(finalized.has_value());
    EXPECT_FALSE(*finalized);
    EXPECT_EQ(delegate.finalized.load(), 1);
    EXPECT_EQ(analyticsEvents("hls_to_mp4_fallback"), QStringList{"fragments_upload_failed"});
    // The final playlist went up first; the MP4 replaced it afterwards and stays.
    EXPECT_EQ(storedBytes(streamPrefix() + "upload.m3u8").count("#EXT-X-ENDLIST"), 1);
    const QString slug = uploader->drop()->slug();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedDrop(slug).value("content_type").toString() == "video/mp4"; }, 90000))
        << QJsonDocument(storedDrop(slug)).toJson().constData();
    // Nothing is left to send that could replace it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return uploader->queueManager().jobCount() == 0 && client().manager().jobCount() == 0; },
        20000));
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(storedDrop(slug).value("content_type").toString(), "video/mp4");
    EXPECT_EQ(storedBytesOf(slug).mid(4, 4), "ftyp");
}
