#include "KivraDelegate.h"
#include "Log.h"
#include "OrvaneSchemeHandler.h"
#include "UnixSignalWatcher.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The web engine refuses to run as root with its sandbox on.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // "orvane" addresses inside web pages reach us only when the scheme is
    // known before the application object exists.
    OrvaneSchemeHandler::registerScheme();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication::setApplicationName(QStringLiteral("Kivra"));
    QApplication::setDesktopFileName(QStringLiteral("kivra"));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    KivraDelegate delegate;
    delegate.applicationWillFinishLaunching();

    UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signalWatcher, &UnixSignalWatcher::unixSignal, &app, [&app](int number) {
        Log::info(QStringLiteral("[launch] quitting on signal %1").arg(number));
        app.quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &KivraDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &KivraDelegate::applicationDidFinishLaunching);
    return app.exec();
}
