#include "KivraDelegate.h"
#include "Log.h"
#include "SingleInstance.h"
#include "VeskURLSchemeManager.h"
#include "UnixSignalWatcher.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The web engine (loaded with the sign-in screen) refuses to run as root
    // with its sandbox on; its child processes read this at their start.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication::setApplicationName(QStringLiteral("Kivra"));
    QApplication::setDesktopFileName(QStringLiteral("kivra"));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    // A second start hands its addresses ("kivra orvane://...") to the running
    // instance and ends.
    const QStringList arguments = app.arguments().mid(1);
    if (SingleInstance::sendToRunningInstance(arguments, 2000))
        return 0;
    SingleInstance singleInstance;
    const bool listening = singleInstance.listen();

    KivraDelegate delegate;
    delegate.applicationWillFinishLaunching();
    if (!listening)
        Log::warning(QStringLiteral("[launch] single instance: %1").arg(singleInstance.errorString()));
    const auto handleArguments = [](const QStringList& args) {
        for (const QString& argument : args) {
            const QUrl url(argument);
            if (url.scheme() == QLatin1String("orvane") || url.scheme() == QLatin1String("file"))
                VeskURLSchemeManager::handleUrl(url);  // waits until the application is ready
        }
    };
    QObject::connect(&singleInstance, &SingleInstance::argumentsReceived, &delegate, handleArguments);
    handleArguments(arguments);

    UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signalWatcher, &UnixSignalWatcher::unixSignal, &app, [&app](int number) {
        Log::info(QStringLiteral("[launch] quitting on signal %1").arg(number));
        app.quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &KivraDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &KivraDelegate::applicationDidFinishLaunching);
    return app.exec();
}
