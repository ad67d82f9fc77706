// How an upload ends for the user: a refusal by the service is told once, in
// its own words, without a Retry; a file this machine uploaded in parts stays
// in the cache as it is and is never fetched back.
#include "upload/UploadPipelineFixture.h"

#include "platform/Dispatch.h"
#include "service/VSKAPIv5.h"
#include "support/LogCapture.h"

#include <QRegularExpression>

class UploadEndingsTest : public UploadPipelineFixture
{
protected:
    // Every request the service saw whose path begins with the prefix.
    QStringList requestsUnder(const QString& prefix)
    {
        QStringList found;
        const QJsonArray all =
            TestHttp::get(hook("/__test/requests")).json().object().value("requests").toArray();
        for (const auto& entry : all) {
            const QString path = entry.toObject().value("path").toString();
            if (path.startsWith(prefix))
                found << entry.toObject().value("method").toString() + ' ' + path;
        }
        return found;
    }
};

TEST_F(UploadEndingsTest, ARefusalIsToldOnceInTheServicesWordsWithoutRetry)
{
    const struct
    {
        const char* label;
        QJsonObject body;
        QString upgradeTitle;      // the upgrade prompt's title, when one opens
        QStringList apiNotices;    // told by the API client
        QStringList uploadNotices; // told by the upload controller
        int status = 422;
    } cases[] = {
        {"over the plan's size",
         {{"code", "upgrade"}, {"message", "File is larger than your plan allows"}},
         "File is larger than your plan allows",
         {},
         {}},
        {"a rule with its reason",
         {{"errors", QJsonArray{"Name is too long"}}},
         {},
         {"|Name is too long"},
         {}},
        {"no reason at all",
         {{"unrelated", true}},
         {},
         {},
         {"[upload] notice: The service refused the file (422). "}},
        {"too large for the service",
         {{"message", "File is larger than your plan allows"}},
         {},
         {},
         {"[upload] notice: File is larger than your plan allows "},
         413},
        {"a bad request without reason",
         {},
         {},
         {},
         {"[upload] notice: The service refused the file (400). "},
         400},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.label);
        records.clear();
        {
            QMutexLocker locker(&services->lock);
            services->notices.clear();
        }
        LogCapture log;
        QStringList upgrades;
        // The upgrade prompt opens on this notification, titled with its message.
        const auto token = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("showUpgradeWindowNotification"),
            [&](const Notification& n) { upgrades << n.object.toMap().value("message").toString(); });
        failNext("/api/v4/items", refusal.status, refusal.body);
        VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(makeFile("big.mov", 4096)));
        const VeskUploadRef upload = waitForEnd();
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->state(), VeskUpload::StateFailed);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !log.startingWith("[upload controller] uploadDidFail").isEmpty(); }, 10000));
        // Whatever the client tells comes through the main queue: let it run.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QMutexLocker locker(&services->lock);
                return services->notices.size() >= refusal.apiNotices.size() &&
                       upgrades.size() >= (refusal.upgradeTitle.isEmpty() ? 0 : 1);
            },
            10000));
        QCoreApplication::sendPostedEvents();
        NotificationCenter::defaultCenter().removeObserver(token);

        EXPECT_EQ(upgrades,
                  refusal.upgradeTitle.isEmpty() ? QStringList() : QStringList{refusal.upgradeTitle});
        {
            QMutexLocker locker(&services->lock);
            EXPECT_EQ(services->notices, refusal.apiNotices);
        }
        QStringList told;
        for (const auto& line : log.startingWith("[upload] notice:"))
            told << line.message;
        EXPECT_EQ(told, refusal.uploadNotices);
        EXPECT_TRUE(log.startingWith("[upload] failure notice:").isEmpty()) << "a Retry was offered";
    }
}

TEST_F(UploadEndingsTest, AFileUploadedInPartsStaysInTheCacheAndIsNeverFetchedBack)
{
    LogCapture log;
    const QString path = makeFile("talk.mov", 12 * 1024 * 1024);
    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(path));
    const VeskUploadRef upload = waitForEnd(0, 60000);
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateCompleted) << upload->description().toStdString();
    const VSKDropRef drop = upload->drop();
    ASSERT_TRUE(drop);
    // The stored object's checksum, in the part-hash form of three parts.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}-3$").match(drop->etag()).hasMatch())
        << drop->etag().toStdString();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !drop->localURL().isEmpty() && QFileInfo::exists(drop->localURL().toLocalFile()); },
        20000));
    EXPECT_EQ(bytesOf(drop->localURL().toLocalFile()), bytesOf(path));

    // The list reading the drop again later finds its cache valid.
    std::optional<VSKDropRef> fetched;
    VSKAPIv5::shared().getDropWith(drop->slug(), [&](VSKDropRef got, std::optional<PlatformError>) {
        Dispatch::onMainThread([&fetched, got] { fetched = got; });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetched.has_value(); }, 10000));
    ASSERT_TRUE(*fetched);
    EXPECT_EQ((*fetched)->etag(), drop->etag());
    (*fetched)->downloadToCache();
    ASSERT_TRUE(VSKDrop::waitForCacheValidations(20000));
    EXPECT_TRUE((*fetched)->isValidCache());
    EXPECT_TRUE(log.startingWith("MD5 doesn't match").isEmpty());
    EXPECT_TRUE(requestsUnder("/content/").isEmpty()) << requestsUnder("/content/").join(", ").toStdString();
}
