// kivra-screencapture: grabs the screen for Kivra (see ScreenshotTool.h).

#include "capture/tool/ScreenCaptureOptions.h"
#include "capture/tool/ScreenCaptureSession.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/desktop/ScreenshotTool.h"
#include "platform/desktop/WindowList.h"

#include <QApplication>
#include <QEventLoop>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // A file size limit makes writes fail instead of killing us, so the failure
    // is reported and the partial file removed.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const auto options = ScreenCaptureOptions::parse(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "kivra-screencapture: %s\n", qPrintable(error));
        return ScreenshotTool::BadArguments;
    }
    // Qt gives up with an abort when it cannot reach the display; say why instead.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform.startsWith("xcb")) && !WindowList().isConnected()) {
        std::fprintf(stderr, "kivra-screencapture: cannot connect to the X11 display \"%s\"\n",
                     qgetenv("DISPLAY").constData());
        return ScreenshotTool::CaptureFailed;
    }
    int fakeArgc = 1;
    QApplication application(fakeArgc, argv);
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
    QObject::connect(&session, &ScreenCaptureSession::finished, &application, [&exitCode, leave](int code) {
        exitCode = code;
        leave();
    });
    // Asked to stop (Kivra ends a capture it replaced or that ran too long):
    // leave between two steps, never halfway through writing the image.
    UnixSignalWatcher stop({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&stop, &UnixSignalWatcher::unixSignal, &application, [&exitCode, leave](int) {
        std::fprintf(stderr, "kivra-screencapture: stopped\n");
        exitCode = ScreenshotTool::Cancelled;
        leave();
    });
    QMetaObject::invokeMethod(&session, &ScreenCaptureSession::start, Qt::QueuedConnection);
    if (withWindow)
        application.exec();
    else
        loop.exec();
    // Everything is written and committed by now. Taking the application
    // down would only cost time while Kivra waits for us: the display
    // integration's font database loads the whole font configuration just to
    // release it.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}
