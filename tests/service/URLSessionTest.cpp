// The HTTP session once its network thread has ended (the application quits):
// work still running must get an answer instead of reaching objects that are
// gone; and what its disk cache keeps.
#include "service/URLSession.h"
#include "support/LocalServiceTest.h"
#include "support/TestHttp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <sys/stat.h>

TEST(URLSessionTest, TasksAfterTheEndFailAtOnceOffTheCallersStack)
{
    URLSession session;
    session.end();
    struct Answer
    {
        std::optional<PlatformError> error;
        bool response = false;
        std::thread::id thread;
    };
    std::promise<Answer> promise;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:9/never"));
    const auto id = session.dataTask(request, [&promise](QByteArray, std::optional<HttpResponse> response,
                                                         std::optional<PlatformError> error) {
        promise.set_value({error, response.has_value(), std::this_thread::get_id()});
    });
    session.cancel(id); // nothing left to cancel, and no harm done
    auto answer = promise.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const Answer got = answer.get();
    ASSERT_TRUE(got.error.has_value());
    EXPECT_EQ(got.error->code, PlatformError::UrlCancelled);
    EXPECT_FALSE(got.response);
    EXPECT_NE(got.thread, std::this_thread::get_id());
}

// The session keeps the service's cacheable answers in a disk cache of the
// size and folder given.
TEST(URLSessionTest, TheDiskCacheHasTheFolderAndSizeGiven)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    URLSession session;
    EXPECT_TRUE(session.diskCacheFolder().isEmpty());
    session.setDiskCache(folder.filePath("webcache"), 52428800);
    EXPECT_EQ(QDir(session.diskCacheFolder()).absolutePath(),
              QDir(folder.filePath("webcache")).absolutePath());
    EXPECT_EQ(session.diskCacheMaximumSize(), 52428800);
    EXPECT_TRUE(QFileInfo(folder.filePath("webcache")).isDir());
    session.end();
}

// The disk cache against the local service: what it keeps, and its folder.
class URLSessionCacheTest : public LocalServiceTest
{
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        ASSERT_SERVICE_RUNNING();
    }

    // Runs the request to its end; false when no answer came in time.
    static bool run(URLSession& session, const HttpRequest& request)
    {
        std::promise<bool> done;
        session.dataTask(request,
                         [&done](QByteArray, std::optional<HttpResponse> response,
                                 std::optional<PlatformError>) { done.set_value(response.has_value()); });
        auto answer = done.get_future();
        return answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready && answer.get();
    }
    // The files under the folder that hold the bytes.
    static QStringList filesHolding(const QString& folder, const QByteArray& bytes)
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
                found << file.fileName();
        }
        return found;
    }
};

TEST_F(URLSessionCacheTest, OnlyAnswersToRequestsWithoutCredentialsReachTheDisk)
{
    const QJsonObject user =
        TestHttp::postJson(serviceApiUrl().resolved(QUrl("/__test/users")), QJsonDocument(QJsonObject{}))
            .json()
            .object();
    const QByteArray token = user.value("access_token").toString().toUtf8();
    ASSERT_FALSE(token.isEmpty());
    // Answers a client may keep, as a service that allows it marks them.
    ASSERT_EQ(TestHttp::send(QStringLiteral("PUT"), serviceApiUrl().resolved(QUrl("/__test/cache-control")),
                             R"({"value": "max-age=0, private, must-revalidate"})")
                  .status,
              200);
    const auto restore = qScopeGuard(
        [] { TestHttp::send(QStringLiteral("DELETE"), serviceApiUrl().resolved(QUrl("/__test/faults"))); });

    // What an earlier version kept: the account's answer, token and all.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath("webcache");
    QDir().mkpath(folder + "/data8/f");
    QFile earlier(folder + "/data8/f/old.d");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("{\"jwt\":\"" + token + "\"}");
    earlier.close();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    {
        URLSession session;
        session.setDiskCache(folder, 52428800);
        struct stat status
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_FALSE(earlier.exists()) << "what an earlier version kept is still there";

        const struct
        {
            const char* name;
            QString address;
            QByteArray authorization;
            bool stored;
        } rows[] = {
            {"a plain GET", "/health?case=plain", {}, true},
            {"the account, asked with the token", "/api/v4/account?case=account", token, false},
            {"a token in the address", "/health?case=query&token=" + QString::fromUtf8(token), {}, false},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            HttpRequest request;
            request.url = serviceApiUrl().resolved(QUrl(row.address));
            if (!row.authorization.isEmpty())
                request.setHeader("Authorization", row.authorization);
            ASSERT_TRUE(run(session, request));
            const QByteArray mark = QUrl(row.address).query().section('&', 0, 0).toUtf8();
            EXPECT_EQ(!filesHolding(folder, mark).isEmpty(), row.stored);
        }
        EXPECT_EQ(filesHolding(folder, token), QStringList());
        session.end();
    }

    // A later start keeps what the current rule let in.
    URLSession again;
    again.setDiskCache(folder, 52428800);
    EXPECT_FALSE(filesHolding(folder, "case=plain").isEmpty());
    again.end();
}
