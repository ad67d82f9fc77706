// What Kivra may do, read from the real facts: a private Xvfb with and without
// XTEST, a private PulseAudio server running, refusing or gone, camera nodes
// in a folder of the test's own, and install folders.

#include "platform/desktop/Permissions.h"

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMessageBox>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Status = Permissions::Status;

// A PulseAudio server of the test's own: a unix socket for the same user and a
// TCP port that refuses clients without the server's cookie.
class PulseServer
{
public:
    // Leaves a server that is either ready on both addresses or known to have failed; nothing is
    // thrown or reported here, so a test must check isRunning() before relying on it. Without a
    // valid temporary folder the process is never started and isRunning() stays false.
    PulseServer()
    {
        if (!m_dir.isValid())
            return;
        const QString cookie = m_dir.filePath(QStringLiteral("cookie"));
        // The cookie is 256 bytes of one letter. The refusal test gives the client a cookie of the
        // same length with another letter, so it is the contents that differ and not the size.
        TestFiles::write(cookie, QByteArray(256, 'k'));
        // The port comes from the process number and stays within 20000 to 39999: process 45123
        // gets 20000 + 5123 = 25123. Test programs running side by side so seldom share a port,
        // but two servers in one process would, so only one may be alive at a time.
        m_tcpPort = 20000 + int(getpid() % 20000);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both folders point into the temporary one, so the server finds neither the user's
        // configuration nor a running server's files there, and what it writes goes away with the
        // test.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        // Errors and normal output arrive in one stream, so output() can show why a start failed.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With -n only the modules named here are loaded. Not daemonizing keeps the server a
        // direct child, so m_process.state() and stop() speak of the server itself, and the idle
        // time of -1 keeps it alive while no client is connected. The null sink gives it a device
        // on machines without sound hardware.
        m_process.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1").arg(socketPath()), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-tcp port=%1 listen=127.0.0.1 auth-anonymous=0 "
                            "auth-cookie=%2 auth-cookie-enabled=1")
                 .arg(m_tcpPort)
                 .arg(cookie),
             QStringLiteral("-L"), QStringLiteral("module-null-sink")});
        (void)QTest::qWaitFor(
            [&] { return QFileInfo::exists(socketPath()) || m_process.state() == QProcess::NotRunning; },
            20000);
        // The TCP listener comes up with the modules: it takes a connection.
        (void)QTest::qWaitFor(
            [&] {
                // Each attempt uses a fresh socket, since one refused connection says nothing
                // about the next. A server that has exited ends the wait early instead of using up
                // the 20 seconds.
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, quint16(m_tcpPort));
                return probe.waitForConnected(1000) || m_process.state() == QProcess::NotRunning;
            },
            20000);
    }
    ~PulseServer() { stop(); }

    // Both facts are needed: the socket file alone could outlive a killed server, and the process
    // alone may not be listening yet.
    bool isRunning() const
    {
        return QFileInfo::exists(socketPath()) && m_process.state() == QProcess::Running;
    }
    // Reading empties the process buffer, so a second call returns only what was written since the
    // first.
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("native")); }
    QByteArray unixServer() const { return "unix:" + QFile::encodeName(socketPath()); }
    QByteArray tcpServer() const { return "tcp:127.0.0.1:" + QByteArray::number(m_tcpPort); }
    // Asks the server to end before killing it, so it has the chance to remove its socket file,
    // which the microphone test expects to be gone. A second call returns at once, which lets the
    // destructor follow an explicit stop().
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    // Declared before the process and therefore destroyed after it, so the folder with the socket
    // and cookie outlasts the server using them.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_tcpPort = 0;
};

// Xvfb without the XTEST extension, on a display number it picks itself.
class XvfbWithoutXTest
{
public:
    // Starts the server and learns its display number through a pipe, blocking for up to about 10
    // seconds. On failure the name stays empty, and that is what the test checks.
    XvfbWithoutXTest()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const int writeEnd = fds[1];
        // Runs in the child between fork and exec, where only simple system calls are allowed. It
        // puts the pipe's write end at descriptor 3, the number given to -displayfd. When the
        // write end already is 3, dup2 changes nothing, so fcntl makes sure the descriptor
        // survives the exec.
        m_process.setChildProcessModifier([writeEnd] {
            dup2(writeEnd, 3);
            fcntl(3, F_SETFD, 0);
        });
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-extension"), QStringLiteral("XTEST")});
        // The parent must give up its own write end. Otherwise the pipe would stay open after the
        // server died, and the loop below would wait out its full time instead of seeing the end
        // of the stream.
        close(writeEnd);
        pollfd readable{fds[0], POLLIN, 0};
        QElapsedTimer clock;
        clock.start();
        // The number is complete only once its newline has arrived, so bytes are gathered one by
        // one until then. Polling in steps of 100 ms lets the loop notice its deadline even when
        // nothing is written.
        while (clock.elapsed() < 10000 && !m_name.endsWith('\n')) {
            if (poll(&readable, 1, 100) > 0) {
                char byte;
                if (read(fds[0], &byte, 1) != 1)
                    break;
                m_name.append(byte);
            }
        }
        close(fds[0]);
        // "97\n" becomes ":97". Digits without the newline may be only part of a number and are
        // dropped.
        m_name = m_name.endsWith('\n') ? ":" + m_name.trimmed() : QByteArray();
    }
    ~XvfbWithoutXTest() { stop(); }
    // The name is kept after the stop, so a test can go on asking about a display whose server has
    // gone.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    QByteArray name() const { return m_name; }

