// kivra-test-notification-server: the tests' desktop notification server as a
// program, for whole-application tests. It serves "org.freedesktop.Notifications"
// on the session bus named by DBUS_SESSION_BUS_ADDRESS (start it under
// dbus-run-session or with a private bus), writes one JSON line per Notify
// call to standard output (and appends it to the file given with --log), and
// takes commands on standard input, one a line:
//   invoke <id> [action]   the user clicks the notice (action "default")
//   close <id>             the user closes it
//   quit
// It prints "ready" once it owns the name; it exits 2 when it cannot.

#include "support/NotificationTestServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray describe(const NotificationTestServer::Call& call)
{
    QJsonObject hints;
    for (auto it = call.hints.cbegin(); it != call.hints.cend(); ++it)
        hints.insert(it.key(), QJsonValue::fromVariant(it.value()));
    const QJsonObject line{{"id", qint64(call.id)},
                           {"app_name", call.appName},
                           {"replaces_id", qint64(call.replacesId)},
                           {"summary", call.summary},
                           {"body", call.body},
                           {"actions", QJsonValue::fromVariant(call.actions)},
                           {"hints", hints},
                           {"expire_timeout", call.expireTimeout}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString logPath;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--log")); at > 0 && at + 1 < arguments.size())
        logPath = arguments.at(at + 1);

    NotificationTestServer server(QDBusConnection::sessionBus());
    if (!server.registerService()) {
        std::fprintf(stderr, "cannot own org.freedesktop.Notifications: %s\n",
                     qPrintable(QDBusConnection::sessionBus().lastError().message()));
        return 2;
    }
    qsizetype written = 0;
    auto flushCalls = [&server, &written, &logPath] {
        for (; written < server.calls().size(); ++written) {
            const QByteArray line = describe(server.calls().at(written));
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
            if (!logPath.isEmpty()) {
                QFile log(logPath);
                if (log.open(QIODevice::Append))
                    log.write(line);
            }
        }
    };
    // Notify is answered first; the line follows on the next turn of the loop.
    QObject::connect(&server, &NotificationTestServer::notified, &app, flushCalls, Qt::QueuedConnection);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&server, &input, &app] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer) - 1);
        if (got <= 0) {
            input.setEnabled(false); // end of input: keep serving
            return;
        }
        buffer[got] = '\0';
        const QStringList lines = QString::fromUtf8(buffer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& command : lines) {
            const QStringList words = command.simplified().split(QLatin1Char(' '));
            if (words.value(0) == QLatin1String("invoke") && words.size() >= 2)
                server.invokeAction(words.at(1).toUInt(), words.value(2, QStringLiteral("default")));
            else if (words.value(0) == QLatin1String("close") && words.size() >= 2)
                server.closeByUser(words.at(1).toUInt());
            else if (words.value(0) == QLatin1String("quit"))
                app.quit();
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
