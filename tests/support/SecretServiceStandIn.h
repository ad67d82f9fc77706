#pragma once

// The start and the end shared by the tests' stand-in Secret Services: the
// object serves "/" and every path below it, the program owns
// "org.freedesktop.secrets" on the session bus named by
// DBUS_SESSION_BUS_ADDRESS and prints "ready" once it does, and it runs until
// its standard input closes. Answers 2 at once (with a line on standard error
// naming the program) when the name cannot be owned.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

inline int serveSecretsUntilInputCloses(QCoreApplication& app, QDBusVirtualObject& service,
                                        const char* program)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "%s: cannot own org.freedesktop.secrets\n", program);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return app.exec();
}
