// One process per user: a later start hands its arguments to the first.
#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Sends from another thread, as a second process would, while this thread
// runs the listener's event loop.
bool sendWhileSpinning(const QStringList& args, int timeoutMs)
{
    auto answer = std::async(std::launch::async, [args, timeoutMs] {
        return SingleInstance::sendToRunningInstance(args, timeoutMs);
    });
    const bool finished = QTest::qWaitFor(
        [&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        timeoutMs + 2000);
    return finished && answer.get();
}

mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}
} // namespace

using SingleInstanceTest = KivraTest;

TEST_F(SingleInstanceTest, AListenerReceivesTheArgumentsOfALaterStart)
{
    SingleInstance first;
    ASSERT_TRUE(first.listen()) << first.errorString().toStdString();
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    const QStringList args = {"kivra", "orvane://annotate/aB3xY9", "/tmp/a file with spaces.png",
                              QString::fromUtf8("é✓")};
    EXPECT_TRUE(sendWhileSpinning(args, 3000));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.first().first().toStringList(), args);

    // A second start, and a second process wanting to listen, both find the first.
    EXPECT_TRUE(sendWhileSpinning({"kivra"}, 3000));
    EXPECT_EQ(received.count(), 2);
    SingleInstance second;
    EXPECT_FALSE(second.listen());
}

TEST_F(SingleInstanceTest, ALaterStartIsAnsweredWhileTheMainThreadIsBusy)
{
    SingleInstance first;
    ASSERT_TRUE(first.listen()) << first.errorString().toStdString();
    QObject receiver; // on this thread, as the application's delegate is
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::argumentsReceived, &receiver,
                     [&received](const QStringList& args) { received.append(args); });

    // This thread runs no events while the later start waits for its answer.
    auto answer = std::async(std::launch::async, [] {
        return SingleInstance::handOver({"kivra", "orvane://flyout"}, 10000);
    });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    EXPECT_EQ(answer.get(), SingleInstance::HandOver::Delivered);
    EXPECT_TRUE(received.isEmpty()); // not yet: this thread was busy

    // Once this thread runs its events, the arguments arrive here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 10000));
    EXPECT_EQ(received, QList<QStringList>{QStringList({"kivra", "orvane://flyout"})});
}

TEST_F(SingleInstanceTest, WithoutAListenerSendingFailsWithinItsTime)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(SingleInstance::handOver({"kivra"}, 1000), SingleInstance::HandOver::NoInstance);
    EXPECT_LT(timer.elapsed(), 1500);
}

TEST_F(SingleInstanceTest, AListenerThatAnswersNothingDoesNotHoldTheSenderPastItsTime)
{
    // Someone listens on the path but never answers.
    QLocalServer silent;
    const QString path = SingleInstance::socketPath();
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(silent.listen(path));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(sendWhileSpinning({"kivra"}, 500));
    EXPECT_LT(timer.elapsed(), 2000);
    // Told apart from nobody listening: a second instance must not start then.
    EXPECT_EQ(SingleInstance::handOver({"kivra"}, 500), SingleInstance::HandOver::NoAnswer);
}

TEST_F(SingleInstanceTest, AQuittingInstanceRefusesArgumentsAndALaterStartTakesItsPlace)
{
    auto quitting = std::make_unique<SingleInstance>();
    ASSERT_TRUE(quitting->listen()) << quitting->errorString().toStdString();
    std::atomic_int received = 0;
    std::atomic_int refused = 0;
    QObject::connect(
        quitting.get(), &SingleInstance::argumentsReceived, quitting.get(), [&received] { ++received; },
        Qt::DirectConnection);
    QObject::connect(
        quitting.get(), &SingleInstance::handOverRefused, quitting.get(), [&refused] { ++refused; },
        Qt::DirectConnection);
    quitting->refuseHandOvers();

    // While it is still there, a later start gets no answer within its time:
    // neither delivered (the arguments would be lost) nor free to start.
    EXPECT_EQ(SingleInstance::handOver({"kivra"}, 500), SingleInstance::HandOver::NoAnswer);
    EXPECT_GE(refused.load(), 1);

    // Once it has gone, the start that kept asking takes its place.
    auto later = std::async(std::launch::async, [] {
        return SingleInstance::handOver({"kivra", "orvane://uploadFromPasteboard"}, 20000);
    });
    const int before = refused.load();
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.load() >= before + 2; }, 10000)) << "it asks again";
    quitting.reset();
    ASSERT_EQ(later.wait_for(std::chrono::seconds(25)), std::future_status::ready);
    EXPECT_EQ(later.get(), SingleInstance::HandOver::NoInstance);
    EXPECT_EQ(received.load(), 0);
    SingleInstance next;
    EXPECT_TRUE(next.listen()) << next.errorString().toStdString();
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedProcessIsTakenOver)
{
    // A socket file bound by a process that ended without removing it.
    const QString path = SingleInstance::socketPath();
    ASSERT_FALSE(path.isEmpty());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(size_t(native.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(descriptor);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(SingleInstance::handOver({"kivra"}, 1000), SingleInstance::HandOver::NoInstance);

    SingleInstance next;
    ASSERT_TRUE(next.listen()) << next.errorString().toStdString();
    QSignalSpy received(&next, &SingleInstance::argumentsReceived);
    EXPECT_TRUE(sendWhileSpinning({"kivra"}, 3000));
    EXPECT_EQ(received.count(), 1);
}

TEST_F(SingleInstanceTest, OnlyTheUserCanReachTheSocket)
{
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    const QString folder = SingleInstance::socketFolder();
    EXPECT_EQ(SingleInstance::socketPath(), folder + "/instance");
    EXPECT_EQ(modeOf(folder) & 07777, mode_t(0700));
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    const mode_t socket = modeOf(SingleInstance::socketPath());
    EXPECT_TRUE(S_ISSOCK(socket));
    EXPECT_EQ(socket & 077, mode_t(0)) << std::oct << socket;
}

TEST_F(SingleInstanceTest, AFolderLoosenedByOthersIsMadePrivateAgain)
{
    const QString folder = SingleInstance::socketFolder();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    EXPECT_EQ(modeOf(folder) & 07777, mode_t(0700));
}
