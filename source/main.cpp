#include "KivraDelegate.h"
#include "Log.h"
#include "UnixSignalWatcher.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

int main(int argc, char** argv)
{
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
