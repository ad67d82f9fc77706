// A portal backend for tests on a Wayland session, for the interfaces no
// backend serves here: the real xdg-desktop-portal frontend finds it through
// a .portal file in the test's XDG_DESKTOP_PORTAL_DIR, so Kivra talks to the
// real frontend and this stands in for the desktop only.
//
//   kivra-test-portal NAME INTERFACE...
// NAME: the bus name to own (the .portal file's DBusName); INTERFACE:
// GlobalShortcuts (bind everything as asked, activated by the test),
// Screenshot (refuse every screenshot), RemoteDesktop (lend a pointer that
// scrolls through the compositor's virtual pointer protocol) or ScreenCast (one
// monitor, played by the kivra-test-pipewire-source that KIVRA_TEST_PIPEWIRE_SOURCE
// names, at KIVRA_TEST_SCREEN_SIZE, 1280x800 unless set). Prints one line per event on
// standard output, and "portal: ready" once it owns its name.

#include "support/portal/StandInCastStream.h"
#include "support/portal/StandInControl.h"
#include "support/portal/StandInGlobalShortcuts.h"
#include "support/portal/StandInRemoteDesktop.h"
#include "support/portal/StandInRestoreData.h"
#include "support/portal/StandInScreenCast.h"
#include "support/portal/StandInScreenshot.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(
            stderr, "usage: kivra-test-portal NAME GlobalShortcuts|Screenshot|RemoteDesktop|ScreenCast...\n");
        return 2;
    }
    qDBusRegisterMetaType<StandInShortcut>();
    qDBusRegisterMetaType<StandInShortcutList>();
    qDBusRegisterMetaType<StandInCastStream>();
    qDBusRegisterMetaType<StandInCastStreamList>();
    qDBusRegisterMetaType<StandInRestoreData>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "kivra-test-portal: no session bus\n");
        return 1;
    }
    QObject desktop;
    QObject control;
    StandInGlobalShortcuts* shortcuts = nullptr;
    StandInScreenCast* screenCast = nullptr;
    for (const QString& interface : arguments.mid(1)) {
        if (interface == QLatin1String("GlobalShortcuts"))
            shortcuts = new StandInGlobalShortcuts(&desktop);
        else if (interface == QLatin1String("Screenshot"))
            new StandInScreenshot(&desktop);
        else if (interface == QLatin1String("RemoteDesktop"))
            new StandInRemoteDesktop(&desktop);
        else if (interface == QLatin1String("ScreenCast"))
            screenCast = new StandInScreenCast(&desktop);
        else {
            std::fprintf(stderr, "kivra-test-portal: unknown interface %s\n", qPrintable(interface));
            return 2;
        }
    }
    new StandInControl(&control, shortcuts, screenCast);
    const auto exported = QDBusConnection::ExportAdaptors;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &desktop, exported) ||
        !bus.registerObject(QStringLiteral("/org/kivra/test"), &control, exported) ||
        !bus.registerService(arguments.first())) {
        std::fprintf(stderr, "kivra-test-portal: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("portal: ready as %s\n", qPrintable(arguments.first()));
    std::fflush(stdout);
    return application.exec();
}
