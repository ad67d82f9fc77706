// A program that asks the desktop portal for a screen cast the way any
// program does (CreateSession, SelectSources, Start, OpenPipeWireRemote on
// org.freedesktop.portal.ScreenCast), for checking a test session's portal,
// backend and PipeWire together without Kivra.
//
//   kivra-test-screen-cast-client [--persist] [--restore TOKEN] [--cursor-mode N]
//                                 [--limit SECONDS] COMMAND [ARGUMENT...]
//
// Once the cast runs it prints "node <id> size <w>x<h>" and, with --persist
// (persist_mode 2), "restore_token <token>", then runs the command with
// "{fd}" and "{node}" in its arguments replaced by the PipeWire remote's
// file descriptor (which the command inherits) and the node's id, e.g.
//   gst-launch-1.0 pipewiresrc fd={fd} path={node} num-buffers=30 ! fakesink
// It prints "session closed" and ends the command when the desktop closes
// the session while the command runs, and exits with the command's status (the command is killed
// after --limit seconds, 60 unless told). The command runs in a process
// group of its own, which goes when the client is ended (SIGTERM, SIGINT)
// or dies. A refused or failed step prints "<step>: <reason>" and exits 3.

#include "platform/desktop/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QTimer>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kInterface = "org.freedesktop.portal.ScreenCast";
constexpr int kStepLimitMs = 30000;

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

int fail(const char* step, const QString& reason)
{
    std::printf("%s: %s\n", step, qPrintable(reason));
    return 3;
}

// Prints the session's Closed signal and ends the command, as a program
// ends its use of a cast the desktop took back.
class SessionWatch : public QObject
{
    Q_OBJECT
public:
    QProcess* command = nullptr;

public slots:
    void onClosed()
    {
        std::printf("session closed\n");
        std::fflush(stdout);
        if (command && command->processId() > 0)
            ::kill(-pid_t(command->processId()), SIGTERM);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    bool persist = false;
    QString restore;
    uint cursorMode = 2;
    int limitSeconds = 60;
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--persist"))
            persist = true;
        else if (option == QLatin1String("--restore") && !arguments.isEmpty())
            restore = arguments.takeFirst();
        else if (option == QLatin1String("--cursor-mode") && !arguments.isEmpty())
            cursorMode = arguments.takeFirst().toUInt();
        else if (option == QLatin1String("--limit") && !arguments.isEmpty())
            limitSeconds = arguments.takeFirst().toInt();
        else
            arguments.clear();
    }
    if (arguments.isEmpty() || limitSeconds < 1) {
        std::fprintf(stderr, "usage: kivra-test-screen-cast-client [--persist] [--restore TOKEN] "
                             "[--cursor-mode N] [--limit SECONDS] COMMAND [ARGUMENT...]\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();

    const QString sessionToken = PortalRequest::newToken(QStringLiteral("cast"));
    const QString sessionPath = PortalRequest::pathFor(bus, QStringLiteral("session"), sessionToken);
    SessionWatch watch;
    bus.connect(QString::fromLatin1(PortalRequest::service), sessionPath,
                QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"), &watch,
                SLOT(onClosed()));
    const PortalRequest::Answer created =
        PortalRequest::run(kInterface, QStringLiteral("CreateSession"), {},
                           {{QStringLiteral("session_handle_token"), sessionToken}}, kStepLimitMs);
    if (!created.succeeded())
        return fail("CreateSession", created.reason());
    const QVariant session = QVariant::fromValue(QDBusObjectPath(sessionPath));

    QVariantMap selection{{QStringLiteral("types"), 1u},
                          {QStringLiteral("multiple"), false},
                          {QStringLiteral("cursor_mode"), cursorMode}};
    if (persist)
        selection.insert(QStringLiteral("persist_mode"), 2u);
    if (!restore.isEmpty())
        selection.insert(QStringLiteral("restore_token"), restore);
    const PortalRequest::Answer selected =
        PortalRequest::run(kInterface, QStringLiteral("SelectSources"), {session}, selection, kStepLimitMs);
    if (!selected.succeeded())
        return fail("SelectSources", selected.reason());

    const PortalRequest::Answer started =
        PortalRequest::run(kInterface, QStringLiteral("Start"), {session, QString()}, {}, kStepLimitMs);
    if (!started.succeeded())
        return fail("Start", started.reason());
    // streams: a(ua{sv}); the first stream's node and size.
    uint node = 0;
    int width = 0;
    int height = 0;
    const QDBusArgument streams = started.results.value(QStringLiteral("streams")).value<QDBusArgument>();
    streams.beginArray();
    if (!streams.atEnd()) {
        QVariantMap properties;
        streams.beginStructure();
        streams >> node >> properties;
        streams.endStructure();
        const QDBusArgument size = properties.value(QStringLiteral("size")).value<QDBusArgument>();
        size.beginStructure();
        size >> width >> height;
        size.endStructure();
    }
    if (node == 0)
        return fail("Start", QStringLiteral("no stream"));
    std::printf("node %u size %dx%d\n", node, width, height);
    const QString token = started.results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty())
        std::printf("restore_token %s\n", qPrintable(token));
    std::fflush(stdout);

    QDBusInterface portal(QString::fromLatin1(PortalRequest::service),
                          QString::fromLatin1(PortalRequest::objectPath), kInterface, bus);
    portal.setTimeout(kStepLimitMs);
    const QDBusReply<QDBusUnixFileDescriptor> remote =
        portal.call(QStringLiteral("OpenPipeWireRemote"), session, QVariantMap());
    if (!remote.isValid())
        return fail("OpenPipeWireRemote", remote.error().message());
    // A copy the command inherits (the descriptor's own closes on exec).
    const int fd = fcntl(remote.value().fileDescriptor(), F_DUPFD, 3);
    if (fd < 0)
        return fail("OpenPipeWireRemote", QStringLiteral("no descriptor"));

    QStringList command;
    for (QString word : std::as_const(arguments))
        command.append(word.replace(QLatin1String("{fd}"), QString::number(fd))
                           .replace(QLatin1String("{node}"), QString::number(node)));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setChildProcessModifier([] {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    watch.command = &process;
    // Ended itself, the client ends the command's whole group first.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return fail("command", QStringLiteral("no signal pipe"));
    QSocketNotifier ended(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, &application, [&] {
        if (process.processId() > 0)
            ::kill(-pid_t(process.processId()), SIGTERM);
        process.waitForFinished(5000);
        application.exit(1);
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    int status = 1;
    QObject::connect(&process, &QProcess::finished, &application, [&](int code, QProcess::ExitStatus how) {
        status = how == QProcess::NormalExit ? code : 1;
        application.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &application, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            application.exit(fail("command", process.errorString()));
    });
    QTimer::singleShot(limitSeconds * 1000, &process, [&] {
        std::printf("command: still running after %d seconds\n", limitSeconds);
        ::kill(-pid_t(process.processId()), SIGKILL);
    });
    process.start(command.takeFirst(), command);
    const int exited = application.exec();
    ::close(fd);
    bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(PortalRequest::service), sessionPath,
                                            QStringLiteral("org.freedesktop.portal.Session"),
                                            QStringLiteral("Close")));
    return exited != 0 ? exited : status;
}

#include "ScreenCastClientMain.moc"
