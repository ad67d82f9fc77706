// The HTTP session once its network thread has ended (the application quits):
// work still running must get an answer instead of reaching objects that are gone.
#include "service/URLSession.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <thread>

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