private:
    QProcess m_process;
    QByteArray m_name;
};

// GoogleTest builds a new fixture for each test, so a display, server or folder set on one
// Permissions object does not reach the next test.
class PermissionsTest : public KivraTest
{
protected:
    Permissions permissions;
};

} // namespace

// Uses one Permissions object throughout, so changing the display name must also replace the
// connection kept for the earlier display.
TEST_F(PermissionsTest, ScreenAndAccessibilityFollowTheDisplay)
{
    XvfbDisplay withXTest;
    ASSERT_TRUE(withXTest.isRunning());
    XvfbWithoutXTest withoutXTest;
    ASSERT_FALSE(withoutXTest.name().isEmpty()) << "Xvfb without XTEST did not start";

    permissions.setDisplayName(withXTest.name());
    EXPECT_TRUE(permissions.canReadScreen());
    EXPECT_TRUE(permissions.hasAccessibility());

    permissions.setDisplayName(withoutXTest.name());
    EXPECT_TRUE(permissions.canReadScreen()) << "the screen does not need XTEST";
    EXPECT_FALSE(permissions.hasAccessibility());
    EXPECT_TRUE(permissions.canReadScreen()) << "asked again over the connection kept";

    // The server gone after it was asked: the connection kept from then is
    // not taken for an answer.
    withoutXTest.stop();
    EXPECT_FALSE(permissions.canReadScreen());
    EXPECT_FALSE(permissions.hasAccessibility());

    // No display at all: both refused at once, without a hang.
    permissions.setDisplayName(":65000");
    // The limit of two seconds covers both questions together.
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(permissions.canReadScreen());
    EXPECT_FALSE(permissions.hasAccessibility());
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(PermissionsTest, MicrophoneFollowsTheSoundServer)
{
    PulseServer server;
    ASSERT_TRUE(server.isRunning()) << server.output().toStdString();

    permissions.setPulseServer(server.unixServer());
    EXPECT_EQ(permissions.microphoneStatus(), Status::Authorized);
    EXPECT_EQ(permissions.microphoneStatus(), Status::Authorized) << "asked again over the connection kept";

    // A client without the server's cookie is refused over TCP.
    const QString otherCookie = TestEnvironment::root() + QStringLiteral("/other-cookie");
    TestFiles::write(otherCookie, QByteArray(256, 'x'));
    // The client library reads this variable, so it has to be set before microphoneStatus()
    // connects, and is removed again so that later connections in this process do not use the
    // wrong cookie.
    qputenv("PULSE_COOKIE", QFile::encodeName(otherCookie));
    permissions.setPulseServer(server.tcpServer());
    EXPECT_EQ(permissions.microphoneStatus(), Status::Denied);
    qunsetenv("PULSE_COOKIE");

    // The server gone after it took a connection that is kept: not
    // determined, and no new server is started.
    permissions.setPulseServer(server.unixServer());
    // This question is needed before the stop: it leaves an open connection behind, which the next
    // answer must not rely on.
    EXPECT_EQ(permissions.microphoneStatus(), Status::Authorized);
    server.stop();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(permissions.microphoneStatus(), Status::NotDetermined);
    // The wait may take the full connection timeout; the extra 500 ms allow for a busy machine.
    EXPECT_LE(clock.elapsed(), Permissions::ConnectTimeoutMs + 500);
    EXPECT_FALSE(QFileInfo::exists(server.socketPath()));
}

// No video node at all gives NotDetermined, video nodes of which none can be used give Denied, and
// a single usable one is enough for Authorized, even when a refused node comes before it.
TEST_F(PermissionsTest, CameraFollowsTheVideoNodesOfTheFolder)
{
    struct Case
    {
        const char* name;
        QList<std::pair<QString, QString>> nodes; // name, link target ("" = plain file)
        Status expected;
    };
    // /dev/null plays the camera: it is a real character device that any user can open, so the
    // cases need no hardware.
    const QList<Case> cases{
        {"no nodes", {}, Status::NotDetermined},
        {"only other devices",
         {{QStringLiteral("audio0"), QStringLiteral("/dev/null")}},
         Status::NotDetermined},
        {"a node that is no device", {{QStringLiteral("video0"), QString()}}, Status::Denied},
        {"a dangling node",
         {{QStringLiteral("video0"), QStringLiteral("/nonexistent/video")}},
         Status::Denied},
        {"a usable device", {{QStringLiteral("video0"), QStringLiteral("/dev/null")}}, Status::Authorized},
        {"one usable among refused",
         {{QStringLiteral("video0"), QString()}, {QStringLiteral("video1"), QStringLiteral("/dev/null")}},
         Status::Authorized},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new folder for each case keeps the nodes of the previous one from changing the answer.
        QTemporaryDir folder;
        for (const auto& [name, target] : test.nodes) {
            const QString path = folder.filePath(name);
            if (target.isEmpty())
                TestFiles::write(path);
            else
                ASSERT_TRUE(QFile::link(target, path));
        }
        permissions.setDeviceFolder(folder.path());
        EXPECT_EQ(permissions.cameraStatus(), test.expected);
    }
}

TEST_F(PermissionsTest, AutomationNeedsTheInstallFolderAndItsParent)
{
    // A build tree is no install folder, writable as it is.
    EXPECT_EQ(permissions.installFolder(), QString());
    EXPECT_FALSE(permissions.canAutomateUpdates());

    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("share/kivra")));
    // The same folders are asked about before and after the marker file is written, so the file
    // alone turns the answer from empty to the parent of bin.
    EXPECT_EQ(Permissions::installFolderFor(root.filePath(QStringLiteral("bin"))), QString());
    TestFiles::write(root.filePath(QStringLiteral("share/kivra/install-folder")));
    EXPECT_EQ(Permissions::installFolderFor(root.filePath(QStringLiteral("bin"))),
              QDir(root.path()).absolutePath());
    // The argument is the folder holding the program, not the install folder itself: the root has
    // the marker beneath it and still gives nothing.
    EXPECT_EQ(Permissions::installFolderFor(root.path()), QString());
    EXPECT_EQ(Permissions::installFolderFor(QStringLiteral("/usr/bin")), QString());
    // Setting the folder directly skips the marker search. The temporary folder and its parent are
    // both writable, so updates are possible.
    permissions.setInstallFolder(root.path());
    EXPECT_TRUE(permissions.canAutomateUpdates());

    // Neither this folder nor its parent exists.
    permissions.setInstallFolder(root.filePath(QStringLiteral("missing/bin")));
    EXPECT_FALSE(permissions.canAutomateUpdates());
    // A file is no folder to install into.
    TestFiles::write(root.filePath(QStringLiteral("file")));
    permissions.setInstallFolder(root.filePath(QStringLiteral("file")));
    EXPECT_FALSE(permissions.canAutomateUpdates());
}

