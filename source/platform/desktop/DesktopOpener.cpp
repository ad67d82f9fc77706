#include "platform/desktop/DesktopOpener.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace {
constexpr int kRevealTimeoutMs = 5000;

DesktopOpener::OpenHandler& openHandler()
{
    static DesktopOpener::OpenHandler handler;
    return handler;
}

DesktopOpener::RevealHandler& revealHandler()
{
    static DesktopOpener::RevealHandler handler;
    return handler;
}

void openFolderOf(const QString& path)
{
    DesktopOpener::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
} // namespace

bool DesktopOpener::openUrl(const QUrl& url)
{
    if (openHandler()) {
        openHandler()(url);
        return true;
    }
    if (QDesktopServices::openUrl(url))
        return true;
    Log::warning(QStringLiteral("[desktop] could not open %1")
                     .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    return false;
}

void DesktopOpener::revealFile(const QString& path)
{
    if (revealHandler()) {
        revealHandler()(path);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(path);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kRevealTimeoutMs));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<> reply = *call;
            if (reply.isError()) {
                Log::info(QStringLiteral("[desktop] file manager did not reveal %1: %2, opening its folder")
                              .arg(path, reply.error().message()));
                openFolderOf(path);
            }
            call->deleteLater();
        });
}

void DesktopOpener::setOpenHandler(OpenHandler handler)
{
    openHandler() = std::move(handler);
}

void DesktopOpener::setRevealHandler(RevealHandler handler)
{
    revealHandler() = std::move(handler);
}
