// Devices that come and go: sources of the test's own sound server, a server
// that starts late or goes away, and camera nodes in a folder of the test's.
#include "platform/desktop/CaptureDeviceWatcher.h"
#include "support/PulseAudioServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

class CaptureDeviceWatcherTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp(); // makes the temporary folders afresh
        m_devices.emplace();
        ASSERT_TRUE(m_devices->isValid());
    }
    QString folder() const { return m_devices->path(); }
    QString node(const QString& name) const { return folder() + '/' + name; }
    static bool touch(const QString& path) { return QFile(path).open(QIODevice::WriteOnly); }

    std::optional<QTemporaryDir> m_devices;
};

TEST_F(CaptureDeviceWatcherTest, AMicrophonePluggedInOrOutIsNewsWithinTwoSeconds)
{
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    CaptureDeviceWatcher watcher(folder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.soundServerConnected(); }, 10000));
    QSignalSpy changed(&watcher, &CaptureDeviceWatcher::microphonesChanged);
    QSignalSpy started(&watcher, &CaptureDeviceWatcher::soundServerStarted);

    const int module =
        server.loadModule(QStringLiteral("module-null-source"), {QStringLiteral("source_name=plugged_in")});
    ASSERT_GE(module, 0) << server.errorString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 2000)) << "plugged in";
    changed.clear();
    ASSERT_TRUE(server.unloadModule(module));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 2000)) << "plugged out";
    // A server that answered from the start is no news.
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(CaptureDeviceWatcherTest, AServerThatStartsLateOrGoesIsNews)
{
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    server.stop(); // the address now names a server that does not answer
    CaptureDeviceWatcher watcher(folder());
    QSignalSpy started(&watcher, &CaptureDeviceWatcher::soundServerStarted);
    QSignalSpy changed(&watcher, &CaptureDeviceWatcher::microphonesChanged);
    EXPECT_FALSE(watcher.soundServerConnected());

    // Started again (at an address of its own, which the next try reads).
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !started.isEmpty(); }, 4 * CaptureDeviceWatcher::RetryMs + 5000));
    EXPECT_TRUE(watcher.soundServerConnected());
    EXPECT_FALSE(changed.isEmpty()) << "its microphones are listed again";

    changed.clear();
    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 5000)) << "the server went";
    EXPECT_FALSE(watcher.soundServerConnected());
}

TEST_F(CaptureDeviceWatcherTest, CameraNodesThatComeAndGo)
{
    ASSERT_TRUE(touch(node(QStringLiteral("video0"))));
    CaptureDeviceWatcher watcher(folder());
    QSignalSpy changed(&watcher, &CaptureDeviceWatcher::camerasChanged);

    ASSERT_TRUE(touch(node(QStringLiteral("video2"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 1; }, 5000)) << "a camera plugged in";
    // Another kind of node changes no camera list; the next camera's news
    // comes alone.
    ASSERT_TRUE(touch(node(QStringLiteral("snd-timer"))));
    ASSERT_TRUE(QFile::remove(node(QStringLiteral("video0"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() >= 2; }, 5000)) << "a camera plugged out";
    EXPECT_EQ(changed.size(), 2);
}

} // namespace
