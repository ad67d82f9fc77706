// kivra-screencapture: grabs the screen for Kivra (see ScreenshotTool.h).

#include "capture/tool/ScreenCaptureOptions.h"
#include "capture/tool/ScreenCaptureSession.h"
#include "platform/SessionKind.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/desktop/ScreenshotTool.h"
#include "platform/desktop/WindowList.h"

#include <QApplication>
#include <QEventLoop>

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace {

// A tool started ahead of its capture: its arguments come on standard input,
// each ended by a NUL, then the end of input. Nothing but the end of input, or
// nothing within the limit, is no capture.
std::optional<QStringList> awaitArguments(int limitMs)
{
    QByteArray input;
    char buffer[4096];
    for (;;) {
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        const int polled = ::poll(&ready, 1, limitMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        input.append(buffer, got);
    }
    if (input.isEmpty())
        return std::nullopt;
    if (input.endsWith('\0'))
        input.chop(1);
    QStringList arguments;
    for (const QByteArray& argument : input.split('\0'))
        arguments.append(QString::fromUtf8(argument));
    return arguments;
}

// Leaves without taking the application down (see the end of main).
[[noreturn]] void exitNow(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace

int main(int argc, char** argv)
{
    // A file size limit makes writes fail instead of killing us, so the failure
    // is reported and the partial file removed.
    std::signal(SIGXFSZ, SIG_IGN);

    // Started ahead of its capture: connect to the display and set up first,
    // then wait for the arguments (Kivra sends them when its waits end).
    const bool awaiting = !qEnvironmentVariableIsEmpty(ScreenshotTool::awaitArgumentsVariable);
    SessionKind::preferX11Platform();
    // Qt gives up with an abort when it cannot reach the display; say why instead.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool displayMissing =
        (platform.isEmpty() || platform.startsWith("xcb")) && !WindowList().isConnected();
    const auto reportMissingDisplay = [] {
        std::fprintf(stderr, "kivra-screencapture: cannot connect to the X11 display \"%s\"\n",
                     qgetenv("DISPLAY").constData());
        return int(ScreenshotTool::CaptureFailed);
    };
    if (awaiting && displayMissing)
        return reportMissingDisplay();
    std::optional<QApplication> application;
    int fakeArgc = 1;
    if (awaiting)
        application.emplace(fakeArgc, argv);

    QStringList arguments;
    if (awaiting) {
        const std::optional<QStringList> given = awaitArguments(ScreenshotTool::awaitArgumentsLimitMs);
        if (!given) {
            std::fprintf(stderr, "kivra-screencapture: no capture was asked for\n");
            exitNow(ScreenshotTool::Cancelled);
        }
        arguments = *given;
        // What changed on the display while we waited (screens added, moved).
        QCoreApplication::processEvents();
    } else {
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QString error;
    const auto options = ScreenCaptureOptions::parse(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "kivra-screencapture: %s\n", qPrintable(error));
        exitNow(ScreenshotTool::BadArguments);
    }
    if (!awaiting && displayMissing)
        exitNow(reportMissingDisplay());
    if (!application)
        application.emplace(fakeArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ScreenCaptureSession session(*options);
    int exitCode = ScreenshotTool::CaptureFailed;
    // A capture without a window of ours runs in a plain loop: no window is
    // shown, so nothing for assistive technologies, and the application's own
    // loop would first connect to their bus.
    const bool withWindow = options->interactive || options->pickWindow;
    QEventLoop loop;
    const auto leave = [&loop] {
        loop.quit();
        QApplication::quit();
    };
    QObject::connect(&session, &ScreenCaptureSession::finished, &*application, [&exitCode, leave](int code) {
        exitCode = code;
        leave();
    });
    // Asked to stop (Kivra ends a capture it replaced or that ran too long):
    // leave between two steps, never halfway through writing the image.
    UnixSignalWatcher stop({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&stop, &UnixSignalWatcher::unixSignal, &*application, [&exitCode, leave](int) {
        std::fprintf(stderr, "kivra-screencapture: stopped\n");
        exitCode = ScreenshotTool::Cancelled;
        leave();
    });
    QMetaObject::invokeMethod(&session, &ScreenCaptureSession::start, Qt::QueuedConnection);
    if (withWindow)
        application->exec();
    else
        loop.exec();
    // Everything is written and committed by now. Taking the application
    // down would only cost time while Kivra waits for us: the display
    // integration's font database loads the whole font configuration just to
    // release it.
    exitNow(exitCode);
}
