#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/ProcessMemory.h"
#include "platform/SessionKind.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/desktop/WindowList.h"
#include "shell/KivraCommandLine.h"
#include "shell/KivraDelegate.h"
#include "shell/KivraHotkeys.h"
#include "video/VideoPlaybackBackend.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {
// How long a later start waits for the running instance to take its addresses;
// its main thread may be busy for a moment (loading the sign-in page).
constexpr int HandOverTimeoutMs = 10000;

// How long a start tries to reach the display: an X server that has just
// lost its last client (a bare Xvfb, after the Kivra before this one quit)
// resets itself and refuses connections meanwhile.
constexpr int ReachDisplayMs = 3000;
constexpr int ReachDisplayRetryMs = 100;

// Qt gives up with an abort when the X11 display cannot be reached; say why
// in one line instead. The connection made for the check is kept in `probe`
// until the application has its own, so that the server does not reset in
// between for want of clients.
bool displayReachable(const KivraCommandLine& command, std::optional<WindowList>& probe)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (command.platformGiven || !(platform.isEmpty() || platform.startsWith("xcb")))
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        std::fprintf(stderr, "kivra: cannot open display: DISPLAY is not set\n");
        return false;
    }
    QElapsedTimer trying;
    trying.start();
    for (;;) {
        probe.emplace();
        if (probe->isConnected())
            return true;
        probe.reset();
        if (trying.elapsed() >= ReachDisplayMs)
            break;
        QThread::msleep(ReachDisplayRetryMs);
    }
    std::fprintf(stderr, "kivra: cannot open display \"%s\"\n", display.constData());
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    const KivraCommandLine command = KivraCommandLine::parse(arguments, QDir::currentPath());
    switch (command.action) {
    case KivraCommandLine::Action::Help:
        std::fputs(qPrintable(KivraCommandLine::usage()), stdout);
        return 0;
    case KivraCommandLine::Action::Version:
        std::printf("%s\n", qPrintable(KivraCommandLine::versionText()));
        return 0;
    case KivraCommandLine::Action::Error:
        std::fprintf(stderr, "kivra: %s\nTry 'kivra --help' for more information.\n",
                     qPrintable(command.error));
        return KivraCommandLine::ExitUsage;
    case KivraCommandLine::Action::Run:
        break;
    }
    if (!command.shortcut.isEmpty() && !KivraHotkeys::hasBinding(command.shortcut)) {
        std::fprintf(stderr, "kivra: unknown shortcut '%s'\nTry 'kivra --help' for more information.\n",
                     qPrintable(command.shortcut));
        return KivraCommandLine::ExitUsage;
    }
    if (!command.missingFiles.isEmpty()) {
        for (const QString& path : command.missingFiles)
            std::fprintf(stderr, "kivra: %s: no such file or folder\n", qPrintable(path));
        return KivraCommandLine::ExitMissingFile;
    }

    // A later start hands its addresses ("kivra orvane://...", "kivra file.png")
    // to the running instance and ends; with none, the running one shows its
    // window.
    switch (SingleInstance::handOver(command.handOver(), HandOverTimeoutMs)) {
    case SingleInstance::HandOver::Delivered:
        if (command.handOver().isEmpty())
            std::printf("Kivra is already running\n");
        return 0;
    case SingleInstance::HandOver::NoAnswer:
        std::fprintf(stderr, "kivra: Kivra is already running but did not answer within %d s\n",
                     HandOverTimeoutMs / 1000);
        return 1;
    case SingleInstance::HandOver::NoInstance:
        break;
    }
    // On a Wayland session Kivra is an X11 client too, through XWayland.
    SessionKind::preferX11Platform();
    std::optional<WindowList> displayProbe;
    if (!displayReachable(command, displayProbe))
        return 1;

    // The web engine (loaded with the sign-in screen) refuses to run as root
    // with its sandbox on; its child processes read this at their start.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ProcessMemory::limitHeaps();
    VideoPlaybackBackend::chooseBeforeApplication();
    QApplication::setApplicationName(QStringLiteral("Kivra"));
    QApplication::setDesktopFileName(QStringLiteral("kivra"));
    QApplication app(argc, argv);
    displayProbe.reset();
    app.setQuitOnLastWindowClosed(false);
    Dispatch::configureGlobalPool();

    int code = 0;
    {
        SingleInstance singleInstance;
        const bool listening = singleInstance.listen();

        KivraDelegate delegate;
        delegate.applicationWillFinishLaunching();
        if (!listening)
            Log::warning(QStringLiteral("[launch] single instance: %1").arg(singleInstance.errorString()));
        QObject::connect(&singleInstance, &SingleInstance::argumentsReceived, &delegate,
                         &KivraDelegate::openArguments);
        // A later start meanwhile waits for this process to end and then takes its place.
        QObject::connect(&delegate, &KivraDelegate::quitStarted, &singleInstance,
                         &SingleInstance::refuseHandOvers);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &singleInstance,
                         &SingleInstance::refuseHandOvers);
        if (!command.handOver().isEmpty())
            delegate.openArguments(command.handOver());

        UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
        QObject::connect(&signalWatcher, &UnixSignalWatcher::unixSignal, &delegate, [&delegate](int number) {
            Log::info(QStringLiteral("[launch] quitting on signal %1").arg(number));
            delegate.terminateWithoutAsking();
        });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                         &KivraDelegate::applicationWillTerminate);
        QTimer::singleShot(0, &delegate, &KivraDelegate::applicationDidFinishLaunching);
        code = app.exec();
    }
    // Kivra's own work ends here; the libraries' teardown (the web engine
    // ending its helper processes) comes with the application object.
    Log::info(QStringLiteral("[launch] ended"));
    Log::flush();
    return code;
}
