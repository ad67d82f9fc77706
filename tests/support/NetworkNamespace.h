#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

// A network namespace of the test's own, entered by the calling thread: the
// sockets it opens and the processes it starts from then on are in it, with
// nothing but a loopback that is down. Left when destroyed. Entering needs the
// right to administer namespaces (root here); isEntered() says whether it
// worked, errorString() why not.
class NetworkNamespace
{
public:
    NetworkNamespace()
    {
        m_ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
        if (m_ip.isEmpty())
            m_ip = QStandardPaths::findExecutable(QStringLiteral("ip"),
                                                  {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (m_ip.isEmpty()) {
            m_error = QStringLiteral("no ip command (iproute2)");
            return;
        }
        m_original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_original < 0 || ::unshare(CLONE_NEWNET) != 0) {
            m_error = QStringLiteral("no network namespace of its own: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            if (m_original >= 0)
                ::close(m_original);
            m_original = -1;
        }
    }
    ~NetworkNamespace()
    {
        if (m_original < 0)
            return;
        [[maybe_unused]] const int left = ::setns(m_original, CLONE_NEWNET);
        ::close(m_original);
    }
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    // One end (v0) of a pair of virtual Ethernet links, with an address and a
    // default route through it: a connected machine, for ip().
    static QStringList connectedLink()
    {
        return {QStringLiteral("link add v0 type veth peer name v1"), QStringLiteral("link set v1 up"),
                QStringLiteral("link set v0 up"), QStringLiteral("addr add 10.77.0.2/24 dev v0"),
                QStringLiteral("route add default via 10.77.0.1 dev v0")};
    }

    bool isEntered() const { return m_original >= 0; }
    QString errorString() const { return m_error; }

    // Runs `ip` with these arguments in the namespace (each command within
    // its time limit); false, with what it said in errorString(), when one
    // fails.
    bool ip(const QStringList& commands)
    {
        for (const QString& command : commands) {
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(m_ip, command.split(QLatin1Char(' '), Qt::SkipEmptyParts));
            if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
                process.exitCode() != 0) {
                m_error = QStringLiteral("ip %1: %2").arg(command, QString::fromLocal8Bit(process.readAll()));
                return false;
            }
        }
        return true;
    }

private:
    QString m_ip;
    QString m_error;
    int m_original = -1;
};
