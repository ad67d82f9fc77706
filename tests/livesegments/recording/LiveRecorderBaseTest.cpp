// The live recorder's base against the local service: only a cancelled
// upload of the recording's own drop cancels the recording, and a cancel
// deletes that drop once, for good.
#include "foundation/MainThreadMarks.h"
#include "upload/UploadPipelineFixture.h"

#include "drops/VSKDrop.h"
#include "livesegments/BaseHLSManager.h"
#include "livesegments/HLSUploader.h"
#include "upload/VeskUpload.h"

#include <QTemporaryDir>

namespace {
class LiveRecorderBaseTest : public UploadPipelineFixture
{
protected:
    int deleteRequests(const QString& slug, QJsonObject* body = nullptr)
    {
        const QJsonArray requests =
            TestHttp::get(
                hook(QStringLiteral("/__test/requests?path=/api/v4/items/%1&method=DELETE").arg(slug)))
                .json()
                .object()
                .value("requests")
                .toArray();
        if (body && !requests.isEmpty())
            *body = requests.first().toObject().value("body").toObject();
        return requests.size();
    }
};

TEST_F(LiveRecorderBaseTest, OnlyACancelledUploadOfItsOwnDropCancelsTheRecording)
{
    const QString own = seedDrop();
    const QString other = seedDrop();
    QTemporaryDir folder;
    BaseHLSManager recorder(QUrl::fromLocalFile(folder.filePath(QStringLiteral("Screen Recording.mov"))));
    EXPECT_EQ(recorder.playlistName(), QStringLiteral("Screen Recording.m3u8"));
    const VSKDropRef drop = VSKDrop::initWithDictionary({{"slug", own}, {"uuid", "uuid-own"}});
    recorder.uploader()->setDrop(drop);
    recorder.startRecording({}, 0, {});
    ASSERT_TRUE(recorder.streaming());

    const auto cancelled = [](const VSKDropRef& of) {
        NotificationCenter::defaultCenter().post(VeskUpload::CancelledNotification,
                                                 QVariant::fromValue(VeskUpload::uploadForDrop(of)));
    };
    struct Case
    {
        const char* what;
        VSKDropRef drop;
        bool cancels;
    };
    const Case cases[] = {
        {"an upload of another drop", VSKDrop::initWithDictionary({{"slug", other}, {"uuid", "uuid-other"}}),
         false},
        {"an upload without a drop", nullptr, false},
        {"another record of the own drop, by its uuid", VSKDrop::initWithDictionary({{"uuid", "uuid-own"}}),
         true},
    };
    for (const Case& c : cases) {
        cancelled(c.drop);
        EXPECT_EQ(recorder.streaming(), !c.cancels) << c.what;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleteRequests(own) == 1; }, 15000));
    QJsonObject body;
    deleteRequests(own, &body);
    EXPECT_EQ(body.value("permanent"), QJsonValue(true));
    EXPECT_TRUE(recorder.uploader()->canceled());

    // A second cancel (the same drop again, or a direct one) deletes nothing more.
    cancelled(drop);
    recorder.cancelRecording();
    // Whatever was asked has been answered, so the service has seen it.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    ASSERT_TRUE(QTest::qWaitFor([] { return client().manager().jobCount() == 0; }, 10000));
    EXPECT_EQ(deleteRequests(own), 1);
    EXPECT_EQ(deleteRequests(other), 0);
}

// A cancel that comes while the drop is still being made: once the service
// answers with the drop, it is deleted, once, for good.
TEST_F(LiveRecorderBaseTest, ACancelBeforeTheDropExistsDeletesItWhenItIsMade)
{
    QTemporaryDir folder;
    BaseHLSManager recorder(QUrl::fromLocalFile(folder.filePath(QStringLiteral("Screen Recording.mov"))));
    recorder.initDrop();
    recorder.startRecording({}, 0, {});
    ASSERT_TRUE(recorder.streaming());
    // The drop's creation is only asked for on the next turn of the event loop.
    recorder.cancelRecording();
    EXPECT_FALSE(recorder.drop());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return recorder.drop() && !recorder.drop()->slug().isEmpty(); }, 15000));
    const QString slug = recorder.drop()->slug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleteRequests(slug) == 1; }, 15000));
    QJsonObject body;
    deleteRequests(slug, &body);
    EXPECT_EQ(body.value("permanent"), QJsonValue(true));
    QTest::qWait(1000); // a second delete would go now
    EXPECT_EQ(deleteRequests(slug), 1);
}
} // namespace
