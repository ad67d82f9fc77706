// The floor of a Qt 6 tray program's idle memory, measured by
// tools/bench/startup.sh beside Kivra: a tray icon with its menu, a small
// window kept on top (where Kivra shows its status item when no tray is
// there), and one web socket with a network access manager, as a signed-in
// Kivra keeps towards its service. Nothing else. Runs until ended.

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWebSocket>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QMenu menu;
    menu.addAction(QStringLiteral("Capture Area"));
    menu.addAction(QStringLiteral("Quit"), &application, &QApplication::quit);
    QSystemTrayIcon tray(application.style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.setContextMenu(&menu);
    tray.show();
    QLabel item(QStringLiteral("K"));
    item.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    item.resize(24, 24);
    item.show();
    QNetworkAccessManager network;
    QWebSocket socket;
    // A port nothing listens on: the socket is made and tries, as one does
    // while its service is away.
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:9/")));
    return application.exec();
}