// A refused permission is explained by what this system lacks and how to get
// it: the camera by its devices, the microphone by the sound server, updates by
// the install folder. The alert says so and leaves the user its OK.
TEST_F(PermissionsTest, ARefusalIsExplainedWithItsCauseAndItsFix)
{
    // Permissions are named by macOS settings addresses here too; the part after the question mark
    // picks the advice.
    const QString pane = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
    QTemporaryDir noCamera;
    permissions.setDeviceFolder(noCamera.path());
    EXPECT_TRUE(permissions.adviceFor(pane + "Privacy_Camera").cause.contains("no video device"));

    QTemporaryDir refusedCamera;
    // A plain file named video0 is the Denied case of the camera test, so the advice turns from a
    // missing device to missing access.
    TestFiles::write(refusedCamera.filePath("video0"));
    permissions.setDeviceFolder(refusedCamera.path());
    const Permissions::Advice camera = permissions.adviceFor(pane + "Privacy_Camera");
    EXPECT_TRUE(camera.fix.contains("\"video\" group")) << camera.fix.toStdString();

    // Starting and then stopping a server gives an address that was valid but where nobody answers
    // any more.
    PulseServer server;
    ASSERT_TRUE(server.isRunning()) << server.output().toStdString();
    server.stop();
    permissions.setPulseServer(server.unixServer());
    EXPECT_TRUE(
        permissions.adviceFor(pane + "Privacy_Microphone").cause.contains("No sound server is running"));

    QTemporaryDir install;
    permissions.setInstallFolder(install.path());
    const Permissions::Advice update = permissions.adviceFor(pane + "Privacy_Automation");
    EXPECT_TRUE(update.cause.contains(install.path())) << update.cause.toStdString();

    // Returns while the alert is still open, so the test can look for it. The text depends on the
    // stopped server set above.
    permissions.openSettings(pane + "Privacy_Microphone");
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Only a visible box counts, as a message box can exist before it is shown. qWaitFor
            // runs the event loop between the looks.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    alert = box;
            return alert != nullptr;
        },
        5000));
    EXPECT_EQ(alert->text(), "Kivra cannot use the microphone");
    EXPECT_TRUE(alert->informativeText().contains("No sound server is running"));
    EXPECT_TRUE(alert->informativeText().contains("systemctl --user start pipewire-pulse"));
    // Closed so that no open alert is left for a later search of the top-level windows.
    alert->close();
}
